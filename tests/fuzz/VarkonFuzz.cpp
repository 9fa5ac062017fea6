// Feeds mutated BMP, PNG, GIF and JPEG files to the file-format library's two loader entries, from
// memory and from a file, and reads back whatever they accept. Any crash ends the program; an input
// that takes longer than the watchdog allows is written beside the program and fails the run.
//   plugins_varkon_fuzz [inputs per format (100000)] [seed (1)] [only this selector]

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../plugins/varkon/VarkonTestSupport.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"

namespace {

// The limit covers both loads of one input, from memory and from the file, and is compared with a
// clock that the watchdog reads about once a second, so a hang is reported roughly 20 to 21
// seconds after the input started.
constexpr DWORD kWatchdogMs = 20000;

// Shared with the watchdog thread, which reads these three without a lock; main stores the number
// and start time before it raises the running flag.
std::atomic<int64_t> theInputNumber{0};
std::atomic<DWORD> theInputStart{0};
std::atomic<bool> theInputRunning{false};
// Main replaces this string while the running flag is down, because the watchdog and the crash
// filter write it out as it stands. It must not change while a load is in progress.
std::string theCurrentInput;
// Set once in main, before the watchdog thread and the crash filter that use it are installed.
std::string theReproPath;

// An xorshift generator: the same starting state gives the same inputs again. The state must not
// be zero, since shifts and exclusive-ors of zero give zero for ever.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    // The result lies in 0 to n - 1; n = 0 gives 0 without a division by zero and without
    // advancing the state.
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Values that make size arithmetic and bounds checks trip.
const uint32_t kInteresting[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 8192, 8193, 60000,
                                 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};

// Applies one to six random edits to a copy of the seed. Later edits work on the result of earlier
// ones, and the loop stops early once the string is empty, so an empty seed comes back empty.
std::string Mutate(const std::string& seed, Random& random)
{
    std::string s = seed;
    const uint32_t steps = 1 + random.Below(6);
    for (uint32_t i = 0; i < steps && !s.empty(); i++) {
        const size_t at = random.Below(uint32_t(s.size()));
        switch (random.Below(6)) {
        case 0:
            s[at] = char(uint8_t(s[at]) ^ uint8_t(1u << random.Below(8)));
            break;
        case 1:
            s[at] = char(kInteresting[random.Below(16)] & 0xFF);
            break;
        case 2: { // a little- or big-endian 16- or 32-bit value: the header fields
            const uint32_t v = kInteresting[random.Below(16)];
            const int bytes = random.Below(2) ? 4 : 2;
            const bool big = random.Below(2) != 0;
            // Bytes past the end of the string are dropped. As two bytes, 8193 (0x2001) is written
            // 20 01 in big-endian order and 01 20 in little-endian order; a larger value keeps its
            // low 16 bits.
            for (int k = 0; k < bytes && at + size_t(k) < s.size(); k++)
                s[at + size_t(k)] = char(v >> (8 * (big ? bytes - 1 - k : k)) & 0xFF);
            break;
        }
        case 3:
            // Cuts the file short at the chosen position; position 0 leaves nothing and ends the
            // loop.
            s.resize(at);
            break;
        case 4: { // a copy of a piece somewhere else
            const size_t length = random.Below(32);
            const size_t from = random.Below(uint32_t(s.size()));
            // substr stops at the end of the string and returns its own copy, so inserting into
            // the same string is well defined. The input grows by at most 31 bytes here.
            s.insert(at, s.substr(from, length));
            break;
        }
        default:
            s.erase(at, random.Below(16));
            break;
        }
    }
    return s;
}

// Runs for the life of the process on its own thread, since a loader that hangs would never give
// control back to main. It ends the whole process with exit code 2.
DWORD WINAPI Watchdog(LPVOID)
{
    for (;;) {
        Sleep(1000);
        const DWORD start = theInputStart.load();
        const DWORD now = GetTickCount();
        // The unsigned subtraction survives the wrap of the tick count: a start of 0xFFFFFF00 and
        // a now of 0x100 give 512 ms. The signed comparison keeps a start later than now from
        // looking like a huge delay.
        if (theInputRunning.load() && int32_t(now - start) > int32_t(kWatchdogMs)) {
            WriteBytes(theReproPath, theCurrentInput);
            fprintf(stderr, "input %lld took over %lu ms; written to %s\n", (long long)theInputNumber.load(),
                    kWatchdogMs, theReproPath.c_str());
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 2);
        }
    }
}

