#include "foundation/core/KRWideString.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

inline bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

inline bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Byte length of a text of units code units; -1 for a text longer than a string may be.
int32_t UnitBytes(int64_t units)
{
    if (units < 0)
        units = 0;
    if (units * 2 > KRStringBuffer::kMaxLength)
        return -1;
    return static_cast<int32_t>(units * 2);
}

inline void CopyUnits(wchar_t* dst, const wchar_t* src, int32_t n)
{
    if (n > 0)
        std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(wchar_t));
}

} // namespace

KRStringBuffer* KRWideString::NewRecord(int32_t units)
{
    const int32_t bytes = UnitBytes(units);
    if (bytes < 0)
        return nullptr;
    auto* record = new KRStringBuffer;
    record->Resize(bytes, 0);
    return record;
}

void KRWideString::TakeRecord(KRStringBuffer* record)
{
    KRStringBuffer* old = buffer;
    buffer = record;
    data = record ? reinterpret_cast<wchar_t*>(record->bytes) : nullptr;
    if (old)
        old->Release();
}

KRWideString::KRWideString(const wchar_t* text)
{
    if (!text) {
        buffer = new KRStringBuffer; // a record without bytes
        return;
    }
    const size_t measured = std::wcslen(text);
    if (measured > static_cast<size_t>(KRStringBuffer::kMaxLength / 2))
        return;
    const auto n = static_cast<int32_t>(measured);
    buffer = NewRecord(n);
    data = reinterpret_cast<wchar_t*>(buffer->bytes);
    CopyUnits(data, text, n);
}

KRWideString::KRWideString(const KRWideString& other)
{
    if (other.data) {
        buffer = other.buffer;
        buffer->refcount++;
        data = other.data;
    }
}

KRWideString::KRWideString(KRWideString&& other) noexcept : data(other.data), buffer(other.buffer)
{
    other.data = nullptr;
    other.buffer = nullptr;
}

// The length is measured here for a zero-terminated text: converting with -1 would count the
// terminator as a character of the string.
KRWideString::KRWideString(const char* text, int32_t length)
{
    if (!text || length == 0)
        return;
    if (length < 0) {
        const size_t measured = std::strlen(text);
        if (measured == 0 || measured > INT32_MAX)
            return;
        length = static_cast<int32_t>(measured);
    }
    const int units = MultiByteToWideChar(kCodePage, MB_PRECOMPOSED, text, length, nullptr, 0);
    if (units <= 0)
        return;
    wchar_t* out = GetBuffer(units);
    if (!out)
        return;
    const int converted = MultiByteToWideChar(kCodePage, MB_PRECOMPOSED, text, length, out, units);
    if (converted <= 0)
        Empty();
    else if (converted < units)
        GetBuffer(converted);
}

KRWideString::~KRWideString()
{
    if (buffer)
        buffer->Release();
}

KRWideString& KRWideString::operator=(const KRWideString& other)
{
    KRStringBuffer* shared = other.data ? other.buffer : nullptr;
    if (shared)
        shared->refcount++;
    TakeRecord(shared);
    return *this;
}

KRWideString& KRWideString::operator=(KRWideString&& other) noexcept
{
    if (&other == this)
        return *this;
    KRStringBuffer* record = other.buffer;
    other.buffer = nullptr;
    other.data = nullptr;
    TakeRecord(record);
    return *this;
}

void KRWideString::Empty()
{
    TakeRecord(nullptr);
}

KRWideString& KRWideString::Assign(const wchar_t* text)
{
    if (!text) {
        Empty();
        return *this;
    }
    if (std::wcslen(text) > static_cast<size_t>(KRStringBuffer::kMaxLength / 2))
        return *this;
    // Copy first: text may lie inside the buffer being replaced.
    KRWideString made(text);
    return *this = static_cast<KRWideString&&>(made);
}

// The work block starts at (wcslen(format) + 256) rounded down to 256 units and grows by 256
// units until the text fits. The text is measured first, so the block it would have reached is
// allocated once; a text that needs more than kMaxFormatBytes, or a format the library rejects,
// gives an empty string instead of an endless growth.
KRWideString KRWideString::FormatV(const wchar_t* format, va_list args)
{
    if (!format) {
        Empty();
        return *this;
    }
    va_list measure;
    va_copy(measure, args);
    const int needed = _vscwprintf(format, measure);
    va_end(measure);
    const int64_t start = (static_cast<int64_t>(std::wcslen(format)) + 256) / 256 * 256;
    int64_t units = start;
    if (needed > units)
        units = start + (needed - start + 255) / 256 * 256;
    if (needed < 0 || units * 2 > kMaxFormatBytes) {
        Empty();
        return *this;
    }
    // Four spare units behind the block: the legacy formatter leaves a text that fills the block
    // exactly without its terminator.
    auto* block = new uint8_t[static_cast<size_t>(units + 4) * sizeof(wchar_t)];
    auto* text = reinterpret_cast<wchar_t*>(block);
    va_list write;
    va_copy(write, args);
    const int written = _vsnwprintf(text, static_cast<size_t>(units), format, write);
    va_end(write);
    if (written < 0) {
        delete[] block;
        Empty();
        return *this;
    }
    text[written] = 0;
    auto* record = new KRStringBuffer;
    record->bytes = block;
    record->length = written * 2;
    record->capacity = static_cast<int32_t>(units * 2);
    record->ApplyTerminator();
    TakeRecord(record);
    return *this;
}

