#pragma once

#include <cstdint>

#include "foundation/value/VMValue.h"

class KRHeap;
struct KRStringBuffer;

// The reference-counted byte string of the value model: a view (offset, length) into a shared
// KRStringBuffer, the record KRString uses too, so copies and substrings share bytes until one of
// them is changed. Text is code page 932; every character walk keeps double-byte characters whole.
// It doubles as a growable byte buffer with little-endian 16- and 32-bit loads and stores.
// A null string has no buffer; an empty one has a buffer and length 0. Positions and counts are
// relative to the view; out-of-range positions make an operation do nothing and loads return 0.
class VMString : public VMValue {
public:
    VMString() = default;
    explicit VMString(const char* text) { Assign(text); }
    ~VMString() override;

    // Answers to the value model.
    using VMBase::Clone;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    int Compare(const VMBase* other) const override;
    void Destroy() override;
    VMString* ToString() override;
    bool IsString() const override;
    void SetFromString(const VMString* s) override;

    // Storage.
    void Empty();
    VMString* Clone() const;
    void AttachBuffer(KRStringBuffer* b);
    void Assign(const char* text, int32_t reserved = 0, KRHeap* heap = nullptr);
    void Assign(const VMString* src, int32_t start = 0, int32_t count = -1);
    void SetBuffer(const uint8_t* data, int32_t n, int32_t capacity, KRHeap* heap);
    void AdoptBuffer(uint8_t* bytes, int32_t offset, int32_t n, int32_t capacity, KRHeap* heap);
    // Makes the view private and n bytes long, keeping the first min(old length, n) bytes; the
    // bytes it adds are zero.
    void Reserve(int32_t n, int32_t capacity = 0, bool keep = true);
    void Allocate(int32_t n, int32_t capacity, KRHeap* heap);
    void Unshare();
    bool IsPrivate() const;
    bool UsesHeap(const KRHeap* heap) const;
    KRHeap* GetHeap() const;
    void SetHeap(KRHeap* heap);
    int32_t GetAllocatedSize() const;
    bool IsNull() const { return base == nullptr; }
    void Clear() { Empty(); }
    void Terminate();
    const char* GetCString();

    // Access.
    void CopyOut(int32_t start, int32_t n, void* dst, int32_t dstStart) const;
    uint8_t GetAt(int32_t i) const;
    uint8_t GetUpperAt(int32_t i) const;
    uint8_t GetByte(int32_t i) const { return GetAt(i); }
    uint16_t GetUInt16(int32_t i) const;
    int32_t GetInt32(int32_t i) const { return static_cast<int32_t>(GetUInt32(i)); }
    uint32_t GetUInt32(int32_t i) const;
    void SetAt(int32_t i, uint8_t b);
    void SetByte(int32_t i, uint8_t b);
    void SetUInt16(int32_t i, uint16_t value);
    void SetInt32(int32_t i, int32_t value) { SetUInt32(i, static_cast<uint32_t>(value)); }
    void SetUInt32(int32_t i, uint32_t value);
    // Copies at most size - 1 bytes and a zero; never ends on the first half of a double-byte character.
    void CopyTo(char* dst, int32_t size) const;

