/*
 * Buffered byte stream base: typed reads and writes, strings in several stored forms, lines and
 * copies between streams all reduce to one Read and one Write over a shared buffer. Read takes
 * bytes at cursor while available lasts and then calls FillBuffer; Write puts bytes at cursor and
 * calls Flush once the buffer is full. The FillBuffer, Flush and Seek given here just report
 * failure, so a working stream has to bring its own. Each Read sets ok, which is how typed reads
 * report failure, so it must be checked before the next read; writes report through their return
 * value.
 */
#include "foundation/core/KRFile.h"

#include <cstring>
#include <cwchar>

namespace {

// Lead bytes of code page 932 double-byte characters.
inline bool IsLeadByte(uint8_t c)
{
    // 0xA0 to 0xDF lies between the two ranges because those bytes are single characters in code
    // page 932: 0x83 starts a pair, 0xB1 stands alone.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Strings read from a stream are grown in steps of at most this many bytes, so a corrupt count
// costs at most about twice the bytes the stream really holds.
constexpr int32_t kReadStep = 64 * 1024;

// Works on a byte copy, so float and double are swapped by the same code as integers: 0x12345678
// becomes 0x78563412. A one-byte type comes back unchanged.
template <class T>
T Reversed(T value)
{
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; i++) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The machine is little-endian, so the stored form is the memory form.
template <class T>
T ReadValue(KRFile* file, T def, bool bigEndian)
{
    // Left unset on purpose: it is returned only when all its bytes arrived. With two bytes left,
    // a four-byte read uses up both, sets ok to 0 and gives def.
    T value;
    file->Read(&value, 0, sizeof(T));
    if (!file->ok)
        return def;
    // Only the stored value is swapped; def is in machine order and goes back as passed.
    return bigEndian ? Reversed(value) : value;
}

template <class T>
bool WriteValue(KRFile* file, T value)
{
    return file->Write(&value, 0, sizeof(T));
}

int32_t ByteLength(const KRWideString& text)
{
    // The record's length is taken as a byte count, not a character count: callers pass it
    // straight to Write. A string without record or data counts as 0.
    const KRStringBuffer* record = text.GetBuffer();
    return record && text.GetData() ? record->length : 0;
}

} // namespace

// Writes text with every line feed expanded to CR LF: the bytes 61 0A 62 go out as 61 0D 0A 62.
// The text should hold bare line feeds, since a CR already present is copied and another one
// added.
bool KRWriteTextBytes(KRFile* file, const char* text, int32_t n)
{
    if (!file || (!text && n > 0))
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    int32_t i = 0;
    while (i < n) {
        // A double-byte character is written as a pair, so its second byte is never itself tested
        // as a lead byte, which would shift the pairing of everything after it.
        const uint8_t c = p[i];
        // A lead byte at the very end has no partner: it goes out alone rather than with
        // whatever lies behind the text.
        if (IsLeadByte(c) && i + 1 < n) {
            if (!file->Write(p, i, 2))
                return false;
            i += 2;
            continue;
        }
        if (c == 10 && !file->WriteByte(13))
            return false;
        if (!file->WriteByte(c))
            return false;
        i++;
    }
    return true;
}

KRFile::~KRFile() = default;

bool KRFile::ForceClose()
{
    return Close(true);
}

// Close(false) keeps a stream whose last bytes cannot be flushed open, so the caller may retry;
// Close(true) closes all the same but still reports the lost bytes.
bool KRFile::Close(bool force)
{
    bool flushed = true;
    // Bit 0 of mode marks a stream open for writing. Any other stream has nothing to flush and
    // counts as flushed.
    if (mode & 1)
        flushed = Flush();
    if (!flushed && !force)
        return false;
    ResetOpenState();
    return flushed;
}

void KRFile::ResetOpenState()
{
    // Clearing mode makes later writes fail, and clearing available sends the next read to
    // FillBuffer. The buffer pointer is untouched, and IsOpen tests that pointer, so whoever owns
    // the buffer must also clear it.
    mode = 0;
    size = 0;
    position = 0;
    cursor = nullptr;
    available = 0;
    reserve = 0;
}

bool KRFile::IsOpen() const
{
    return buffer != nullptr;
}

uint32_t KRFile::GetMode() const
{
    return mode;
}

int64_t KRFile::GetSize() const
{
    return size;
}

bool KRFile::SetSize(int64_t)
{
    return false;
}

bool KRFile::SetRange(int64_t, int64_t)
{
    return false;
}

bool KRFile::Skip(int32_t n)
{
    // A null buffer makes Read consume without copying. Skipping 0 bytes succeeds; a negative n
    // fails, since Read then returns 0.
    return Read(nullptr, 0, n) == n;
}

// An error makes the whole result -1 even after some bytes were copied: the caller cannot tell
// which of them are good.
int32_t KRFile::Read(void* buf, int32_t offset, int32_t n)
{
    // n is counted down below, so the request is kept for the final comparison.
    const int32_t asked = n;
    int32_t result = 0;
    uint8_t* out = buf ? static_cast<uint8_t*>(buf) + offset : nullptr;
    while (n > 0) {
        if (available <= 0) {
            const int32_t filled = FillBuffer();
            if (filled < 0)
                result = -1;
            // The test of available stops the loop when FillBuffer reports bytes but provides
            // none; without it the loop could spin forever.
            if (filled < 1 || available <= 0)
                break;
        }
        const int32_t k = available < n ? available : n;
        if (out) {
            std::memcpy(out, cursor, static_cast<size_t>(k));
            out += k;
        }
        cursor += k;
        available -= k;
        n -= k;
        if (result >= 0)
            result += k;
    }
    // ok means the full count arrived. Asking for 10 bytes with 6 left returns 6 and sets ok to 0;
    // asking for 0 returns 0 with ok 1.
    ok = result == asked ? 1 : 0;
    return result;
}

int32_t KRFile::CopyTo(KRFile* target, int32_t n)
{
    if (!target)
        return -1;
    // Copies through a small stack buffer, so 2500 bytes go as 1024, 1024 and 452. A source that
    // ends early gives a smaller return value, not -1.
    uint8_t piece[1024];
    int32_t copied = 0;
    while (n > 0) {
        const int32_t want = n < static_cast<int32_t>(sizeof(piece)) ? n : static_cast<int32_t>(sizeof(piece));
        const int32_t got = Read(piece, 0, want);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        // On failure the pieces already written stay in the target, and this one has already been
        // consumed from the source.
        if (!target->Write(piece, 0, got))
            return -1;
        copied += got;
        n -= got;
    }
    return copied;
}

int32_t KRFile::ReadInto(KRString& text, int32_t n)
{
    text.Empty();
    // The empty read is made for its effect on ok: it becomes 1 rather than keeping the result of
    // an earlier call.
    if (n <= 0)
        return Read(nullptr, 0, 0);
    int32_t total = 0;
    while (total < n) {
        // The first step is small; later ones double what has arrived, so an honest large
        // string is copied only a few times.
        const int32_t step = total < kReadStep ? kReadStep : total;
        // Comparing the remainder with step, rather than total + step with n, avoids int32
        // overflow near the top of the range. For n = 300000 the targets are 65536, 131072, 262144
        // and 300000.
        const int32_t target = n - total <= step ? n : total + step;
        text.Resize(target);
        const int32_t want = target - total;
        const int32_t got = Read(text.GetData(), total, want);
        if (got < 0) {
            text.Empty();
            return -1;
        }
        total += got;
        if (got < want)
            break;
    }
    // The text was sized for the whole step; this cuts it back to the bytes that arrived.
    text.Resize(total, 0, true);
    ok = total == n ? 1 : 0;
    return total;
}

KRString KRFile::ReadString(int32_t n)
{
    // When data runs out early the shorter text is still returned, with ok at 0. ReadLString, in
    // contrast, drops a partial text.
    KRString text;
    ReadInto(text, n);
    return text;
}

int32_t KRFile::Read(void* buf, int32_t n)
{
    return Read(buf, 0, n);
}

bool KRFile::ReadBool(bool def)
{
    const uint8_t c = ReadByte(0);
    if (!ok)
        return def;
    // Only 0 and 1 are valid stored values. Another byte is consumed but treated as a failed read,
    // so ok is cleared by hand.
    if (c >= 2) {
        ok = 0;
        return def;
    }
    return c == 1;
}

int8_t KRFile::ReadChar(int8_t def)
{
    return ReadValue(this, def, false);
}

uint8_t KRFile::ReadByte(uint8_t def)
{
    return ReadValue(this, def, false);
}

int16_t KRFile::ReadInt16(int16_t def)
{
    return ReadValue(this, def, false);
}

int16_t KRFile::ReadInt16BE(int16_t def)
{
    // The stored bytes 12 34 give 0x1234 here and 0x3412 through ReadInt16.
    return ReadValue(this, def, true);
}

uint16_t KRFile::ReadUInt16(uint16_t def)
{
    return ReadValue(this, def, false);
}

uint16_t KRFile::ReadUInt16BE(uint16_t def)
{
    return ReadValue(this, def, true);
}

uint16_t KRFile::ReadWChar(uint16_t def)
{
    return ReadValue(this, def, false);
}

uint16_t KRFile::ReadWCharBE(uint16_t def)
{
    return ReadValue(this, def, true);
}

int32_t KRFile::ReadInt32(int32_t def)
{
    return ReadValue(this, def, false);
}

int32_t KRFile::ReadInt32BE(int32_t def)
{
    return ReadValue(this, def, true);
}

uint32_t KRFile::ReadUInt32(uint32_t def)
{
    return ReadValue(this, def, false);
}

uint32_t KRFile::ReadUInt32BE(uint32_t def)
{
    return ReadValue(this, def, true);
}

int64_t KRFile::ReadInt64(int64_t def)
{
    return ReadValue(this, def, false);
}

int64_t KRFile::ReadInt64BE(int64_t def)
{
    return ReadValue(this, def, true);
}

uint64_t KRFile::ReadUInt64(uint64_t def)
{
    return ReadValue(this, def, false);
}

uint64_t KRFile::ReadUInt64BE(uint64_t def)
{
    return ReadValue(this, def, true);
}

float KRFile::ReadFloat(float def)
{
    return ReadValue(this, def, false);
}

float KRFile::ReadFloatBE(float def)
{
    return ReadValue(this, def, true);
}

double KRFile::ReadDouble(double def)
{
    return ReadValue(this, def, false);
}

double KRFile::ReadDoubleBE(double def)
{
    return ReadValue(this, def, true);
}

// A failed read stores a zero byte, so the end of data ends the string too.
int32_t KRFile::ReadCString(char* buf, int32_t offset, int32_t max)
{
    if (!buf || max <= 0)
        return 0;
    char* out = buf + offset;
    for (int32_t i = 0; i < max; i++) {
        out[i] = static_cast<char>(ReadByte(0));
        if (out[i] == 0)
            return i;
    }
    // No zero byte within max: the last byte read gives way to the terminator. With max 4 and
    // "ABCDE" stored, four bytes are consumed, the buffer holds "ABC" and 4 is returned, a value
    // no complete string can give.
    out[max - 1] = 0;
    return max;
}

KRString KRFile::ReadLString()
{
    KRString text;
    const int32_t count = ReadInt32(0);
    if (!ok || count < 0)
        return text;
    ReadInto(text, count);
    // The stored count promised more bytes than came, so nothing of the text is kept.
    if (!ok)
        text.Empty();
    return text;
}

KRWideString KRFile::ReadLWideString()
{
    KRWideString wide;
    // The count is in bytes, as WriteLWideString stores it.
    const int32_t count = ReadInt32(0);
    if (!ok || count < 0)
        return wide;
    // Read as plain bytes first, so the wide buffer is allocated only once all count bytes have
    // arrived and a corrupt count costs no more than ReadInto's stepwise growth.
    KRString bytes;
    ReadInto(bytes, count);
    if (!ok)
        return wide;
    wchar_t* out = wide.GetBuffer(count, true);
    if (out && count > 0)
        std::memcpy(out, bytes.GetData(), static_cast<size_t>(count));
    return wide;
}

int32_t KRFile::ReadLine(char* buf, int32_t offset, int32_t max)
{
    if (!buf || max < 1)
        return -1;
    char* out = buf + offset;
    int32_t n = 0;
    // One place is kept for the terminator. A longer line is returned in parts: the rest, its line
    // end included, stays for the next call.
    while (n < max - 1) {
        const int8_t c = ReadChar(0);
        if (!ok) {
            // End of data with nothing gathered gives -1, which sets it apart from an empty line,
            // which gives 0. A last line without a line end is still returned.
            if (n == 0)
                return -1;
            break;
        }
        if (c == 10 || c == 0) {
            // Only a CR directly before the line end is dropped: "ab" CR LF gives 2, while a CR
            // inside the line is kept.
            if (n > 0 && out[n - 1] == 13)
                n--;
            break;
        }
        out[n++] = static_cast<char>(c);
    }
    out[n] = 0;
    return n;
}

// Follows ReadLine in 16-bit units: offset, max and the result count characters, not bytes.
int32_t KRFile::ReadWideLine(wchar_t* buf, int32_t offset, int32_t max)
{
    if (!buf || max < 1)
        return -1;
    wchar_t* out = buf + offset;
    int32_t n = 0;
    while (n < max - 1) {
        const uint16_t c = ReadWChar(0);
        if (!ok) {
            if (n == 0)
                return -1;
            break;
        }
        if (c == 10 || c == 0) {
            if (n > 0 && out[n - 1] == 13)
                n--;
            break;
        }
        out[n++] = static_cast<wchar_t>(c);
    }
    out[n] = 0;
    return n;
}

bool KRFile::Write(const void* buf, int32_t offset, int32_t n)
{
    if (!(mode & 1))
        return false;
    if (n > 0 && !buf)
        return false;
    // For an empty write offset is ignored, so a null buf is never moved.
    const uint8_t* in = static_cast<const uint8_t*>(buf) + (n > 0 ? offset : 0);
    while (n > 0) {
        // A full buffer is flushed only when more bytes come, so the last bytes wait there for a
        // later Flush or Close.
        if (cursor - buffer >= bufferSize && !Flush())
            return false;
        const int32_t room = bufferSize - static_cast<int32_t>(cursor - buffer);
        // Reached when Flush reports success without making room; going on would loop forever or
        // copy a negative length.
        if (room <= 0)
            return false;
        const int32_t k = room < n ? room : n;
        std::memcpy(cursor, in, static_cast<size_t>(k));
        cursor += k;
        in += k;
        n -= k;
        position += k;
        // size grows only when writing passes the end: 4 bytes written at position 4 of a 100-byte
        // stream move position to 8 and leave size at 100.
        if (size < position)
            size = position;
    }
    return true;
}

bool KRFile::WriteString(KRString text)
{
    // Bare bytes with neither count nor terminator: a reader has to know the length from
    // elsewhere.
    return Write(text.GetData(), 0, text.GetLength());
}

bool KRFile::Write(const void* buf, int32_t n)
{
    return Write(buf, 0, n);
}

bool KRFile::WriteBool(bool value)
{
    return WriteByte(value ? 1 : 0);
}

bool KRFile::WriteChar(int8_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteByte(uint8_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteInt16(int16_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteUInt16(uint16_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteWChar(uint16_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteInt32(int32_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteUInt32(uint32_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteInt64(int64_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteUInt64(uint64_t value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteFloat(float value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteDouble(double value)
{
    return WriteValue(this, value);
}

bool KRFile::WriteCString(const char* text, int32_t offset)
{
    if (!text)
        return false;
    return Write(text, offset, static_cast<int32_t>(std::strlen(text + offset)));
}

bool KRFile::WriteText(const char* text, int32_t offset)
{
    if (!text)
        return false;
    return KRWriteTextBytes(this, text + offset, static_cast<int32_t>(std::strlen(text + offset)));
}

// The zero byte is written by itself rather than read from behind the view, so a string the
// caller forgot to terminate cannot leak the bytes that follow it into the file.
bool KRFile::WriteStringZ(KRString text)
{
    return Write(text.GetData(), 0, text.GetLength()) && WriteByte(0);
}

bool KRFile::WriteCStringZ(const char* text, int32_t offset)
{
    if (!text)
        return false;
    // The + 1 takes in the text's own terminator, which strlen has just found.
    return Write(text, offset, static_cast<int32_t>(std::strlen(text + offset)) + 1);
}

bool KRFile::WriteLString(KRString text)
{
    // Stored as ReadLString expects it: "AB" becomes 02 00 00 00 41 42.
    return WriteBlock(text.GetData(), 0, text.GetLength());
}

bool KRFile::WriteLCString(const char* text, int32_t offset, int32_t count)
{
    // A negative count asks for the text to be measured up to its zero byte.
    if (count < 0) {
        if (!text)
            return false;
        count = static_cast<int32_t>(std::strlen(text + offset));
    }
    return WriteBlock(text, offset, count);
}

bool KRFile::WriteWideString(KRWideString text)
{
    return Write(text.GetData(), 0, ByteLength(text));
}

bool KRFile::WriteWide(const wchar_t* text, int32_t index)
{
    if (!text)
        return false;
    return Write(text + index, 0, static_cast<int32_t>(std::wcslen(text + index) * sizeof(wchar_t)));
}

bool KRFile::WriteWideText(const wchar_t* text, int32_t index)
{
    if (!text)
        return false;
    for (const wchar_t* p = text + index; *p; p++) {
        if (*p == 10 && !WriteWChar(13))
            return false;
        if (!WriteWChar(static_cast<uint16_t>(*p)))
            return false;
    }
    return true;
}

bool KRFile::WriteWideStringZ(KRWideString text)
{
    return Write(text.GetData(), 0, ByteLength(text)) && WriteUInt16(0);
}

bool KRFile::WriteWideZ(const wchar_t* text, int32_t index)
{
    if (!text)
        return false;
    // The + 1 is inside the product, so the terminator goes out as a whole wide character.
    return Write(text + index, 0, static_cast<int32_t>((std::wcslen(text + index) + 1) * sizeof(wchar_t)));
}

bool KRFile::WriteLWideString(KRWideString text)
{
    return WriteBlock(text.GetData(), 0, ByteLength(text));
}

bool KRFile::WriteBlock(const void* data, int32_t offset, int32_t count)
{
    if (count < 0)
        return false;
    if (!WriteInt32(count))
        return false;
    // With null data only the count is written; for an empty string without storage those four
    // zero bytes are the complete record.
    return !data || Write(data, offset, count);
}

// Takes what the source holds in its buffer, then refills it until it reports the end. A source
// that holds nothing yet (a file just opened) is refilled first rather than taken for empty.
bool KRFile::WriteFrom(KRFile* source)
{
    if (!source)
        return false;
    for (;;) {
        // Writes straight from the source's buffer without a copy between. Everything up to the
        // source's end is taken, whereas CopyTo stops after n bytes.
        const int32_t count = source->GetBufferCount();
        if (count > 0) {
            if (!Write(source->GetBufferPointer(), 0, count))
                return false;
            // Consume what was written so the source's cursor stays truthful.
            source->Skip(count);
        }
        const int32_t filled = source->FillBuffer();
        if (filled == 0)
            return true;
        if (filled < 0)
            return false;
    }
}

uint8_t* KRFile::GetBuffer() const
{
    return buffer;
}

int32_t KRFile::GetBufferSize() const
{
    return bufferSize;
}

uint8_t* KRFile::GetBufferPointer() const
{
    // For a reader, GetBufferCount bytes are valid from here, until the next read or refill
    // changes them.
    return cursor;
}

int32_t KRFile::GetBufferCount() const
{
    return available;
}

bool KRFile::GetFileTime(FILETIME*, FILETIME*, FILETIME*)
{
    return false;
}

bool KRFile::SetFileTime(const FILETIME*, const FILETIME*, const FILETIME*)
{
    return false;
}

int64_t KRFile::Tell()
{
    return 0;
}

bool KRFile::Seek(int64_t, int32_t)
{
    return false;
}

bool KRFile::Rewind()
{
    // Origin 0 counts from the start of the stream, so this succeeds only where Seek does.
    return Seek(0, 0);
}

int32_t KRFile::FillBuffer()
{
    return -1;
}

bool KRFile::Flush()
{
    return false;
}

KRString KRReadStringFromFile(KRFile* file)
{
    if (!file)
        return KRString();
    const int64_t size = file->GetSize();
    // The size must fit ReadString's int32 count with 32 to spare; a larger stream gives an empty
    // string, the same as an empty one.
    if (size <= 0 || size > INT32_MAX - 32)
        return KRString();
    // Reading begins at the current position, so a stream already partly read yields only its
    // remainder, with ok at 0.
    return file->ReadString(static_cast<int32_t>(size));
}