// A crash writes the input that caused it beside the program before the process ends.
LONG WINAPI WriteCrashingInput(EXCEPTION_POINTERS* info)
{
    // Drops the five characters of ".hang" and adds ".crash", so the suffix set in main must keep
    // that length: "fuzz.exe.hang" becomes "fuzz.exe.crash".
    const std::string path = theReproPath.substr(0, theReproPath.size() - 5) + ".crash";
    WriteBytes(path, theCurrentInput);
    fprintf(stderr, "input %lld crashed (code %08lx); written to %s\n", (long long)theInputNumber.load(),
            info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0ul, path.c_str());
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The loaded picture is read back in full when it reports sides it may hold.
int Exercise(VarkonLibrary& lib, const char* selector, void* handle)
{
    // A null handle means the loader refused the input, which is a normal outcome and counts as 0.
    if (!handle)
        return 0;
    int32_t width = 0, height = 0, layers = 0;
    // The limit of 8192 on both sides keeps a forged header from demanding a huge buffer; the
    // largest one is 8192 * 8192 * 4 bytes, or 256 MiB.
    if (lib.loaderGetInfo(selector, handle, &width, &height, &layers, nullptr, nullptr, nullptr) && width > 0 &&
        height > 0 && width <= 8192 && height <= 8192) {
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        lib.loaderGetLayerPixel(selector, handle, 0, pixels.data());
    }
    // A handle is released even when its information could not be read, and it still counts as
    // accepted.
    lib.loaderDispose(selector, handle);
    return 1;
}

// Encodes the bitmap into a memory file and copies the bytes out before that file is destroyed. A
// failure gives an empty string, which main reports as a missing seed.
std::string Encoded(int slot, KRBitmap* bitmap, int quality = -1)
{
    std::unique_ptr<KRMemoryFile> out(new KRMemoryFile());
    if (!out->Create(4096, false) || !KRGdiplusSaveBitmap(bitmap, out.get(), slot, quality))
        return std::string();
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), size_t(out->GetSize()));
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t perFormat = argc > 1 ? atoll(argv[1]) : 100000;
    const uint64_t seed = argc > 2 ? strtoull(argv[2], nullptr, 10) : 1;
    VarkonLibrary lib;
    if (!lib.handle || !lib.loaderPrepare || !lib.loaderPrepareMemory) {
        fprintf(stderr, "cannot load %s\n", lib.path.c_str());
        return 1;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok || !KRLoadImageEncoders()) {
        fprintf(stderr, "the imaging platform does not start\n");
        return 1;
    }
    theGdiplusStarted = true;

    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    // The process id in the name keeps runs at the same time from overwriting each other's file.
    const std::string file = std::string(folder) + "varkon_fuzz_" + std::to_string(GetCurrentProcessId()) + ".img";
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    theReproPath = std::string(module) + ".hang";

    // The seeds: small pictures of every kind, with alpha where the format keeps it.
    VarkonImage picture;
    // Seven 24-bit pixels take 21 bytes, and BMP pads rows to a multiple of four, so this width
    // brings row padding into play.
    picture.width = 7;
    picture.height = 5;
    for (int i = 0; i < 35; i++)
        picture.pixels.push_back(0xFF000000u | uint32_t(i * 7) << 16 | uint32_t(255 - i * 5) << 8 | uint32_t(i));
    KRBitmap bitmap(picture.width, picture.height);
    // Pixels 0, 3, 6 and so on get alpha 0x80, while the others stay opaque.
    for (int i = 0; i < 35; i++)
        bitmap.GetPixels()[i] = picture.pixels[size_t(i)] & (i % 3 ? 0xFFFFFFFFu : 0x80FFFFFFu);
    std::string bmp8 = BmpHeader(4, 3, 8, BI_RGB);
    // The palette of 256 entries of four bytes goes right after the 54 header bytes, which moves
    // the pixels to offset 1078. PutU32 stores that offset at byte 10.
    bmp8.insert(54, std::string(1024, '\x40'));
    PutU32(bmp8, 10, 54 + 1024);
    // Four 8-bit pixels fill a row without padding, so three rows take 12 bytes. The total, 1090,
    // is written at byte 2 last, once the string is complete.
    bmp8 += std::string(12, '\x01');
    PutU32(bmp8, 2, uint32_t(bmp8.size()));
    // The length is passed explicitly because the data holds zero bytes, at which a plain C string
    // would end.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43);
    struct Format {
        const char* selector;
        std::vector<std::string> seeds;
    } formats[] = {
        {"bmp", {Bmp24(picture), bmp8}},
        {"png", {Encoded(kEncoderPng, &bitmap)}},
        {"gif", {gif}},
        {"jpeg", {Encoded(kEncoderJpeg, &bitmap, 90)}},
    };

    // Started after theReproPath is set, because the thread reads that string without a lock.
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    SetUnhandledExceptionFilter(WriteCrashingInput);
    const std::string only = argc > 3 ? argv[3] : "";
    int status = 0;
    for (Format& format : formats) {
        if (!only.empty() && only != format.selector)
            continue;
        int64_t accepted = 0;
        // The generator starts afresh for each format, from the seed and the selector's first
        // letter. A run limited to one selector therefore repeats the inputs that format gets in a
        // full run, provided the first letters stay distinct.
        Random random{seed * 0x9E3779B97F4A7C15ull + uint64_t(format.selector[0])};
        // An empty seed makes the exit code 1 but does not stop the run; the loaders are then
        // given empty input whenever that seed is picked.
        for (const std::string& s : format.seeds) {
            if (s.empty()) {
                fprintf(stderr, "%s: no seed\n", format.selector);
                status = 1;
            }
        }
        for (int64_t n = 0; n < perFormat; n++) {
            const std::string& from = format.seeds[random.Below(uint32_t(format.seeds.size()))];
            // Inputs 0, 64, 128 and so on are untouched seeds, so a loader that works adds to the
            // accepted count even if it refuses all the mutated ones.
            theCurrentInput = n % 64 == 0 ? from : Mutate(from, random);
            theInputNumber = n;
            // The start time is stored before the flag goes up; the other way round, the watchdog
            // could measure a new input from the start of the previous one.
            theInputStart = GetTickCount();
            theInputRunning = true;
            const std::string& bytes = theCurrentInput;
            // Both loads of the same bytes add to the count, so it can reach twice the number of
            // inputs.
            accepted += Exercise(lib, format.selector,
                                 lib.loaderPrepareMemory(format.selector, bytes.data(), int32_t(bytes.size()),
                                                         nullptr, nullptr, 0));
            WriteBytes(file, bytes);
            accepted += Exercise(lib, format.selector, lib.loaderPrepare(format.selector, file.c_str(), nullptr,
                                                                         nullptr, 0));
            theInputRunning = false;
        }
        printf("%s: %lld inputs, %lld loads accepted\n", format.selector, (long long)perFormat, (long long)accepted);
        fflush(stdout);
    }
    DeleteFileA(file.c_str());
    return status;
}