    // Appending and assembling.
    void Append(const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void AppendFill(uint8_t b, int32_t n);
    void AppendByte(uint8_t b) { AppendFill(b, 1); }
    void AppendUInt16(uint16_t value);
    void AppendInt32(int32_t value) { AppendUInt32(static_cast<uint32_t>(value)); }
    void AppendUInt32(uint32_t value);
    void Append(const char* text);
    void Append(const VMString* s);
    void Append(const VMString* s, int32_t start, int32_t n);
    // Appends with tabs tab characters ahead of every line that is not empty.
    void AppendIndented(int32_t tabs, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void AppendIndented(int32_t tabs, const char* text);
    void AppendIndented(int32_t tabs, const VMString* s);
    void AssignWithByte(const uint8_t* src, int32_t n, uint8_t b, int32_t srcStart = 0);
    void AssignWithByte(const char* text, uint8_t b);
    void AssignWithByte(const VMString* s, uint8_t b);
    void AssignConcat(const uint8_t* a, int32_t na, const uint8_t* b, int32_t nb, int32_t aStart = 0,
                      int32_t bStart = 0);
    void AssignConcat(const char* a, const char* b);
    void AssignConcat(const VMString* a, const char* b);
    void AssignConcat(const char* a, const VMString* b);
    void AssignConcat(const VMString* a, const VMString* b);

    // Editing in place. An insertion beyond the end zero-fills the gap first.
    void InsertFill(int32_t pos, uint8_t b, int32_t n);
    void InsertByte(int32_t pos, uint8_t b) { InsertFill(pos, b, 1); }
    void InsertUInt16(int32_t pos, uint16_t value);
    void InsertInt32(int32_t pos, int32_t value) { InsertUInt32(pos, static_cast<uint32_t>(value)); }
    void InsertUInt32(int32_t pos, uint32_t value);
    void Insert(int32_t pos, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void Insert(int32_t pos, const char* text);
    void Insert(int32_t pos, const VMString* s);
    // Lines are numbered from 1 and found as by FindLine; a line needs its break to be found.
    void InsertLine(int32_t line, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void InsertLine(int32_t line, const char* text);
    void InsertLine(int32_t line, const VMString* s);
    void Overwrite(int32_t pos, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void Overwrite(int32_t pos, const char* text);
    void Overwrite(int32_t pos, const VMString* s);
    void Remove(int32_t pos, int32_t n);
    void ReplaceChars(const char* set, uint8_t b);
    void ReplaceCharsWith(const char* set, const VMString* with);
    void ReplaceLine(int32_t line, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    void ReplaceLine(int32_t line, const char* text);
    void ReplaceLine(int32_t line, const VMString* s);
    void Unescape();
    void UnescapeQuotes();
    void ToLower();
    void ToUpper();

    // Pieces. The copies and views are new strings the caller releases; views share this buffer.
    VMString* SubString(int32_t start, int32_t n) const;
    VMString* Left(int32_t n) const { return SubString(0, n); }
    VMString* Mid(int32_t start) const { return SubString(start, length - start); }
    VMString* TrimmedCopy(const char* set, int32_t* skipped) const;
    VMString* TrimmedCopy() const { return TrimmedCopy(kWhiteSpace, nullptr); }
    VMString* SubView(int32_t start, int32_t n) const;
    VMString* LeftView(int32_t n) const { return SubView(0, n); }
    VMString* MidView(int32_t start) const { return SubView(start, length - start); }
    VMString* TrimmedView(const char* set, int32_t* skipped) const;
    VMString* TrimmedView() const { return TrimmedView(kWhiteSpace, nullptr); }
    void Keep(int32_t start, int32_t n);
    void KeepLeft(int32_t n) { Keep(0, n); }
    void KeepFrom(int32_t start) { Keep(start, length - start); }
    void Trim(const char* set);
    void Trim() { Trim(kWhiteSpace); }

    // Comparison, line lookup and the text hash.
    int Compare(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    int Compare(const char* text) const;
    int Compare(const VMString* s) const;
    // From *pos, finds the break that ends line number line (1 = the line at *pos): returns the
    // position after that break and leaves *pos at the line's first byte; -1 when not found.
    int32_t FindLine(int32_t* pos, int32_t line) const;
    // CRC-32 of the text with ASCII capitals folded to lower case; 0 for a null string.
    uint32_t GetTextHash() const;

    const char* GetData() const { return reinterpret_cast<const char*>(cur); }
    // Writable only once the string is private (after Reserve or Unshare).
    uint8_t* GetBytes() { return cur; }
    const uint8_t* GetBytes() const { return cur; }
    int32_t GetLength() const { return length; }
    int32_t GetOffset() const { return offset; }
    KRStringBuffer* GetBuffer() const { return buffer; }

    // The default set of the trims: space, line feed, carriage return, tab.
    static constexpr const char* kWhiteSpace = " \n\r\t";

private:
    class SourceGuard;

    void SetView(KRStringBuffer* b, int32_t newOffset, int32_t newLength);
    void ReplaceBuffer(KRStringBuffer* b, int32_t newOffset, int32_t newLength);
    KRStringBuffer* NewBuffer(int32_t n, KRHeap* heap) const;
    void Splice(int32_t pos, int32_t removed, const uint8_t* src, int32_t n, uint8_t fill);
    uint8_t* GrowForStore(int32_t i, int32_t n);
    void RemoveEscapes(int (*escaped)(uint8_t));
    template <class Map>
    void MapSingleBytes(Map map);
    bool FindTrimmed(const char* set, int32_t* first, int32_t* end) const;

    uint8_t* cur = nullptr;
    uint8_t* base = nullptr;
    int32_t length = 0;
    int32_t offset = 0;
    KRStringBuffer* buffer = nullptr;
};
