#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/value/VMValue.h"

class KRHeap;
struct KRStringBuffer;
class VMStringArray;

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

    // The program's own printf: the sign stands outside the width, '#' only changes floating forms,
    // one 'l' selects 64 bits, %p %n %Z print nothing and take no argument, backslashes protect the
    // next byte. An invalid format leaves the string null.
    void FormatV(const char* fmt, va_list args);
    void Format(const char* fmt, ...);
    // Formats into block; bytes written before the final zero, -1 when capacity is too small,
    // -2 for an invalid format.
    static int32_t FormatInto(char* block, int32_t capacity, const char* fmt, va_list args);

    // Appending and assembling. An append whose result would pass kMaxLength bytes is refused:
    // false, and the string stays as it was.
    bool Append(const uint8_t* src, int32_t n, int32_t srcStart = 0);
    bool AppendFill(uint8_t b, int32_t n);
    bool AppendByte(uint8_t b) { return AppendFill(b, 1); }
    bool AppendUInt16(uint16_t value);
    bool AppendInt32(int32_t value) { return AppendUInt32(static_cast<uint32_t>(value)); }
    bool AppendUInt32(uint32_t value);
    bool Append(const char* text);
    bool Append(const VMString* s);
    bool Append(const VMString* s, int32_t start, int32_t n);
    // Appends with tabs tab characters ahead of every line that is not empty.
    bool AppendIndented(int32_t tabs, const uint8_t* src, int32_t n, int32_t srcStart = 0);
    bool AppendIndented(int32_t tabs, const char* text);
    bool AppendIndented(int32_t tabs, const VMString* s);
    void AssignWithByte(const uint8_t* src, int32_t n, uint8_t b, int32_t srcStart = 0);
    void AssignWithByte(const char* text, uint8_t b);
    void AssignWithByte(const VMString* s, uint8_t b);
    // A joined text longer than kMaxLength leaves the string as it was.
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

    // Splits at single-byte sep: the number of pieces; the pieces, a final empty one left out, go
    // into out as views of this buffer.
    int32_t Split(int32_t sep, VMStringArray* out) const;

    // Character searches; positions of single-byte characters only, -1 when none.
    int32_t Find(int32_t ch, int32_t from = 0) const;
    int32_t FindAny(const char* set, int32_t from = 0) const;
    // upTo < 0 searches the whole string.
    int32_t FindLast(int32_t ch, int32_t upTo = -1) const;
    int32_t FindLastAny(const char* set, int32_t upTo = -1) const;
    // A double-byte character never counts as ch or as a member of set.
    int32_t FindNot(int32_t ch, int32_t from = 0) const;
    int32_t FindNotAny(const char* set, int32_t from = 0) const;

    // Three-way comparisons: 0 equal, else +-(index of the first difference + 1), negative when this
    // string is lower; a proper prefix is lower. A null string equals a null or empty other.
    int Compare(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    int Compare(const char* text) const;
    int Compare(const VMString* s) const;
    // Letters match in either case; the order at a difference is that of the raw bytes.
    int CompareNoCase(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    int CompareNoCase(const char* text) const;
    int CompareNoCase(const VMString* s) const;
    int CompareNoCaseSign(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    int CompareNoCaseSign(const char* text) const;
    int CompareNoCaseSign(const VMString* s) const;
    // This string from position from against the other, over at most maxLen bytes; -1 when from is
    // outside the string.
    int CompareN(const char* text, int32_t maxLen, int32_t from = 0) const;
    int CompareN(const VMString* s, int32_t maxLen, int32_t from = 0) const;
    int CompareNNoCase(const char* text, int32_t maxLen, int32_t from = 0) const;
    int CompareNNoCase(const VMString* s, int32_t maxLen, int32_t from = 0) const;

    // 1 for the first byte of a double-byte character, -1 for its second, 0 otherwise.
    int IsLeadByteAt(int32_t i) const;
    bool IsCharAt(int32_t i, uint8_t b) const;
    bool StartsWith(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    bool StartsWith(const char* text) const;
    bool StartsWith(const VMString* s) const;
    bool StartsWithNoCase(const uint8_t* data, int32_t n, int32_t dataStart = 0) const;
    bool StartsWithNoCase(const char* text) const;
    bool StartsWithNoCase(const VMString* s) const;
    bool EndsWith(const uint8_t* data, int32_t n) const;
    bool EndsWith(const char* text) const;
    bool EndsWith(const VMString* s) const;
    bool EndsWithNoCase(const uint8_t* data, int32_t n) const;
    bool EndsWithNoCase(const char* text) const;
    bool EndsWithNoCase(const VMString* s) const;

    // Pattern search in whole characters from position skip + from; '?' in the pattern matches any
    // one character. The match's position, or the position after it when returnEnd is set; -1.
    int32_t FindText(const uint8_t* pattern, int32_t n, bool returnEnd, int32_t from, int32_t skip) const;
    int32_t FindText(const char* pattern, bool returnEnd = false, int32_t from = 0) const;
    int32_t FindText(const VMString* pattern, bool returnEnd = false, int32_t from = 0) const;
    // As FindText, in whole characters, with A to Z folded to a to z on both sides in single-byte
    // characters (a double-byte character matches only itself or '?').
    int32_t FindTextNoCase(const uint8_t* pattern, int32_t n, bool returnEnd, int32_t from, int32_t skip) const;
    int32_t FindTextNoCase(const char* pattern, bool returnEnd = false, int32_t from = 0) const;
    int32_t FindTextNoCase(const VMString* pattern, bool returnEnd = false, int32_t from = 0) const;
    // From *pos, finds the break that ends line number line (1 = the line at *pos): returns the
    // position after that break and leaves *pos at the line's first byte; -1 when not found.
    int32_t FindLine(int32_t* pos, int32_t line) const;

    // Strict decimal parsing: an optional sign and digits only. The value, or def when *error
    // (when given) is not 0: 1 null or empty, 2 too many digits or a floating text that fails,
    // 3 a byte that is not a digit, 4 out of range. allowFloat retries a failed text as a floating
    // number truncated toward zero. The floating readers terminate the string, which may copy it.
    int8_t ToInt8(int8_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    uint8_t ToUInt8(uint8_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    int16_t ToInt16(int16_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    uint16_t ToUInt16(uint16_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    int32_t ToInt32(int32_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    uint32_t ToUInt32(uint32_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    int64_t ToInt64(int64_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    uint64_t ToUInt64(uint64_t def = 0, int32_t* error = nullptr, bool allowFloat = false);
    float ToFloat(float def = 0.0f, int32_t* error = nullptr);
    double ToDouble(double def = 0.0, int32_t* error = nullptr);

    // File-path pieces as views of this buffer; slash picks '/' as the separator, else '\'.
    VMString* GetBaseName(bool slash) const;
    VMString* GetExtension() const;
    VMString* GetDirectory(bool slash) const;
    VMString* GetDirectoryNoSeparator(bool slash) const;

    // CRC-32 of the text with ASCII capitals folded to lower case; 0 for a null string.
    uint32_t GetTextHash() const;
    // Up to three bytes, capitals folded, first byte highest; 0 when empty.
    int32_t GetTag3() const;
    // The signed decimal number after prefix, read as ToInt32 reads; 0 on any failure.
    int32_t ParseIntAfterPrefix(const char* prefix) const;
    // Blowfish over a copy of the text (mode non-zero: big-endian block halves). Encrypt pads to
    // whole 8-byte blocks, each pad byte the pad count when pad is set, else 0; Decrypt with pad
    // removes a valid padding of that kind.
    VMString* Encrypt(const VMString* password, int32_t mode, bool pad) const;
    VMString* Decrypt(const VMString* password, int32_t mode, bool pad) const;

    const char* GetData() const { return reinterpret_cast<const char*>(cur); }
    // Writable only once the string is private (after Reserve or Unshare).
    uint8_t* GetBytes() { return cur; }
    const uint8_t* GetBytes() const { return cur; }
    int32_t GetLength() const { return length; }
    int32_t GetOffset() const { return offset; }
    KRStringBuffer* GetBuffer() const { return buffer; }

    // The default set of the trims: space, line feed, carriage return, tab.
    static constexpr const char* kWhiteSpace = " \n\r\t";
    // The longest text any edit may produce; longer results are refused, never wrapped.
    static constexpr int32_t kMaxLength = INT32_MAX - 32;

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
    int CompareWith(const uint8_t* other, int32_t n, bool noCase) const;
    int CompareRange(int32_t from, int32_t maxLen, const uint8_t* other, int32_t n, bool noCase) const;
    template <class Match>
    int32_t FindFirstChar(int32_t from, Match match) const;
    template <class Match>
    int32_t FindLastChar(int32_t upTo, Match match) const;
    int32_t FindPathBreak(bool slash, bool* isDot) const;
    int32_t FindSeparatorBefore(int32_t end, bool slash) const;
    int ReadInteger(int maxDigits, bool* negative, uint64_t* magnitude) const;
    int ReadFloating(double* value);
    int ReadTruncated(double low, double highExclusive, double* value);
    int ParseSigned(int maxDigits, uint64_t readLimit, int64_t low, int64_t high, bool allowFloat, int64_t* value);
    int ParseUnsigned(int maxDigits, uint64_t readLimit, uint64_t high, bool acceptMinus, bool allowFloat,
                      uint64_t* value);
    VMString* Cipher(const VMString* password, int32_t mode, bool pad, bool decrypt) const;

    uint8_t* cur = nullptr;
    uint8_t* base = nullptr;
    int32_t length = 0;
    int32_t offset = 0;
    KRStringBuffer* buffer = nullptr;
};
