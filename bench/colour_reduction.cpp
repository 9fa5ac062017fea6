// Colour reduction and BMP writing throughput. Two 4000 x 3000 pictures, a noisy photograph-like one
// and a synthetic one (flat shapes over gradients), are reduced to 256 and 16 colours with dither 0
// (none) and 3 (error diffusion), by the plug-ins' reduction and by the plain reference that follows
// the rules step by step, interleaved in each round; the results must be equal. Each case prints
// the seconds of its best and median round, the speed-up over the reference and the PSNR of the
// result. Then 16-megapixel pictures are written as BMP at 24 bits, 16 bits with error diffusion
// and 8 bits (indexed), into memory and to a file, in MB/s of file written.
//
// Modes for bench/colour_reduction_pngquant.py, which alternates rounds with pngquant:
//   --images FOLDER  writes the two pictures as 24-bit BMP files and ends;
//   --round          runs one round and prints one "RESULT picture colours dither ours reference equal psnr" line
//                    per case;
//   --bmp            measures the BMP writing only.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "plugins/common/BmpWriter.h"
#include "plugins/common/KRReducedPalette.h"
#include "tests/plugins/common/ColourReductionReference.h"

#include "BenchClock.h"

namespace {

// Draws repeatable test pictures, times two colour reductions on identical input and checks that
// they agree, then measures how fast bitmaps are written as BMP. Every reduction mode starts from
// MakePictures, which holds each picture in two forms, so that RunCase can hand one to the library
// and the other to the reference. OneRound prints what RunCase returns as it comes, while Rounds
// gathers it over several rounds before printing. BmpWriting draws its own picture and needs none
// of the others. The functions share only constants, so the modes can run in any order.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRounds = 3;

// Holds the same pixels twice: image feeds the reference and the PSNR, bitmap feeds the library.
// Change one and the other must follow, or the results can no longer be equal.
struct Picture {
    const char* name;
    reference::Image image;
    std::unique_ptr<KRBitmap> bitmap;
};

int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Smooth colour fields with strong per-channel noise, as a high-ISO photograph.
reference::Image Noisy()
{
    reference::Image img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.resize(size_t(kWidth) * kHeight);
    // The fixed seed makes each run draw the same picture, so files written with --images match
    // what a separate --round process measures.
    uint64_t state = 12345;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const double u = double(x) / kWidth, v = double(y) / kHeight;
            const int r = int(128 + 100 * std::sin(6.0 * u + 2.0 * v));
            const int g = int(120 + 90 * std::cos(5.0 * v - 3.0 * u));
            const int b = int(110 + 80 * std::sin(4.0 * (u + v)));
            const uint32_t n = BenchNext(state);
            // One draw supplies three independent 6-bit fields, each shifted to -32..31. Red can
            // then reach 128 + 100 + 31 = 259 and green 120 - 90 - 32 = -2, so the sums are
            // clamped before packing; otherwise they would spill into the neighbouring channels.
            const int nr = int(n & 63) - 32, ng = int((n >> 6) & 63) - 32, nb = int((n >> 12) & 63) - 32;
            img.pixels[size_t(y) * kWidth + x] =
                0xFF000000u | uint32_t(Clamp(r + nr)) << 16 | uint32_t(Clamp(g + ng)) << 8 | uint32_t(Clamp(b + nb));
        }
    }
    return img;
}

