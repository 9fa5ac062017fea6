// Saving and loading an ov2 document against the compressed container alone on the same plain bytes.
// A 4096 x 4096 document of ten painted layers (bands of transparency, opaque and soft paint) is saved
// through the ov2 saver to a file and loaded back through the ov2 loader; in the same rounds the plain
// stream of that file is written through KRDeflate (into memory, and into a file as the saver does)
// and read through KRInflate with nothing around them. Cases are interleaved over several rounds; ratios are the best and the median of the
// per-round ratios of throughput in plain bytes. The first load of the process maps its layers' memory
// afresh; later ones get the blocks the pixel heap kept from the last document. A breakdown shows the
// save's own work beside the container (composing the picture for its thumbnail; the system writes of
// the compressed bytes, which overlap the compression), the loader decoding into memory already
// mapped, and the first touch of as much fresh memory as the loaded layers take.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/document/ImageTransfer.h"
#include "app/document/Ov2Image.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"

#include "BenchClock.h"

namespace {

constexpr int kSide = 4096;
constexpr int kLayers = 10;
constexpr int kRounds = 5;
constexpr int kBand = 256;

uint32_t theSeed = 2024;
uint32_t Noise()
{
    theSeed = theSeed * 1664525u + 1013904223u;
    return theSeed >> 16;
}

// Layer l: horizontal bands of 256 rows, in turn transparent, opaque (gradients with a little noise)
// and soft (alpha rising across the band); each layer paints a narrower column and shifts the bands.
// The last layer is left transparent, as an unused layer is.
bool Paint(TransferImage& image)
{
    image.width = kSide;
    image.height = kSide;
    image.canvasColour = 0xFFFFFFFF;
    for (int l = 0; l < kLayers; l++) {
        TransferLayer* layer = image.AddLayer();
        if (!layer)
            return false;
        std::snprintf(layer->name, sizeof layer->name, "レイヤー%d", l + 1);
        layer->opacity = 100 - l * 5;
        if (l == kLayers - 1)
            continue;
        layer->pixels = static_cast<uint32_t*>(AllocPixelMemory(size_t(kSide) * kSide * 4));
        if (!layer->pixels)
            return false;
        const int left = l * 150, right = kSide - l * 100;
        for (int y = 0; y < kSide; y++) {
            uint32_t* row = layer->pixels + size_t(y) * kSide;
            const int band = (y / kBand + l) % 3;
            if (band == 0)
                continue;
            for (int x = left; x < right; x++) {
                const uint32_t n = Noise();
                const uint32_t r = (x * 255u / kSide) ^ (n & 3), g = (y & 255) ^ ((n >> 2) & 3), b = l * 25u;
                const uint32_t a = band == 1 ? 255u : 1u + uint32_t(y % kBand) * 254u / (kBand - 1);
                row[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
    }
    return true;
}

std::string ReadFileBytes(const char* path)
{
    std::string bytes;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(h, &size)) {
        bytes.resize(size_t(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size())
            bytes.clear();
    }
    CloseHandle(h);
    return bytes;
}

bool SameImage(const TransferImage& a, const TransferImage& b)
{
    if (a.layers.GetCount() != b.layers.GetCount())
        return false;
    const size_t bytes = size_t(kSide) * kSide * 4;
    for (int i = 0; i < a.layers.GetCount(); i++) {
        const uint32_t* p = a.layers[i]->pixels;
        const uint32_t* q = b.layers[i]->pixels;
        if ((p == nullptr) != (q == nullptr) || (p && std::memcmp(p, q, bytes) != 0))
            return false;
        if (std::strcmp(a.layers[i]->name, b.layers[i]->name) != 0 || a.layers[i]->opacity != b.layers[i]->opacity)
            return false;
    }
    return true;
}

// The loader's own share of a load: every layer decoded into one canvas buffer that is already
// mapped, with none of the driver's allocation or checks. True when the stream read to its end.
bool DecodeOnly(const char* path, uint32_t* canvas)
{
    Ov2ImageLoader loader;
    if (loader.Open(path, 0) != 1)
        return false;
    int32_t width = 0, height = 0, count = 0, brushes = 0;
    uint32_t colour = 0;
    ImageGridBlock grid;
    bool ok = loader.GetInfo(&width, &height, &count, &colour, &grid, &brushes);
    for (int32_t k = 0; ok && k < count; k++) {
        char name[kImageNameBufferSize];
        int32_t v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        ok = loader.GetLayerInfo(k, name, sizeof name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) &&
             v[7] < 0 && loader.GetLayerPixel(k, -1, canvas);
    }
    return loader.Close() && ok;
}

// The save's pieces that are not the container's: the driver composes the picture between the
// header and the thumbnail, and the saver hands the compressed bytes to the disk as they come.
double theWriteSeconds = 0;

bool TimedWriteBytes(HANDLE file, const void* data, DWORD n, DWORD* done)
{
    const double start = BenchSeconds();
    const bool written = NativeImageSaver::WriteBytes(file, data, n, done);
    theWriteSeconds += BenchSeconds() - start;
    return written;
}

class TimedSaver : public Ov2ImageSaver {
public:
    bool SetInfo(int32_t width, int32_t height, int32_t layerCount, uint32_t canvasColour, const ImageGridBlock* grid,
                 int32_t pathBrushCount) override
    {
        const bool set = Ov2ImageSaver::SetInfo(width, height, layerCount, canvasColour, grid, pathBrushCount);
        infoDone = BenchSeconds();
        return set;
    }
    bool SetThumbnail(int32_t width, int32_t height, const uint32_t* pixels) override
    {
        composeSeconds = BenchSeconds() - infoDone;
        return Ov2ImageSaver::SetThumbnail(width, height, pixels);
    }

    double infoDone = 0;
    double composeSeconds = 0;
};

double MBps(double bytes, double seconds)
{
    return bytes / (1024.0 * 1024.0) / seconds;
}

} // namespace

int main()
{
    MainHeap heap(0);
    MainWindow window;
    window.heap = &heap;
    theMainWindow = &window;

    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "orvik2-bench-" + std::to_string(GetCurrentProcessId()) + ".ov2";

    bool ok = true;
    BenchRounds saveRate, loadRate, deflateRate, inflateRate, saveRatio, loadRatio, touchRatio;
    BenchRounds deflateFileRate, saveFileRatio;
    const std::string plainPath = path + ".plain";
    BenchRounds decodeRate, decodeRatio, touchShare, composeShare, writeShare;
    NativeImageSaver::writeBytes = TimedWriteBytes;
    std::vector<uint32_t> canvas(size_t(kSide) * kSide, 1); // mapped once, before the rounds
    std::string plain;
    size_t fileSize = 0;
    {
        TransferImage image;
        if (!Paint(image)) {
            std::printf("no memory for the document\n");
            return 1;
        }
        for (int round = 0; round < kRounds && ok; round++) {
            // The ov2 road: saver to a file, loader from it.
            double start = BenchSeconds();
            theWriteSeconds = 0;
            TimedSaver saver;
            ok = SaveTransferImageFile(image, &saver, path.c_str()) == 0;
            const double save = BenchSeconds() - start;
            composeShare.Add(saver.composeSeconds / save);
            writeShare.Add(theWriteSeconds / save);
            if (plain.empty()) {
                const std::string file = ReadFileBytes(path.c_str());
                fileSize = file.size();
                int32_t size = 0;
                void* block = KRInflateMemory(file.data(), int32_t(file.size()), &size);
                if (block) {
                    plain.assign(static_cast<const char*>(block), size_t(size));
                    GlobalFree(block);
                }
                ok = ok && !plain.empty();
            }
            start = BenchSeconds();
            double load = 0;
            {
                TransferImage loaded;
                Ov2ImageLoader loader;
                ok = ok && LoadTransferImageFile(loaded, &loader, path.c_str()) == 0;
                load = BenchSeconds() - start;
                ok = ok && SameImage(image, loaded);
            }

            // The container alone on the same plain bytes.
            start = BenchSeconds();
            KRDeflate writer;
            KRMemoryFile* memory = writer.OpenMemory();
            ok = ok && memory && writer.Write(plain.data(), 0, int32_t(plain.size()), false) && writer.Close();
            const double deflate = BenchSeconds() - start;
            // The container straight into a file as the saver uses one, so that the save is also seen
            // beside the same compression without the memory block the container alone grows.
            start = BenchSeconds();
            {
                KRWin32File file;
                KRDeflate fileWriter;
                ok = ok && file.Open(plainPath.c_str(), KRFileModeWrite, 1 << 20) && fileWriter.Open(&file, nullptr) &&
                     fileWriter.Write(plain.data(), 0, int32_t(plain.size()), false) && fileWriter.Close() &&
                     file.Close(false);
            }
            const double deflateFile = BenchSeconds() - start;
            DeleteFileA(plainPath.c_str());
            std::vector<char> out(plain.size());
            start = BenchSeconds();
            KRInflate reader;
            ok = ok && memory &&
                 reader.Open(KROpenMemoryFile(memory->GetBuffer(), uint32_t(memory->GetSize())), nullptr, nullptr) ==
                     1;
            ok = ok && reader.Read(out.data(), 0, int32_t(out.size())) == int32_t(out.size()) && reader.Close();
            const double inflate = BenchSeconds() - start;
            delete memory;
            ok = ok && std::memcmp(out.data(), plain.data(), plain.size()) == 0;

            // The loader alone, into memory that is already there.
            start = BenchSeconds();
            ok = ok && DecodeOnly(path.c_str(), canvas.data());
            const double decode = BenchSeconds() - start;

            // What the load pays besides decoding: one fresh canvas of pixel memory for each layer
            // with pixels, written for the first time (under Wine each new page costs a fault).
            start = BenchSeconds();
            // Straight from the system: the pixel heap would hand back blocks it kept.
            for (int i = 0; i < kLayers - 1 && ok; i++) {
                void* fresh = VirtualAlloc(nullptr, size_t(kSide) * kSide * 4, MEM_COMMIT | MEM_RESERVE,
                                           PAGE_READWRITE);
                ok = fresh != nullptr;
                if (fresh) {
                    std::memset(fresh, 1, size_t(kSide) * kSide * 4);
                    VirtualFree(fresh, 0, MEM_RELEASE);
                }
            }
            const double touch = BenchSeconds() - start;

            const double n = double(plain.size());
            saveRate.Add(MBps(n, save));
            loadRate.Add(MBps(n, load));
            deflateRate.Add(MBps(n, deflate));
            inflateRate.Add(MBps(n, inflate));
            saveRatio.Add(deflate / save);
            deflateFileRate.Add(MBps(n, deflateFile));
            saveFileRatio.Add(deflateFile / save);
            loadRatio.Add(inflate / load);
            touchRatio.Add((inflate + touch) / load);
            decodeRate.Add(MBps(n, decode));
            decodeRatio.Add(inflate / decode);
            touchShare.Add(touch / load);
        }
    }
    DeleteFileA(path.c_str());
    theMainWindow = nullptr;
    if (!ok || saveRate.values.empty()) {
        std::printf("SAVE OR LOAD FAILED\n");
        std::fflush(stdout);
        return 1;
    }
    std::printf("document: %d x %d, %d layers; plain stream %.1f MB, file %zu bytes (%.1f%%)\n", kSide, kSide,
                kLayers, double(plain.size()) / (1024.0 * 1024.0), fileSize,
                100.0 * double(fileSize) / double(plain.size()));
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "ov2 save", saveRate.Best(), saveRate.Median());
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "KRDeflate alone", deflateRate.Best(),
                deflateRate.Median());
    // Shares of the save: smaller is better, so the rounds' range is shown rather than a "best".
    const auto printShare = [](const char* label, const BenchRounds& share) {
        std::printf("%s  median %.3f  (rounds %.3f to %.3f)\n", label, share.Median(),
                    *std::min_element(share.values.begin(), share.values.end()), share.Best());
    };
    printShare("composing the picture for its thumbnail / save", composeShare);
    printShare("handing the compressed bytes to the disk / save", writeShare);
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "ov2 load", loadRate.Best(), loadRate.Median());
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "KRInflate alone", inflateRate.Best(),
                inflateRate.Median());
    std::printf("save / container  best %.3f  median %.3f  (goal >= 0.90)\n", saveRatio.Best(), saveRatio.Median());
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "KRDeflate to file", deflateFileRate.Best(),
                deflateFileRate.Median());
    std::printf("save / container into a file  best %.3f  median %.3f\n", saveFileRatio.Best(),
                saveFileRatio.Median());
    std::printf("load / container  best %.3f  median %.3f  (goal >= 0.90); first round %.3f\n", loadRatio.Best(),
                loadRatio.Median(), loadRatio.values[0]);
    std::printf("%-16s best %8.1f MB/s  median %8.1f MB/s\n", "ov2 decode only", decodeRate.Best(),
                decodeRate.Median());
    std::printf("decode only / container  best %.3f  median %.3f\n", decodeRatio.Best(), decodeRatio.Median());
    std::printf("first touch of the layers' memory / load  best %.3f  median %.3f\n", touchShare.Best(),
                touchShare.Median());
    std::printf("load / (container + first touch of the layers' memory)  best %.3f  median %.3f\n",
                touchRatio.Best(), touchRatio.Median());
    std::printf("round trips verified\n");
    std::fflush(stdout);
    return 0;
}
