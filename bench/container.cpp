// Throughput of the compressed container against bare zlib on the same image-like buffers:
// writing (plain and with a password), reading (both), and CRC-32 against zlib's crc32.
// Prints the best of several runs and the ratios to the goals.

#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"

#include "BenchClock.h"

namespace {

constexpr int kWidth = 2048;
constexpr int kHeight = 2048;
constexpr size_t kLayerBytes = size_t(kWidth) * kHeight * 8; // four 16-bit channels
constexpr char kPassword[] = "bench password";

double Best(int runs, const std::function<void()>& work)
{
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        double start = BenchSeconds();
        work();
        double elapsed = BenchSeconds() - start;
        if (elapsed < best)
            best = elapsed;
    }
    return best;
}

uint32_t theSeed = 12345;
uint32_t Noise()
{
    theSeed = theSeed * 1664525u + 1013904223u;
    return theSeed >> 16;
}

void PutPixel(uint16_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    p[0] = uint16_t(b), p[1] = uint16_t(g), p[2] = uint16_t(r), p[3] = uint16_t(a);
}

// Layer 1: opaque gradients on the 0..0xFF00 scale with sensor-like noise in the low bits.
// Layer 2: transparent except a few soft-edged strokes, as a paint layer mostly is.
std::vector<uint8_t> MakeWorkload()
{
    std::vector<uint8_t> data(2 * kLayerBytes);
    uint16_t* layer = reinterpret_cast<uint16_t*>(data.data());
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            uint32_t n = Noise();
            uint32_t r = x * 0xFF00u / kWidth + (n & 0x3F);
            uint32_t g = y * 0xFF00u / kHeight + ((n >> 6) & 0x3F);
            uint32_t b = (x + y) * 0x7F80u / kWidth + ((n >> 3) & 0x3F);
            PutPixel(layer + (size_t(y) * kWidth + x) * 4, r > 0xFF00 ? 0xFF00 : r, g > 0xFF00 ? 0xFF00 : g,
                     b > 0xFF00 ? 0xFF00 : b, 0xFF00);
        }
    }
    uint16_t* paint = reinterpret_cast<uint16_t*>(data.data() + kLayerBytes);
    for (int stroke = 0; stroke < 40; stroke++) {
        int cx = int(Noise() % kWidth), cy = int(Noise() % kHeight), radius = 8 + int(Noise() % 40);
        uint32_t r = Noise() % 0xFF00, g = Noise() % 0xFF00, b = Noise() % 0xFF00;
        for (int step = 0; step < 200; step++) {
            int px = cx + step * 3, py = cy + int(step * step) / 100;
            for (int dy = -radius; dy <= radius; dy++) {
                for (int dx = -radius; dx <= radius; dx++) {
                    int x = px + dx, y = py + dy, d2 = dx * dx + dy * dy;
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || d2 > radius * radius)
                        continue;
                    uint32_t a = 0xFF00u - uint32_t(d2) * 0xFF00u / uint32_t(radius * radius);
                    PutPixel(paint + (size_t(y) * kWidth + x) * 4, r, g, b, a);
                }
            }
        }
    }
    return data;
}

