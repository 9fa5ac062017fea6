// "gray" (lightness average), "mono" and "nega" over a 4000 x 3000 16-bit layer through the image
// library's exports, as the program calls them: Mpixel/s, best of the rounds.
//   [LIBRARY]              5 rounds, figures
//   --round [LIBRARY]      one round: "RESULT process seconds" per process
//   --raw PATH [LIBRARY]   writes the layer as raw little-endian 16-bit R, G, B, A rows

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "foundation/imaging/KRPixel64.h"
#include "plugins/common/PluginInterface.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

// The caller names the function type, and nothing checks it against the export, so each type must
// match the signature the library really has. The cast goes through void* because compilers may
// warn about a direct cast between unrelated function pointer types.
template <class Function>
Function Find(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The entry points are used in the order prepare, phase, execute, dispose. The handle that prepare
// returns ties the other three calls to the same run.
struct Library {
    ImagePluginPrepare2Function prepare;
    ImagePluginPhase2Function phase;
    ImagePluginExecute4Function execute;
    ImagePluginDisposeFunction dispose;
};

// One run over the whole layer under target 1 (every layer), as stored before the rounds.
double RunOnce(const Library& lib, const char* selector, std::vector<KRPixel64>& dst, const std::vector<KRPixel64>& src)
{
    int32_t cancelled = 0;
    void* handle = lib.prepare(selector, kWidth, kHeight, 1, 0, -1, 0, 0, 1, nullptr, &cancelled, nullptr);
    // Zero stands for "no measurement": the five-round mode drops it, while --round prints it as
    // 0.000000.
    if (handle == nullptr)
        return 0.0;
    int32_t width = kWidth;
    int32_t height = kHeight;
    int32_t inspect = 0;
    int32_t bounds[4] = {0, 0, kWidth, kHeight};
    int32_t out[4] = {};
    // These are handed to execute by address, so they are set afresh here and every run starts
    // from the same layer state.
    int32_t action = 0, visible = 1, blend = 0, opacity = 100, mask = 0;
    char name[kPluginLayerNameSize] = "layer";
    // The clock covers phase and execute only; prepare, the barrier and dispose stay outside it.
    double t0 = BenchSeconds();
    lib.phase(selector, handle, 0, &width, &height, src.data(), nullptr, nullptr, &inspect);
    lib.execute(selector, handle, 0, 0, -1, 0, dst.data(), out, src.data(), bounds, 0, &action, &visible, &blend,
                &opacity, &mask, name);
    double t1 = BenchSeconds();
    BenchKeep(dst.data());
    lib.dispose(selector, handle);
    return t1 - t0;
}

} // namespace

int main(int argc, char** argv)
{
    bool oneRound = argc > 1 && std::strcmp(argv[1], "--round") == 0;
    const char* rawPath = argc > 2 && std::strcmp(argv[1], "--raw") == 0 ? argv[2] : nullptr;
    // The library's position depends on the mode: "--round x.dll" has it at index 2, "--raw
    // out.bin x.dll" at 3, and "x.dll" alone at 1.
    int libraryArgument = oneRound ? 2 : rawPath != nullptr ? 3 : 1;
    std::string path = argc > libraryArgument ? argv[libraryArgument] : "plugin\\tessel.dll";
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        std::printf("tessel_pixels: cannot load %s\n", path.c_str());
        return 1;
    }
    Library lib{Find<ImagePluginPrepare2Function>(module, "ImagePluginPrepare2"),
                Find<ImagePluginPhase2Function>(module, "ImagePluginPhase2"),
                Find<ImagePluginExecute4Function>(module, "ImagePluginExecute4"),
                Find<ImagePluginDisposeFunction>(module, "ImagePluginDispose")};
    // The processes read their target from the settings: every layer.
    for (const char* selector : {"gray", "mono", "nega"}) {
        std::string key = std::string("Software\\haldo\\orvik2\\plugin\\tessel\\") + selector;
        HKEY h = nullptr;
        // The call opens the key or creates it if absent. If it fails, the process runs with
        // whatever settings are already there. The values stay in the user's registry after the
        // run.
        if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr) ==
            ERROR_SUCCESS) {
            DWORD one = 1;
            RegSetValueExA(h, "TargetType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof(one));
            // A CalcMode stored earlier would otherwise carry over into the figures. The result is
            // ignored because the value may simply not exist.
            RegDeleteValueA(h, "CalcMode");
            RegCloseKey(h);
        }
    }
    std::vector<KRPixel64> src(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 random(5);
    // The fixed seed and the left-to-right order of a braced list give the same picture on every
    // run. The modulus keeps each colour within 0 to 0xFF00.
    for (KRPixel64& p : src)
        p = KRPixel64{static_cast<uint16_t>(random() % 0xFF01), static_cast<uint16_t>(random() % 0xFF01),
                      static_cast<uint16_t>(random() % 0xFF01), kKRPixel64Full};
    if (rawPath != nullptr) {
        FILE* file = std::fopen(rawPath, "wb");
        if (file == nullptr || std::fwrite(src.data(), sizeof(KRPixel64), src.size(), file) != src.size()) {
            std::printf("tessel_pixels: cannot write %s\n", rawPath);
            return 1;
        }
        // Buffered data may only reach the disk on closing, so a failed close counts as a failed
        // write.
        return std::fclose(file) == 0 ? 0 : 1;
    }
    // One buffer serves all runs, which keeps its allocation out of the timings.
    std::vector<KRPixel64> dst(src.size());
    if (oneRound) {
        for (const char* selector : {"gray", "mono", "nega"})
            std::printf("RESULT %s %.6f\n", selector, RunOnce(lib, selector, dst, src));
        return 0;
    }
    for (const char* selector : {"gray", "mono", "nega"}) {
        BenchRounds rounds;
        for (int round = 0; round < 5; ++round) {
            double seconds = RunOnce(lib, selector, dst, src);
            // A round of 0.01 s gives 12,000,000 / 0.01 / 1e6 = 1200 Mpixel/s.
            if (seconds > 0.0)
                rounds.Add(double(kWidth) * kHeight / seconds / 1e6);
        }
        std::printf("%s: best %.1f Mpixel/s, median %.1f Mpixel/s\n", selector, rounds.Best(), rounds.Median());
    }
    return 0;
}
