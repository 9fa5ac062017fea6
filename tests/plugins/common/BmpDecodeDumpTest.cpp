// Writes every BMP layout of the writer into a folder with the colours each file stores, for an
// independent reader to decode and compare (tests/plugins/common/decode_bmp.py, run by CTest after
// this module).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/BmpWriter.h"

#include "Bmp16Reference.h"
#include "ReductionTestSupport.h"

namespace {

// A picture with smooth runs, noise and, by the alpha kind, opaque (0), transparent or opaque
// pixels (1), or every alpha (2).
reference::Image Picture(int alphaKind)
{
    // The seed is fixed for each alpha kind. At width 37 the rows of the 4, 8, 16 and 24-bit files
    // need padding; 24 bits take 111 bytes, stored as 112.
    TestRandom random(uint64_t(40 + alphaKind));
    const int width = 37, height = 23;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t c = x < width / 2 ? uint32_t(x * 255 / width) << 16 | uint32_t(y * 255 / height) << 8 | 0x40u
                                       : random.Next() & 0xFFFFFFu;
            const uint32_t a = alphaKind == 0   ? 255
                               : alphaKind == 1 ? (random.Below(3) ? 255 : 0)
                                                : random.Next() & 0xFF;
            pixels.push_back(a << 24 | c);
        }
    }
    return MakeImage(width, height, pixels);
}

// Builds a JSON array in memory. The text starts with the opening bracket and Add appends one
// object per file; the closing bracket is left to the caller, once the last file is added.
struct Manifest {
    std::string text = "[\n";
    bool first = true;

    // bits: widths of the stored red, green and blue values; pixels: those values (and alpha when
    // withAlpha), rows from the top.
    void Add(const std::string& name, const char* decoder, const int bits[3], bool withAlpha, int width, int height,
             const std::vector<std::vector<int>>& pixels)
    {
        // Only the short fields go through this buffer, where snprintf cuts at 255 characters; the
        // pixels are appended to the string. Names go in unescaped, so they must hold no quote or
        // backslash.
        char head[256];
        std::snprintf(head, sizeof head,
                      "%s{\"name\": \"%s\", \"decoder\": \"%s\", \"bits\": [%d, %d, %d], \"alpha\": %s, \"width\": %d, "
                      "\"height\": %d, \"pixels\": [",
                      first ? "" : ",\n", name.c_str(), decoder, bits[0], bits[1], bits[2],
                      withAlpha ? "true" : "false", width, height);
        text += head;
        for (size_t i = 0; i < pixels.size(); i++) {
            text += i ? ", [" : "[";
            for (size_t k = 0; k < pixels[i].size(); k++)
                text += (k ? ", " : "") + std::to_string(pixels[i][k]);
            text += "]";
        }
        text += "]}";
        first = false;
    }
};

// Red comes first and alpha is left out, as the manifest expects; the 32-bit case appends the
// alpha itself.
std::vector<int> Rgb(uint32_t p)
{
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

TEST(BmpIndependentDecode, WritesEveryLayoutWithTheColoursItStores)
{
    const std::string folder = ORVIK2_BMP_DECODE_DIR;
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string manifestPath = folder + "/manifest.json";
    // The old manifest goes first: if an assertion ends the test early, none is left that
    // describes the files of an earlier run.
    DeleteFileA(manifestPath.c_str());
    Manifest manifest;
    const int eight[3] = {8, 8, 8};

    const char* variants[] = {"plain", "transparent", "alpha"};
    for (int variant = 0; variant < 3; variant++) {
        const reference::Image image = Picture(variant);
        auto bitmap = MakeBitmap(image);
        for (int depth : {4, 8}) {
            const std::string name = std::to_string(depth) + "_" + variants[variant] + ".bmp";
            std::unique_ptr<KRBitmap> indexed(ConvertToIndexedBitmap(bitmap.get(), variant ? 1 : -1, depth, 3));
            ASSERT_TRUE(indexed);
            ASSERT_TRUE(SaveBmpFile(indexed.get(), (folder + "/" + name).c_str(), KRBmpRequest(depth)));
            // The expected colours come from the indexed bitmap itself, since the choice of
            // palette is not under test here, only how the file stores it.
            const reference::Indexed out = ReadIndexed(indexed.get());
            std::vector<std::vector<int>> stored;
            for (uint8_t index : out.indices)
                stored.push_back(Rgb(out.palette[index]));
            manifest.Add(name, "pil", eight, false, image.width, image.height, stored);
        }
    }

    const reference::Image image = Picture(2);
    auto bitmap = MakeBitmap(image);
    const char* layouts[] = {"555", "565", "1555", "4444"};
    for (int layout = 6; layout <= 9; layout++) {
        const int bits[3] = {layout == 9 ? 4 : 5, layout == 7 ? 6 : layout == 9 ? 4 : 5, layout == 9 ? 4 : 5};
        for (int dither = 0; dither < 4; dither++) {
            const std::string name = std::string(layouts[layout - 6]) + "_dither" + std::to_string(dither) + ".bmp";
            ASSERT_TRUE(SaveBmpFile(bitmap.get(), (folder + "/" + name).c_str(), KRBmpRequest(16, layout, dither)));
            std::vector<std::vector<int>> stored;
            // The 127 can only change bit 15 of layout 8, which Fields16 masks off, so the stored
            // colours do not depend on the threshold.
            for (uint16_t v : reference::Encode16(image, layout, dither, 127)) {
                int rgb[3];
                reference::Fields16(layout, v, rgb);
                // These are raw field values, not scaled to eight bits: white in 5-6-5 is 31, 63,
                // 31, and bits tells the reader the widths.
                stored.push_back({rgb[0], rgb[1], rgb[2]});
            }
            manifest.Add(name, layout == 9 ? "magick" : "pil", bits, false, image.width, image.height, stored);
        }
    }

    for (int bitCount : {24, 32}) {
        const std::string name = std::to_string(bitCount) + ".bmp";
        ASSERT_TRUE(SaveBmpFile(bitmap.get(), (folder + "/" + name).c_str(), KRBmpRequest(bitCount)));
        std::vector<std::vector<int>> stored;
        for (uint32_t p : image.pixels) {
            stored.push_back(Rgb(p));
            if (bitCount == 32)
                stored.back().push_back(int(p >> 24));
        }
        manifest.Add(name, bitCount == 32 ? "magick" : "pil", eight, bitCount == 32, image.width, image.height, stored);
    }

    manifest.text += "\n]\n";
    // Binary mode keeps each line feed a single byte. The manifest is written last, after all the
    // saves have succeeded.
    FILE* f = std::fopen(manifestPath.c_str(), "wb");
    ASSERT_TRUE(f);
    ASSERT_EQ(std::fwrite(manifest.text.data(), 1, manifest.text.size(), f), manifest.text.size());
    // Buffered data may reach the disk only here, so a failed close counts as a failed write.
    ASSERT_EQ(std::fclose(f), 0);
}

} // namespace
