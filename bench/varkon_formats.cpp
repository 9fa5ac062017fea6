// Opening and saving BMP files through the file-format library's exports, as the program does: 20
// pictures of 4000 x 3000 (half 24-bit, half 8-bit indexed) are loaded and written back at their
// own depth, the settings taken from one batch dialog per depth (answered by a timer). Then one
// picture is saved as PNG and as JPEG; the share of the platform's encoder in those saves is
// measured apart by encoding the same picture in this process through the same bridge.
//
// Modes for bench/varkon_formats_convert.py, which alternates rounds with ImageMagick's convert:
//   --images FOLDER [COUNT]  writes the pictures (COUNT, 20) as name-24.bmp / name-8.bmp and ends;
//   --round FOLDER           one round over the folder's pictures: one "RESULT name depth load save"
//                            line per picture, then "EXTRA format save encoder" for PNG and JPEG.
// Without a mode: the pictures are made in a temporary folder and one round is printed.
#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "plugins/common/PluginInterface.h"
#include "tests/plugins/PluginSettingsTestSupport.h"
#include "tests/plugins/varkon/VarkonTestSupport.h"

#include "BenchClock.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
const char kSettingsKey[] = "Software\\haldo\\orvik2\\plugin\\varkon";

// A photograph-like picture: colour fields with noise; at 8 bits, 256 of its colours as a palette.
std::string MakeBmp(int index, int depth)
{
    const int stride = depth == 24 ? (kWidth * 3 + 3) & ~3 : (kWidth + 3) & ~3;
    const int paletteBytes = depth == 8 ? 1024 : 0;
    std::string s(size_t(54 + paletteBytes) + size_t(stride) * kHeight, '\0');
    s[0] = 'B';
    s[1] = 'M';
    PutU32(s, 2, uint32_t(s.size()));
    PutU32(s, 10, uint32_t(54 + paletteBytes));
    PutU32(s, 14, 40);
    PutU32(s, 18, kWidth);
    PutU32(s, 22, kHeight);
    PutU16(s, 26, 1);
    PutU16(s, 28, uint32_t(depth));
    for (int i = 0; i < 256 && depth == 8; i++) {
        s[54 + i * 4] = char((i * 37 + index) & 255);
        s[55 + i * 4] = char((i * 11) & 255);
        s[56 + i * 4] = char(255 - i);
    }
    uint64_t state = 0x9E3779B97F4A7C15ull * uint64_t(index + 1);
    for (int y = 0; y < kHeight; y++) {
        char* row = &s[size_t(54 + paletteBytes) + size_t(y) * stride];
        for (int x = 0; x < kWidth; x++) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const int noise = int(state & 31) - 16;
            const double u = double(x) / kWidth, v = double(y) / kHeight;
            const int base = int(128 + 100 * std::sin(5.0 * u + 3.0 * v + index));
            if (depth == 8) {
                row[x] = char((base + noise) & 255);
            } else {
                row[x * 3] = char(std::min(255, std::max(0, base + noise)));
                row[x * 3 + 1] = char(std::min(255, std::max(0, 255 - base + noise)));
                row[x * 3 + 2] = char(std::min(255, std::max(0, int(255 * u) + noise)));
            }
        }
    }
    return s;
}

void SetPixelFormat(const char* format, DWORD index)
{
    SetDwordSetting(std::string(kSettingsKey) + "\\" + format, "BitDepth", index);
}

const wchar_t* theDialogCaption = nullptr;

// Confirms the options dialog as shown once it is up.
void CALLBACK ConfirmDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND frame = theDialogCaption ? FindWindowW(nullptr, theDialogCaption) : nullptr;
    HWND inner = frame ? FindWindowExW(frame, nullptr, L"#32770", nullptr) : nullptr;
    if (!inner)
        return;
    KillTimer(nullptr, timer);
    PostMessageW(inner, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(inner, IDOK)));
}

// The batch settings of a format at a pixel-format index, asked once through its dialog.
void* Batch(VarkonLibrary& lib, const char* format, const wchar_t* caption, DWORD pixelFormat)
{
    SetPixelFormat(format, pixelFormat);
    theDialogCaption = caption;
    SetTimer(nullptr, 0, 20, ConfirmDialog);
    int32_t cancelled = 0;
    return lib.batchPrepare(format, nullptr, &cancelled);
}

bool Save(VarkonLibrary& lib, const char* format, void* batch, const std::string& path, int32_t width, int32_t height,
          const uint32_t* pixels)
{
    int32_t mode = 0, keep = 0, threshold = -1, cancelled = 0;
    void* handle = lib.saverPrepare(format, path.c_str(), &mode, &keep, &threshold, nullptr, &cancelled, batch);
    if (!handle)
        return false;
    bool ok = lib.saverSetInfo(format, handle, width, height, 1, 0, 0) &&
              lib.saverSetLayerPixel(format, handle, 0, pixels);
    return lib.saverDispose(format, handle, ok ? 1 : 0) && ok;
}

std::vector<uint32_t> Load(VarkonLibrary& lib, const std::string& path, int32_t* width, int32_t* height)
{
    void* handle = lib.loaderPrepare("bmp", path.c_str(), nullptr, nullptr, 0);
    std::vector<uint32_t> pixels;
    int32_t layers = 0;
    if (handle && lib.loaderGetInfo("bmp", handle, width, height, &layers, nullptr, nullptr, nullptr)) {
        pixels.resize(size_t(*width) * size_t(*height));
        if (!lib.loaderGetLayerPixel("bmp", handle, 0, pixels.data()))
            pixels.clear();
    }
    if (handle)
        lib.loaderDispose("bmp", handle);
    return pixels;
}