// Flat bands and discs of a few dozen colours over a diagonal gradient, as a drawing or chart.
reference::Image Synthetic()
{
    reference::Image img;
    img.width = kWidth;
    img.height = kHeight;
    img.pixels.resize(size_t(kWidth) * kHeight);
    uint64_t state = 777;
    std::vector<uint32_t> flat(40);
    for (uint32_t& c : flat)
        c = 0xFF000000u | (BenchNext(state) & 0xFFFFFFu);
    struct Disc {
        int x, y, r;
        uint32_t c;
    };
    std::vector<Disc> discs(60);
    for (Disc& d : discs) {
        d.x = int(BenchNext(state) % kWidth);
        d.y = int(BenchNext(state) % kHeight);
        // Radii run from 40 to 339, so a disc centred near an edge reaches outside the picture;
        // the drawing loops cut it off there.
        d.r = 40 + int(BenchNext(state) % 300);
        d.c = flat[BenchNext(state) % flat.size()];
    }
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            uint32_t c;
            if (y < kHeight / 3) {
                // Cells are 250 x 200 pixels, and each row of cells starts three colours further
                // on. For x = 600, y = 450 the index is 2 + 2 * 3 = 8. The largest is 15 + 4 * 3 =
                // 27, within the 40 colours.
                c = flat[size_t(x / 250 + (y / 200) * 3) % flat.size()];
            } else {
                // Here y starts at 1000, so t runs from 36 to 254 and both t and 255 - t fit a
                // byte. Blue climbs one step every 7 columns and wraps after 1792, which puts hard
                // vertical edges into the gradient.
                const int t = (x + y) * 255 / (kWidth + kHeight);
                c = 0xFF000000u | uint32_t(t) << 16 | uint32_t(255 - t) << 8 | uint32_t((x / 7) & 0xFF);
            }
            img.pixels[size_t(y) * kWidth + x] = c;
        }
    }
    // Discs go on after the background and in list order, so a later one covers an earlier one
    // where they overlap.
    for (const Disc& d : discs)
        for (int y = std::max(d.y - d.r, 0); y < std::min(d.y + d.r, kHeight); y++)
            for (int x = std::max(d.x - d.r, 0); x < std::min(d.x + d.r, kWidth); x++)
                if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r)
                    img.pixels[size_t(y) * kWidth + x] = d.c;
    return img;
}

std::unique_ptr<KRBitmap> ToBitmap(const reference::Image& img)
{
    auto bitmap = std::make_unique<KRBitmap>(img.width, img.height);
    // A single block copy works only while the bitmap's rows lie width * 4 bytes apart, in the
    // same order as the image's. A bitmap without pixels is returned as it is.
    if (bitmap->HasPixels())
        std::memcpy(bitmap->GetPixels(), img.pixels.data(), img.pixels.size() * 4);
    return bitmap;
}

// Looks each index up in the palette and compares it with the source pixel. The stride is separate
// from the width because index rows may be padded.
double Psnr(const reference::Image& img, const std::vector<uint32_t>& palette, const uint8_t* indices, int stride)
{
    double sum = 0;
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            const uint32_t a = img.pixels[size_t(y) * img.width + x], b = palette[indices[size_t(y) * stride + x]];
            // Shifts 0, 8 and 16 visit the three colour channels; alpha is left out, which is why
            // the mean divides by 3 per pixel.
            for (int s = 0; s < 24; s += 8) {
                const double d = double((a >> s) & 0xFF) - double((b >> s) & 0xFF);
                sum += d * d;
            }
        }
    const double mse = sum / (double(img.width) * img.height * 3);
    // An exact match would divide by zero, so it is reported as 99 dB. Otherwise a mean squared
    // error of 65.025 gives 65025 / 65.025 = 1000, that is 30 dB.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The defaults are also what a failed reduction reports: not equal, PSNR 0.
struct CaseResult {
    double ours = 0, plain = 0, psnr = 0;
    bool equal = false;
};

CaseResult RunCase(const Picture& p, int colours, int dither)
{
    CaseResult r;
    double t0 = BenchSeconds();
    // The colour count is passed negated here and to BuildPalette below; both calls must keep the
    // same sign and dither for the comparison to mean anything.
    std::unique_ptr<KRBitmap> fast(KRReduceColors(p.bitmap.get(), 0, -colours, dither, 0));
    r.ours = BenchSeconds() - t0;
    BenchKeep(fast.get());
    t0 = BenchSeconds();
    reference::Palette palette;
    reference::Indexed plain;
    // The reference needs two steps for what the library does in one call, so its time spans both.
    // Remap runs only if the palette could be built.
    const bool built =
        reference::BuildPalette(palette, p.image, -colours) && reference::Remap(palette, p.image, dither, &plain);
    r.plain = BenchSeconds() - t0;
    if (!fast || !built)
        return r;
    const uint32_t* pal = fast->ReadPalette();
    std::vector<uint32_t> fastPalette(pal, pal + fast->GetPaletteCount());
    // Comparing vectors also compares their lengths, so a differing number of palette entries
    // counts as unequal.
    r.equal = fastPalette == plain.palette;
    // Rows are compared one by one because the reference packs its indices at the picture's width
    // while the bitmap has its own stride. The loop ends at the first row that differs.
    for (int y = 0; y < p.image.height && r.equal; y++)
        r.equal = std::memcmp(fast->ReadIndexRow(y), plain.indices.data() + size_t(y) * p.image.width,
                              size_t(p.image.width)) == 0;
    r.psnr = Psnr(p.image, fastPalette, fast->ReadIndexRow(0), fast->GetIndexStride());
    return r;
}