KRWideString KRFormatWideString(const wchar_t* format, ...)
{
    KRWideString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

KRWideString KRWideString::Mid(int32_t pos, int32_t count) const
{
    const int32_t length = GetLength();
    if (pos < 0 || count <= 0 || length == 0 || pos >= length)
        return KRWideString();
    if (pos == 0 && count >= length)
        return *this;
    if (count > length - pos)
        count = length - pos;
    KRWideString result;
    CopyUnits(result.GetBuffer(count), data + pos, count); // count is within this string's length
    return result;
}

bool KRWideString::Insert(int32_t pos, const KRWideString& other)
{
    if (pos < 0)
        return true;
    // Inserting a string into itself: the held share keeps the source units in the old record
    // and sends the insertion down the path that builds a new one.
    KRWideString source;
    if (buffer && other.buffer == buffer)
        source = other;
    const int32_t length = GetLength();
    const int32_t add = other.GetLength();
    if (add == 0 && pos <= length)
        return true;
    const int64_t total = static_cast<int64_t>(add) + (pos > length ? pos : length);
    const int32_t totalBytes = UnitBytes(total);
    if (totalBytes < 0)
        return false;
    const int32_t n = static_cast<int32_t>(total);
    if (buffer && buffer->IsPrivate() && buffer->capacity >= KRStringBuffer::CapacityFor(totalBytes)) {
        GetBuffer(n);
        if (pos < length)
            std::memmove(data + pos + add, data + pos, static_cast<size_t>(length - pos) * sizeof(wchar_t));
        else
            std::wmemset(data + length, 0, static_cast<size_t>(pos - length));
        CopyUnits(data + pos, other.data, add);
        return true;
    }
    KRStringBuffer* record = NewRecord(n);
    auto* out = reinterpret_cast<wchar_t*>(record->bytes);
    const int32_t head = pos < length ? pos : length;
    CopyUnits(out, data, head);
    if (pos > length)
        std::wmemset(out + length, 0, static_cast<size_t>(pos - length));
    CopyUnits(out + pos, other.data, add);
    if (pos < length)
        CopyUnits(out + pos + add, data + pos, length - pos);
    TakeRecord(record);
    return true;
}

void KRWideString::Remove(int32_t pos, int32_t count)
{
    const int32_t length = GetLength();
    if (pos < 0 || count <= 0 || !buffer || pos >= length)
        return;
    if (count > length - pos)
        count = length - pos;
    const int32_t n = length - count;
    const int32_t tail = length - pos - count;
    if (buffer->IsPrivate() && buffer->capacity >= KRStringBuffer::CapacityFor(n * 2)) {
        std::memmove(data + pos, data + pos + count, static_cast<size_t>(tail) * sizeof(wchar_t));
        GetBuffer(n);
        return;
    }
    KRStringBuffer* record = NewRecord(n);
    auto* out = reinterpret_cast<wchar_t*>(record->bytes);
    CopyUnits(out, data, pos);
    CopyUnits(out + pos, data + pos + count, tail);
    TakeRecord(record);
}

wchar_t* KRWideString::GetBuffer(int32_t n, bool bytes)
{
    if (n < 0)
        n = 0;
    const int32_t size = bytes ? n : UnitBytes(n);
    if (size < 0 || size > KRStringBuffer::kMaxLength)
        return nullptr;
    if (!buffer) {
        buffer = new KRStringBuffer;
    } else if (buffer->refcount > 1 || buffer->IsForeign()) {
        // Shared, or a foreign block that must not be written: the content moves to a new record.
        auto* record = new KRStringBuffer;
        record->Resize(size, 0);
        const int32_t keep = buffer->length < size ? buffer->length : size;
        if (buffer->bytes && keep > 0)
            std::memcpy(record->bytes, buffer->bytes, static_cast<size_t>(keep));
        TakeRecord(record);
        return data;
    }
    buffer->Resize(size, 0);
    data = reinterpret_cast<wchar_t*>(buffer->bytes);
    return data;
}

int KRWideString::CountCharacters(int32_t from, int32_t to) const
{
    const int32_t length = GetLength();
    if (from >= length || to < 0)
        return 0;
    if (from < 0)
        from = 0;
    if (to > length)
        to = length;
    int count = 0;
    for (int32_t i = from; i < to; count++)
        i += IsHighSurrogate(data[i]) ? 2 : 1;
    return count;
}

// Moves by whole characters. Backwards a step crosses a whole surrogate pair when the two units
// before the index form one, so the walk never stops between the halves of a character.
int KRWideString::AdvanceIndex(int32_t index, int32_t n) const
{
    const int32_t length = GetLength();
    if (index < 0)
        return 0;
    if (index >= length)
        return length;
    if (n > 0) {
        for (int32_t k = 0; k < n; k++) {
            index += IsHighSurrogate(data[index]) ? 2 : 1;
            if (index >= length)
                return length;
        }
    } else {
        for (int32_t k = 0; k > n; k--) {
            const bool pair = index >= 2 && IsLowSurrogate(data[index - 1]) && IsHighSurrogate(data[index - 2]);
            index -= pair ? 2 : 1;
            if (index <= 0)
                return 0;
        }
    }
    return index;
}