std::string Name(int index, int depth)
{
    char name[32];
    snprintf(name, sizeof(name), "picture%02d-%d.bmp", index, depth);
    return name;
}

double theEncoderSeconds = 0;
int (*thePlatformEncoder)(void*, void*, const void*, const void*) = nullptr;

int TimedEncoder(void* image, void* stream, const void* encoder, const void* parameters)
{
    const double start = BenchSeconds();
    const int status = thePlatformEncoder(image, stream, encoder, parameters);
    theEncoderSeconds += BenchSeconds() - start;
    return status;
}

// The platform's own encoding time for the picture in the format, through the same bridge.
double EncoderSeconds(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, int slot, int quality,
                      int bitDepth)
{
    KRBitmap bitmap(width, height);
    memcpy(bitmap.GetPixels(), pixels.data(), pixels.size() * 4);
    KRMemoryFile out;
    if (!out.Create(int32_t(pixels.size()), false))
        return 0;
    thePlatformEncoder = KRGdiplusEncodeImage;
    KRGdiplusEncodeImage = TimedEncoder;
    theEncoderSeconds = 0;
    KRGdiplusSaveBitmap(&bitmap, &out, slot, quality, bitDepth);
    KRGdiplusEncodeImage = thePlatformEncoder;
    return theEncoderSeconds;
}

int Round(VarkonLibrary& lib, const std::string& folder)
{
    const std::string out = folder + "\\out";
    CreateDirectoryA(out.c_str(), nullptr);
    void* full = Batch(lib, "bmp", L"ビットマップで保存", 10);
    void* indexed = Batch(lib, "bmp", L"ビットマップで保存", 3);
    if (!full || !indexed) {
        fprintf(stderr, "varkon_formats: the batch settings were not confirmed\n");
        return 1;
    }
    std::vector<uint32_t> first;
    int32_t firstWidth = 0, firstHeight = 0;
    for (int index = 0;; index++) {
        const int depth = index % 2 ? 8 : 24;
        const std::string name = Name(index, depth);
        const std::string path = folder + "\\" + name;
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
            break;
        int32_t width = 0, height = 0;
        const double start = BenchSeconds();
        std::vector<uint32_t> pixels = Load(lib, path, &width, &height);
        const double loaded = BenchSeconds();
        const bool saved = !pixels.empty() && Save(lib, "bmp", depth == 24 ? full : indexed, out + "\\" + name,
                                                   width, height, pixels.data());
        const double end = BenchSeconds();
        if (!saved) {
            fprintf(stderr, "varkon_formats: %s failed\n", name.c_str());
            return 1;
        }
        printf("RESULT %s %d %.4f %.4f\n", name.c_str(), depth, loaded - start, end - loaded);
        if (first.empty()) {
            first = std::move(pixels);
            firstWidth = width;
            firstHeight = height;
        }
    }
    lib.batchDispose("bmp", full);
    lib.batchDispose("bmp", indexed);
    if (first.empty())
        return 1;

    struct Extra {
        const char* format;
        const wchar_t* caption;
        DWORD pixelFormat;
        int slot;
        int quality;
        int bitDepth;
        const char* file;
    } extras[] = {{"png", L"PNGで保存", 2, kEncoderPng, -1, 24, "first.png"},
                  {"jpeg", L"JPEGで保存", 0, kEncoderJpeg, 80, 32, "first.jpg"}};
    for (const Extra& extra : extras) {
        void* batch = Batch(lib, extra.format, extra.caption, extra.pixelFormat);
        const double start = BenchSeconds();
        const bool saved = batch && Save(lib, extra.format, batch, out + "\\" + extra.file, firstWidth, firstHeight,
                                         first.data());
        const double seconds = BenchSeconds() - start;
        lib.batchDispose(extra.format, batch);
        const double encoder = EncoderSeconds(first, firstWidth, firstHeight, extra.slot, extra.quality, extra.bitDepth);
        if (saved)
            printf("EXTRA %s %.4f %.4f\n", extra.format, seconds, encoder);
    }
    fflush(stdout);
    return 0;
}

bool MakeImages(const std::string& folder, int count)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    for (int index = 0; index < count; index++) {
        const int depth = index % 2 ? 8 : 24;
        std::ofstream file(folder + "\\" + Name(index, depth), std::ios::binary | std::ios::trunc);
        file << MakeBmp(index, depth);
        if (!file)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--images")
        return argc > 2 && MakeImages(argv[2], argc > 3 ? atoi(argv[3]) : 20) ? 0 : 1;
    VarkonLibrary lib;
    if (!lib.handle || !lib.loaderPrepare || !lib.batchPrepare || !lib.saverDispose) {
        fprintf(stderr, "varkon_formats: the library does not load\n");
        return 1;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok && KRLoadImageEncoders())
        theGdiplusStarted = true;
    if (mode == "--round" && argc > 2)
        return Round(lib, argv[2]);

    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    const std::string folder = std::string(base) + "orvik2-varkon-bench";
    if (!MakeImages(folder, argc > 1 ? atoi(argv[1]) : 4))
        return 1;
    return Round(lib, folder);
}