const int kColours[2] = {256, 16};
const int kDithers[2] = {0, 3};

std::vector<Picture> MakePictures()
{
    std::vector<Picture> pictures;
    pictures.push_back({"noisy", Noisy(), nullptr});
    pictures.push_back({"synthetic", Synthetic(), nullptr});
    // The bitmaps are made in a second pass, from images already in their final place in the
    // vector.
    for (Picture& p : pictures)
        p.bitmap = ToBitmap(p.image);
    return pictures;
}

int WriteImages(const char* folder)
{
    for (const Picture& p : MakePictures()) {
        const std::string path = std::string(folder) + "/" + p.name + ".bmp";
        if (!SaveBmpFile(p.bitmap.get(), path.c_str(), KRBmpRequest(24))) {
            std::printf("colour_reduction: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

int OneRound()
{
    const std::vector<Picture> pictures = MakePictures();
    for (const Picture& p : pictures)
        for (int colours : kColours)
            for (int dither : kDithers) {
                const CaseResult r = RunCase(p, colours, dither);
                std::printf("RESULT %s %d %d %.4f %.4f %d %.3f\n", p.name, colours, dither, r.ours, r.plain,
                            r.equal ? 1 : 0, r.psnr);
                // Flushed per case, so a script reading through a pipe gets each line as soon as
                // it is measured.
                std::fflush(stdout);
            }
    return 0;
}

int Rounds()
{
    const std::vector<Picture> pictures = MakePictures();
    // Indexed by picture, colour count and dither, so the dimensions must grow with MakePictures,
    // kColours and kDithers.
    struct Figures {
        BenchRounds ours, speedUp;
        double psnr = 0;
        bool equal = true;
    } figures[2][2][2];
    // Rounds form the outer loop, which spreads the samples of one case over the whole run; a slow
    // spell of the machine then does not fall on one case alone.
    for (int round = 0; round < kRounds; round++)
        for (size_t pi = 0; pi < pictures.size(); pi++)
            for (int ci = 0; ci < 2; ci++)
                for (int di = 0; di < 2; di++) {
                    const CaseResult r = RunCase(pictures[pi], kColours[ci], kDithers[di]);
                    Figures& f = figures[pi][ci][di];
                    f.ours.Add(-r.ours); // best = largest, so store the negative time
                    // Both times come from the same RunCase call, so the ratio compares
                    // neighbouring measurements. The best ratio may stem from another round than
                    // the best time.
                    f.speedUp.Add(r.plain / r.ours);
                    f.psnr = r.psnr;
                    // One unequal round marks the case for good.
                    f.equal = f.equal && r.equal;
                }
    std::printf("colour reduction, 4000 x 3000, %d rounds (ours interleaved with the plain reference):\n", kRounds);
    for (size_t pi = 0; pi < pictures.size(); pi++)
        for (int ci = 0; ci < 2; ci++)
            for (int di = 0; di < 2; di++) {
                const Figures& f = figures[pi][ci][di];
                // The signs are turned back here: times of 0.50, 0.40 and 0.45 s are stored
                // negative, the largest is -0.40, and 0.400 is printed.
                std::printf("  %-9s %3d colours dither %d: best %.3f s, median %.3f s, speed-up over the reference "
                            "best %.1fx median %.1fx, PSNR %.2f dB, %s\n",
                            pictures[pi].name, kColours[ci], kDithers[di], -f.ours.Best(), -f.ours.Median(),
                            f.speedUp.Best(), f.speedUp.Median(), f.psnr, f.equal ? "equal" : "DIFFERENT");
            }
    return 0;
}

int BmpWriting()
{
    constexpr int side = 4096;
    reference::Image img;
    img.width = img.height = side;
    img.pixels.resize(size_t(side) * side);
    uint64_t state = 99;
    for (size_t i = 0; i < img.pixels.size(); i++) {
        const int x = int(i % side), y = int(i / side);
        // Each channel wraps at 256: x = 300, y = 5 gives green 5, blue (300 ^ 5) & 255 = 41 and
        // red 44 plus noise of 0 to 15.
        img.pixels[i] = 0xFF000000u | uint32_t((x + (BenchNext(state) & 15)) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 |
                        uint32_t((x ^ y) & 0xFF);
    }
    auto bitmap = ToBitmap(img);
    // Converted once, ahead of the timing, so the 8-bit case measures writing and not the
    // reduction.
    std::unique_ptr<KRBitmap> indexed(ConvertToIndexedBitmap(bitmap.get(), -1, 8, 0));
    if (!indexed) {
        std::printf("colour_reduction: no indexed picture\n");
        return 1;
    }
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends its result with a backslash, so the name is appended directly.
    const std::string path = std::string(folder) + "orvik2-bench-colour.bmp";
    // The bitmap pointers are borrowed; bitmap and indexed own them and must outlive the loop.
    struct Case {
        const char* name;
        KRBitmap* bitmap;
        uint32_t request;
    } cases[] = {{"24 bits", bitmap.get(), KRBmpRequest(24)},
                 {"16 bits", bitmap.get(), KRBmpRequest(16, 7, 0)},
                 {"16 bits diffused", bitmap.get(), KRBmpRequest(16, 7, 3)},
                 {"8 bits", indexed.get(), KRBmpRequest(8)}};
    std::printf("BMP writing, %d x %d, best of %d:\n", side, side, kRounds);
    for (const Case& c : cases) {
        double memoryBest = 0, fileBest = 0;
        double bytes = 0;
        // The memory file is written once before the rounds, so that its pages are in place.
        std::unique_ptr<KRMemoryFile> file(KRCreateMemoryFile(64 << 20));
        // The largest case, 24 bits, takes 4096 * 4096 * 3 = 50,331,648 bytes plus headers, which
        // fits the 64 << 20 = 67,108,864 given to the memory file.
        if (!file || !WriteBmp(c.bitmap, file.get(), c.request))
            return 1;
        for (int round = 0; round < kRounds; round++) {
            // Rewinding makes each round overwrite the same bytes. Without it the file would grow,
            // and Tell() below would count several pictures as one.
            file->Seek(0, 0);
            double t0 = BenchSeconds();
            const bool ok = WriteBmp(c.bitmap, file.get(), c.request);
            const double memory = BenchSeconds() - t0;
            // Read between the two timed stretches. The disk rate uses this size too, as both
            // writes take the same bitmap and request.
            bytes = double(file->Tell());
            t0 = BenchSeconds();
            const bool saved = SaveBmpFile(c.bitmap, path.c_str(), c.request);
            const double disk = BenchSeconds() - t0;
            // Checked after both timings, so no message is printed inside a measured stretch.
            if (!ok || !saved) {
                std::printf("colour_reduction: writing %s failed\n", c.name);
                return 1;
            }
            // MB means a million bytes here: 50,000,000 bytes in 0.02 s count as 2500 MB/s.
            memoryBest = std::max(memoryBest, bytes / memory / 1e6);
            fileBest = std::max(fileBest, bytes / disk / 1e6);
        }
        std::printf("  %-16s %6.1f MB: %7.1f MB/s into memory, %7.1f MB/s to a file\n", c.name, bytes / 1e6, memoryBest,
                    fileBest);
    }
    // All cases and rounds write to this one path, so a single deletion at the end is enough.
    DeleteFileA(path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Requires the folder argument as well; --images alone matches no mode and falls through to
    // the full run, as does any unknown argument.
    if (argc >= 3 && std::strcmp(argv[1], "--images") == 0)
        return WriteImages(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--round") == 0)
        return OneRound();
    if (argc >= 2 && std::strcmp(argv[1], "--bmp") == 0)
        return BmpWriting();
    const int result = Rounds();
    // A nonzero result from the reduction becomes the exit code and skips the BMP part.
    return result ? result : BmpWriting();
}
