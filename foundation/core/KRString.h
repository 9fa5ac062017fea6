#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/core/KRArray.h"

class KRHeap;
class KRFile;

// The shared, reference-counted byte buffer behind KRString, KRWideString and VMString.
struct KRStringBuffer {
    uint8_t* bytes = nullptr;
    int32_t length = 0;
    int32_t capacity = 0; // -1: a foreign block, never freed here
    int32_t refcount = 1;
    uint8_t unterminated = 1;
    KRHeap* heap = nullptr; // null: new[] / delete[]

    // The longest text whose capacity still fits a 32-bit size. An operation whose result would be
    // longer fails and leaves its string as it was, as VMString's do.
    static constexpr int32_t kMaxLength = INT32_MAX - 17;

    // Capacity for a text of n bytes: (n + 17) rounded down to 16, that itself from 1024 on,
    // else the next power of two from 16. Always at least n + 2; -1 past kMaxLength.
    static int32_t CapacityFor(int32_t n);

    bool IsForeign() const { return capacity < 0; }
    bool IsPrivate() const { return refcount <= 1 && bytes && !IsForeign(); }

    void AddRef() { refcount++; }
    void Release()
    {
        if (--refcount <= 0)
            Destroy();
    }
    // The three are false, with nothing changed, for a text past kMaxLength.
    bool Assign(const char* text);
    bool Set(const void* data, int32_t length, int32_t capacity, KRHeap* heap);
    bool Resize(int32_t n, int32_t capacity);
    // Two zero bytes after the text when they fit, so a UTF-16 text is terminated too.
    void ApplyTerminator();

    uint8_t* AllocateBytes(int32_t size);
    void FreeBytes();
    // Frees a block through the heap that allocated it (null: delete[]).
    static void FreeBlock(uint8_t* block, KRHeap* heap);

private:
    void Destroy();
};

// The 8-bit string of the system: a view (data, length) into a shared buffer, copied on write.
// The view is not necessarily zero-terminated: Terminate() before handing data to the system.
class KRString {
public:
    KRString() = default;
    KRString(const char* text, KRHeap* heap = nullptr);
    KRString(const KRString& other) : data(other.data), length(other.length), buffer(other.buffer)
    {
        if (buffer)
            buffer->refcount++;
    }
    KRString(KRString&& other) noexcept : data(other.data), length(other.length), buffer(other.buffer)
    {
        other.data = nullptr;
        other.length = 0;
        other.buffer = nullptr;
    }
    virtual ~KRString()
    {
        if (buffer)
            buffer->Release();
    }

    KRString& operator=(const KRString& other) { return Assign(other); }
    KRString& operator=(KRString&& other) noexcept;
    KRString& operator=(const char* text) { return Assign(text, nullptr); }

    const char* GetData() const { return data; }
    char* GetData() { return data; }
    int32_t GetLength() const { return length; }
    bool IsEmpty() const { return length <= 0; }
    KRStringBuffer* GetBuffer() const { return buffer; }
    char operator[](int i) const { return data[i]; }

    void Empty();
    // A text past kMaxLength leaves the string as it was (the constructor makes it empty).
    KRString& Assign(const char* text, KRHeap* heap = nullptr);
    KRString& Assign(const KRString& other)
    {
        // Take the new share before dropping the old one: other may be a view of the same buffer.
        if (other.buffer)
            other.buffer->refcount++;
        KRStringBuffer* old = buffer;
        data = other.data;
        length = other.length;
        buffer = other.buffer;
        if (old)
            old->Release();
        return *this;
    }
    // Takes ownership of a new[] block; capacity 0 means equal to the length.
    KRString& Attach(char* block, int32_t length, int32_t capacity);
    // Sets the length to n keeping the content; capacity 0 applies the capacity rule. False, with
    // the string unchanged, past kMaxLength.
    bool Resize(int32_t n, int32_t capacity = 0, bool truncateOnly = false);
    KRString& Unshare();
    KRString& Terminate();
    // False, with the string unchanged, when the result would pass kMaxLength.
    bool Append(const KRString& other);
    KRString& Remove(int32_t pos, int32_t count);

    int Compare(const KRString& other) const;
    int CompareNoCase(const KRString& other) const;
    int CompareNoCase(const char* text) const;

    KRString FormatV(const char* format, va_list args);
    KRString Format(const char* format, ...);

protected:
    // Replaces the buffer by a new private one (same heap) of n bytes holding the view's first bytes.
    void ReplaceWithCopy(int32_t n, int32_t capacity);

    char* data = nullptr;
    int32_t length = 0;
    KRStringBuffer* buffer = nullptr;
};

// An empty string when the result would pass kMaxLength.
KRString operator+(const KRString& a, const KRString& b);
KRString operator+(const KRString& a, const char* b);

// Comparison results: 0 equal, otherwise +-(position of the decision + 1), the sign from the raw
// bytes at the difference (only 'A'-'Z' are folded in the no-case forms). A null pointer or a
// negative length counts as empty text.
int KRCompareNoCase(const char* a, int32_t aLength, const char* b, int32_t bLength);
bool KREqualNoCase(KRString a, KRString b);
// First match of pattern in text; '?' matches any byte, ASCII letters fold. Null when none.
const char* KRFindNoCase(const char* text, int32_t textLength, const char* pattern, int32_t patternLength);
KRString KRFormatString(const char* format, ...);
KRString KRVector3ToString(double x, double y, double z);
// Every item followed by a zero byte, then one more zero byte (the file-dialog filter form); empty
// when that would pass kMaxLength.
KRString KRJoinMultiString(const KRArray<KRString, KRString>& items);
// Up to 8 hexadecimal digits; anything else gives 0.
int KRHexToInt(KRString text);
// The signed decimal number that is all of text after prefix, else 0.
int KRParseIntAfterPrefix(KRString text, KRString prefix);
KRString KRReadStringFromFile(KRFile* file);

inline bool KRArrayElementsEqual(const KRString& a, const KRString& b)
{
    return a.Compare(b) == 0;
}