std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& data)
{
    z_stream s = {};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

bool ZlibInflate(const std::vector<uint8_t>& body, std::vector<uint8_t>& out)
{
    z_stream s = {};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(body.data());
    s.avail_in = uInt(body.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    int result = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return result == Z_STREAM_END && s.total_out == out.size();
}

// step: the memory file's growth step; 8192 is what KRDeflate::OpenMemory and KRDeflateMemory use.
std::vector<uint8_t> ContainerWrite(const std::vector<uint8_t>& data, const char* password, int32_t step)
{
    KRMemoryFile* file = KRCreateMemoryFile(step);
    KRDeflate writer;
    std::vector<uint8_t> out;
    if (writer.Open(file, password) && writer.Write(data.data(), 0, int32_t(data.size()), false) && writer.Close())
        out.assign(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    delete file;
    return out;
}

bool ContainerRead(std::vector<uint8_t>& container, const char* password, std::vector<uint8_t>& out)
{
    KRInflate reader;
    if (reader.Open(KROpenMemoryFile(container.data(), uint32_t(container.size())), password, nullptr) != 1)
        return false;
    bool complete = reader.Read(out.data(), 0, int32_t(out.size())) == int32_t(out.size());
    return reader.Close() && complete;
}

double MBps(size_t bytes, double seconds)
{
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}

void Line(const char* what, double ours, double theirs, const char* goal)
{
    std::printf("%-22s %9.1f MB/s   bare zlib %9.1f MB/s   ratio %.3f  (goal %s)\n", what, ours, theirs, ours / theirs,
                goal);
}

} // namespace

int main()
{
    std::vector<uint8_t> data = MakeWorkload();
    const size_t n = data.size();
    std::printf("workload: %.1f MB, two %dx%d layers of 16-bit RGBA (gradients with noise, mostly transparent)\n",
                double(n) / (1024.0 * 1024.0), kWidth, kHeight);

    volatile uint32_t sink = 0;
    double crcOurs = Best(10, [&] { sink = sink + KRCrc32Update(0xFFFFFFFFu, data.data(), n); });
    double crcZlib = Best(10, [&] { sink = sink + uint32_t(crc32(0, data.data(), uInt(n))); });
    std::printf("%-22s %9.1f MB/s   zlib crc32 %8.1f MB/s   ratio %.3f  (goal >= 1.00)\n", "crc32", MBps(n, crcOurs),
                MBps(n, crcZlib), crcZlib / crcOurs);

    std::vector<uint8_t> bare, plain, keyed;
    double writeBare = Best(3, [&] { bare = ZlibDeflate(data); });
    // The container's own cost: a target that holds the whole result in one block, as bare zlib's
    // output buffer does.
    const int32_t oneBlock = int32_t(n / 2);
    double writePlain = Best(3, [&] { plain = ContainerWrite(data, nullptr, oneBlock); });
    double writeKeyed = Best(3, [&] { keyed = ContainerWrite(data, kPassword, oneBlock); });
    Line("write", MBps(n, writePlain), MBps(n, writeBare), ">= 0.95");
    Line("write with password", MBps(n, writeKeyed), MBps(n, writeBare), ">= 0.95");
    // The document path: a memory file growing in 8 KB steps, reallocated as the container grows.
    std::vector<uint8_t> stepped;
    double writeStepped = Best(1, [&] { stepped = ContainerWrite(data, nullptr, 8192); });
    Line("write, 8 KB steps", MBps(n, writeStepped), MBps(n, writeBare), "-");
    if (stepped != plain)
        std::printf("CONTAINERS DIFFER\n");
    std::printf("%-22s container %zu bytes, bare zlib %zu bytes (%.1f%% of the data), difference %+.3f%%  "
                "(goal within 1%%)\n",
                "compressed size", plain.size(), bare.size(), 100.0 * double(bare.size()) / double(n),
                100.0 * (double(plain.size()) - double(bare.size())) / double(bare.size()));

    std::vector<uint8_t> out(n);
    bool ok = true;
    double readBare = Best(7, [&] { ok = ZlibInflate(bare, out) && ok; });
    ok = ok && out == data;
    std::fill(out.begin(), out.end(), 0);
    double readPlain = Best(7, [&] { ok = ContainerRead(plain, nullptr, out) && ok; });
    ok = ok && out == data;
    std::fill(out.begin(), out.end(), 0);
    double readKeyed = Best(7, [&] { ok = ContainerRead(keyed, kPassword, out) && ok; });
    ok = ok && out == data;
    Line("read", MBps(n, readPlain), MBps(n, readBare), ">= 0.95");
    Line("read with password", MBps(n, readKeyed), MBps(n, readBare), "-");
    std::printf("%-22s %.3f times the time without  (goal <= 1.30)\n", "read password cost", readKeyed / readPlain);
    std::printf("%s\n", ok ? "round trips verified" : "ROUND TRIP MISMATCH");
    return ok ? 0 : 1;
}
