#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/core/KRString.h"

// The UTF-16 string on the same shared buffer record as KRString. It has no view of its own:
// it always covers the whole buffer, whose length counts bytes.
class KRWideString {
public:
    // The code page of every 8-bit text the program converts, whatever the process code page is.
    static constexpr unsigned kCodePage = 932;
    // The largest formatted text, in bytes; a longer result formats as an empty string.
    static constexpr int32_t kMaxFormatBytes = 1 << 20;

    KRWideString() = default;
    KRWideString(const wchar_t* text);
    KRWideString(const KRWideString& other);
    KRWideString(KRWideString&& other) noexcept;
    // Program text is code page 932 whatever the process code page is. A negative length means
    // zero-terminated.
    KRWideString(const char* text, int32_t length);
    ~KRWideString();

    KRWideString& operator=(const KRWideString& other);
    KRWideString& operator=(KRWideString&& other) noexcept;

    const wchar_t* GetData() const { return data; }
    wchar_t* GetData() { return data; }
    int32_t GetLength() const { return buffer ? buffer->length / 2 : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    KRStringBuffer* GetBuffer() const { return buffer; }
    wchar_t operator[](int i) const { return data[i]; }

    // Results longer than a string may be (KRStringBuffer::kMaxLength bytes) fail and leave the
    // string as it was; the constructors then make an empty string.
    void Empty();
    KRWideString& Assign(const wchar_t* text);
    // Windows conventions: %s takes a wide string. Results over kMaxFormatBytes give "".
    KRWideString FormatV(const wchar_t* format, va_list args);
    KRWideString Mid(int32_t pos, int32_t count) const;
    // False, with the string unchanged, when the result would be too long.
    bool Insert(int32_t pos, const KRWideString& other);
    void Remove(int32_t pos, int32_t count);
    // A private buffer of n units (n bytes when the flag is set), content kept; writable pointer.
    // Null, with the string unchanged, when n units are too long.
    wchar_t* GetBuffer(int32_t n, bool bytes = false);
    int CountCharacters(int32_t from, int32_t to) const;
    int AdvanceIndex(int32_t index, int32_t n) const;

private:
    // A record of the general allocator sized for units code units.
    static KRStringBuffer* NewRecord(int32_t units);
    void TakeRecord(KRStringBuffer* record);

    wchar_t* data = nullptr;
    KRStringBuffer* buffer = nullptr;
};

KRWideString KRFormatWideString(const wchar_t* format, ...);
