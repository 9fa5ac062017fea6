// Throughput of the compressed container against bare zlib doing the same work on the same image-like buffers:
// writing (plain and with a password), reading (both), CRC-32 against zlib's crc32, and writing on 1, 2 and 4
// worker threads. Every comparison runs side by side, interleaved over several rounds, and prints the best and
// the median of its per-round ratios.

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
constexpr int kRounds = 5;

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

// The baseline writer: bare zlib at the container's settings doing the container's work without its format.
// Its output goes through the same 64 KB buffer into a memory file made the same way, and it computes the
// same two CRC-32 values (the plain data and the stored body), so the ratio prices the format alone.
std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& data, int32_t step, uint32_t* crcs)
{
    static uint8_t buffer[KRDeflate::kOutputSize];
    KRMemoryFile* file = KRCreateMemoryFile(step);
    z_stream s = {};
    deflateInit2(&s, KRDeflate::kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    uint32_t bodyCrc = 0xFFFFFFFFu;
    int result = Z_OK;
    while (result == Z_OK) {
        s.next_out = buffer;
        s.avail_out = sizeof(buffer);
        result = deflate(&s, Z_FINISH);
        int32_t n = int32_t(sizeof(buffer) - s.avail_out);
        file->Write(buffer, 0, n);
        bodyCrc = KRCrc32Update(bodyCrc, buffer, size_t(n));
    }
    deflateEnd(&s);
    crcs[0] = ~KRCrc32Update(0xFFFFFFFFu, data.data(), data.size());
    crcs[1] = ~bodyCrc;
    std::vector<uint8_t> out(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    delete file;
    return out;
}

// The baseline reader: bare zlib into the caller's buffer, with the CRC-32 of what it delivers, as the
// container's reader checks it.
bool ZlibInflate(const std::vector<uint8_t>& body, std::vector<uint8_t>& out, uint32_t expectedCrc)
{
    z_stream s = {};
    inflateInit2(&s, -15);
    s.next_in = const_cast<Bytef*>(body.data());
    s.avail_in = uInt(body.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    int result = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    uint32_t crc = ~KRCrc32Update(0xFFFFFFFFu, out.data(), out.size());
    return result == Z_STREAM_END && s.total_out == out.size() && crc == expectedCrc;
}

// step: the memory file's growth step; 8192 is what KRDeflate::OpenMemory and KRDeflateMemory use.
std::vector<uint8_t> ContainerWrite(const std::vector<uint8_t>& data, const char* password, int32_t step, int threads)
{
    KRMemoryFile* file = KRCreateMemoryFile(step);
    KRDeflate writer;
    writer.SetThreads(threads);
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

double Seconds(const std::function<void()>& work)
{
    double start = BenchSeconds();
    work();
    return BenchSeconds() - start;
}

double MBps(size_t bytes, double seconds)
{
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}

// One comparison: the per-round ratios of the baseline's time to ours (above 1: we are faster), best and
// median, with our best rate.
struct Comparison {
    const char* what;
    const char* goal;
    BenchRounds ratio;
    double bestSeconds = 1e30;

    void Add(double ours, double baseline)
    {
        ratio.Add(baseline / ours);
        bestSeconds = ours < bestSeconds ? ours : bestSeconds;
    }
    void Print(size_t bytes) const
    {
        std::printf("%-24s %9.1f MB/s   ratio best %.3f  median %.3f  (goal %s)\n", what, MBps(bytes, bestSeconds),
                    ratio.Best(), ratio.Median(), goal);
    }
};

} // namespace

int main()
{
    std::vector<uint8_t> data = MakeWorkload();
    const size_t n = data.size();
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    std::printf("workload: %.1f MB, two %dx%d layers of 16-bit RGBA (gradients with noise, mostly transparent); "
                "%d rounds, cases interleaved; %lu processors\n",
                double(n) / (1024.0 * 1024.0), kWidth, kHeight, kRounds, info.dwNumberOfProcessors);

    // The container's own cost: a target that holds the whole result in one block (the baseline's memory file
    // is made the same way).
    const int32_t oneBlock = int32_t(n / 2);
    Comparison crc{"crc32 (vs zlib crc32)", ">= 1.00", {}};
    Comparison writePlain{"write", ">= 0.95", {}};
    Comparison writeKeyed{"write with password", "-", {}};
    Comparison readPlain{"read", ">= 0.95", {}};
    Comparison readKeyed{"read with password", "-", {}};
    const int threadCounts[] = {1, 2, 4};
    BenchRounds threadRatio[3];
    double threadBest[3] = {1e30, 1e30, 1e30};
    size_t threadSize[3] = {};

    std::vector<uint8_t> bare, plain, keyed, stepped;
    std::vector<uint8_t> out(n);
    uint32_t crcs[2] = {};
    volatile uint32_t sink = 0;
    bool ok = true;
    for (int round = 0; round < kRounds; round++) {
        double ours = Seconds([&] { sink = sink + KRCrc32Update(0xFFFFFFFFu, data.data(), n); });
        double theirs = Seconds([&] { sink = sink + uint32_t(crc32(0, data.data(), uInt(n))); });
        crc.Add(ours, theirs);

        double baseline = Seconds([&] { bare = ZlibDeflate(data, oneBlock, crcs); });
        writePlain.Add(Seconds([&] { plain = ContainerWrite(data, nullptr, oneBlock, 1); }), baseline);
        writeKeyed.Add(Seconds([&] { keyed = ContainerWrite(data, kPassword, oneBlock, 1); }), baseline);

        double single = 0.0;
        for (int t = 0; t < 3; t++) {
            std::vector<uint8_t> c;
            double seconds = Seconds([&] { c = ContainerWrite(data, nullptr, oneBlock, threadCounts[t]); });
            if (t == 0)
                single = seconds;
            threadRatio[t].Add(single / seconds);
            threadBest[t] = seconds < threadBest[t] ? seconds : threadBest[t];
            threadSize[t] = c.size();
            std::fill(out.begin(), out.end(), 0);
            ok = ok && ContainerRead(c, nullptr, out) && out == data;
        }

        std::fill(out.begin(), out.end(), 0);
        baseline = Seconds([&] { ok = ZlibInflate(bare, out, crcs[0]) && ok; });
        ok = ok && out == data;
        std::fill(out.begin(), out.end(), 0);
        readPlain.Add(Seconds([&] { ok = ContainerRead(plain, nullptr, out) && ok; }), baseline);
        ok = ok && out == data;
        std::fill(out.begin(), out.end(), 0);
        readKeyed.Add(Seconds([&] { ok = ContainerRead(keyed, kPassword, out) && ok; }), baseline);
        ok = ok && out == data;
        std::printf("round %d done\n", round + 1);
        std::fflush(stdout);
    }
    // The document path once: a memory file growing in 8 KB steps must give the same container.
    stepped = ContainerWrite(data, nullptr, 8192, 1);
    if (stepped != plain) {
        std::printf("CONTAINERS DIFFER\n");
        ok = false;
    }

    std::printf("ratios are the baseline's time over ours, per round (bare zlib doing the same allocation and CRCs)\n");
    crc.Print(n);
    writePlain.Print(n);
    writeKeyed.Print(n);
    readPlain.Print(n);
    readKeyed.Print(n);
    std::printf("%-24s container %zu bytes, bare zlib %zu bytes (%.1f%% of the data), difference %+.3f%%\n",
                "compressed size", plain.size(), bare.size(), 100.0 * double(bare.size()) / double(n),
                100.0 * (double(plain.size()) - double(bare.size())) / double(bare.size()));

    std::printf("write on worker threads (ratio: one thread's time over this count's, per round):\n");
    const double goals[3] = {1.0, 1.7, 3.0};
    bool met = true;
    for (int t = 0; t < 3; t++) {
        double sizeChange = 100.0 * (double(threadSize[t]) - double(threadSize[0])) / double(threadSize[0]);
        bool goal = threadRatio[t].Median() >= goals[t] && sizeChange < 1.0;
        if (t > 0)
            met = met && goal;
        std::printf("  %d thread%s %9.1f MB/s   ratio best %.2f  median %.2f   %zu bytes (%+.3f%%)%s\n",
                    threadCounts[t], t ? "s" : " ", MBps(n, threadBest[t]), threadRatio[t].Best(),
                    threadRatio[t].Median(), threadSize[t], sizeChange,
                    t == 0 ? "" : goal ? "  goal met" : "  goal missed");
    }
    if (info.dwNumberOfProcessors < 4)
        std::printf("  (fewer than 4 processors: the 4-thread goal cannot hold here)\n");
    std::printf("%s; thread goals %s\n", ok ? "round trips verified" : "ROUND TRIP MISMATCH", met ? "met" : "missed");
    return ok ? 0 : 1;
}
