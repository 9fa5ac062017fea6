#pragma once

// Helpers shared by the container writer and reader tests: sample data, an independent DEFLATE
// coder (zlib used directly), hand-built headers and a capture of the trace log.

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/TraceLog.h"

namespace container_test {

using Bytes = std::vector<uint8_t>;

// Pixel-like bytes: a 16-bit gradient with a little noise, so DEFLATE has work on both kinds.
inline Bytes SampleData(size_t n, uint32_t seed = 1)
{
    Bytes v(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t gradient = static_cast<uint32_t>((i / 8) & 0xFFFF);
        v[i] = static_cast<uint8_t>(((i & 1) ? gradient >> 8 : gradient) + ((seed >> 29) & 3));
    }
    return v;
}

inline uint32_t Crc(const uint8_t* p, size_t n)
{
    return ~KRCrc32Update(0xFFFFFFFFu, p, n);
}

inline uint32_t Crc(const Bytes& b)
{
    return Crc(b.data(), b.size());
}

inline uint32_t U32At(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

inline void PutU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void AppendU16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A raw DEFLATE stream from zlib itself, with any level and strategy; Z_SYNC_FLUSH as the flush
// leaves it without a final block.
inline Bytes RawDeflate(const Bytes& data, int level, int strategy, int flush = Z_FINISH)
{
    z_stream s = {};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, flush);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Decodes a raw DEFLATE stream with zlib; stops at the final block like any reader.
inline Bytes RawInflate(const uint8_t* body, size_t n, size_t expected)
{
    z_stream s = {};
    inflateInit2(&s, -15);
    Bytes out(expected + 1);
    s.next_in = const_cast<Bytef*>(body);
    s.avail_in = static_cast<uInt>(n);
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&s, Z_FINISH);
    out.resize(result == Z_STREAM_END ? s.total_out : 0);
    inflateEnd(&s);
    return out;
}

// A container header in front of body: 16 bytes (body CRC, plain CRC), 20 with a check word, or
// the 12-byte short form (flags 2 alone: plain CRC at offset 8).
inline Bytes Container(uint16_t flags, uint32_t plainSize, uint32_t plainCrc, const Bytes& body, uint32_t check = 0,
                       uint16_t signature = 0xFA41)
{
    Bytes b;
    AppendU16(b, signature);
    AppendU16(b, flags);
    AppendU32(b, plainSize);
    if ((flags & 3) != 2)
        AppendU32(b, Crc(body));
    AppendU32(b, plainCrc);
    if (flags & 1)
        AppendU32(b, check);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Collects trace lines in the log's own buffer for the life of the object.
class LogCapture {
public:
    LogCapture()
    {
        theTraceLog.used = 0;
        theTraceLog.buffered = 1;
        theTraceLog.stamped = 0;
        theTraceLog.active = 1;
        theTraceLog.enabled = 1;
    }
    ~LogCapture()
    {
        theTraceLog.enabled = 0;
        theTraceLog.active = 0;
        theTraceLog.buffered = 0;
        theTraceLog.used = 0;
    }
    std::string Text() const { return std::string(theTraceLog.buffer, static_cast<size_t>(theTraceLog.used)); }
    bool Contains(const char* text) const { return Text().find(text) != std::string::npos; }
};

} // namespace container_test
