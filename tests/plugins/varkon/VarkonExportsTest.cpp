#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../app/DialogScript.h"
#include "../PluginSettingsTestSupport.h"
#include "VarkonTestSupport.h"

namespace {

const char kSettingsKey[] = "Software\\haldo\\orvik2\\plugin\\varkon";

class VarkonTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(lib.handle, nullptr) << lib.path;
        ASSERT_NE(lib.saverDispose, nullptr);
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        folder = std::string(base) + "varkon_" + std::to_string(GetCurrentProcessId()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    void TearDown() override
    {
        for (const std::string& name : Files()) {
            const std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (!DeleteFileA(path.c_str()))
                RemoveDirectoryA(path.c_str());
        }
        RemoveDirectoryA(folder.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    }

    std::string Path(const std::string& name) const { return folder + "\\" + name; }
    std::vector<std::string> Files() const { return FolderFiles(folder); }
    void SetSetting(const char* format, const char* name, DWORD value)
    {
        ASSERT_TRUE(SetDwordSetting(std::string(kSettingsKey) + "\\" + format, name, value));
    }

    // Prepares one save as the host does; without a batch the options dialog is confirmed as shown.
    void* Prepare(const char* selector, const std::string& path, int32_t* layerMode, int32_t* keepAlpha,
                  int32_t* threshold, int32_t* cancelled, void* batch = nullptr)
    {
        if (batch)
            return lib.saverPrepare(selector, path.c_str(), layerMode, keepAlpha, threshold, nullptr, cancelled,
                                    batch);
        DialogScript confirm(VarkonDialogCaption(selector), [](DialogScript& dialog) { dialog.Ok(); });
        void* handle =
            lib.saverPrepare(selector, path.c_str(), layerMode, keepAlpha, threshold, nullptr, cancelled, nullptr);
        EXPECT_FALSE(confirm.TimedOut());
        return handle;
    }
    // Saves through the exports as the host does; the result of the commit.
    bool Save(const char* selector, const std::string& path, const VarkonImage& image, void* batch = nullptr)
    {
        int32_t layerMode = 0, keepAlpha = 0, threshold = -1, cancelled = 0;
        void* handle = Prepare(selector, path, &layerMode, &keepAlpha, &threshold, &cancelled, batch);
        if (!handle)
            return false;
        EXPECT_EQ(layerMode, 1);
        EXPECT_TRUE(lib.saverSetInfo(selector, handle, image.width, image.height, 1, 0, 0));
        EXPECT_TRUE(lib.saverSetLayerPixel(selector, handle, 0, image.pixels.data()));
        return lib.saverDispose(selector, handle, 1) != 0;
    }
    // Loads through the exports; false when the library refuses the file.
    bool Load(const char* selector, const std::string& path, VarkonImage* image)
    {
        void* handle = lib.loaderPrepare(selector, path.c_str(), nullptr, nullptr, 0);
        return Read(selector, handle, image);
    }
    bool LoadMemory(const char* selector, const std::string& bytes, VarkonImage* image)
    {
        void* handle = lib.loaderPrepareMemory(selector, bytes.data(), int32_t(bytes.size()), nullptr, nullptr, 0);
        return Read(selector, handle, image);
    }
    bool Read(const char* selector, void* handle, VarkonImage* image)
    {
        if (!handle)
            return false;
        int32_t layers = 0;
        bool ok = lib.loaderGetInfo(selector, handle, &image->width, &image->height, &layers, nullptr, nullptr,
                                    nullptr);
        EXPECT_EQ(layers, 1);
        image->pixels.assign(size_t(image->width) * size_t(image->height), 0);
        ok = ok && lib.loaderGetLayerPixel(selector, handle, 0, image->pixels.data());
        EXPECT_TRUE(lib.loaderDispose(selector, handle));
        return ok;
    }

    VarkonLibrary lib;
    std::string folder;
};

// A picture of a few colours, some translucent and some fully transparent.
VarkonImage Sample(bool alpha)
{
    VarkonImage image;
    image.width = 5;
    image.height = 3;
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80402010, 0x00000000, 0xFFFFFFFF};
    for (int i = 0; i < 15; i++) {
        uint32_t c = colours[i % 6];
        image.pixels.push_back(alpha ? c : (c | 0xFF000000));
    }
    return image;
}

} // namespace

// Every export looks the selector up whole, ignoring ASCII case; the extension text, a prefix, a
// longer text or null select nothing.
TEST_F(VarkonTest, SelectorsPickTheirRowOrNothing)
{
    struct Row {
        const char* selector;
        const char* name;
        const char* extension;
    } rows[] = {{"bmp", "BMPファイル", "bmp"}, {"BMP", "BMPファイル", "bmp"}, {"jpeg", "JPEGファイル", "jpg;jpeg"},
                {"Png", "PNGファイル", "png"}, {"GIF", "GIFファイル", "gif"}};
    for (const Row& row : rows) {
        ASSERT_NE(lib.getName(row.selector), nullptr) << row.selector;
        EXPECT_STREQ(lib.getName(row.selector), row.name) << row.selector;
        EXPECT_STREQ(lib.getExt(row.selector), row.extension) << row.selector;
    }
    const std::string bmp = Path("a.bmp");
    WriteBytes(bmp, Bmp24(Sample(false)));
    for (const char* bad : {"jpg", "bmpx", "bm", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(lib.getName(bad), nullptr);
        EXPECT_EQ(lib.getExt(bad), nullptr);
        EXPECT_EQ(lib.loaderPrepare(bad, bmp.c_str(), nullptr, nullptr, 0), nullptr);
        int32_t mode = 0, keep = 0, threshold = 0, cancelled = 0;
        EXPECT_EQ(lib.saverPrepare(bad, Path("b.bmp").c_str(), &mode, &keep, &threshold, nullptr, &cancelled, nullptr),
                  nullptr);
        EXPECT_EQ(lib.batchPrepare(bad, nullptr, &cancelled), nullptr);
        EXPECT_FALSE(lib.loaderDispose(bad, nullptr));
        EXPECT_FALSE(lib.saverDispose(bad, nullptr, 0));
    }
}

// The first-use BMP setting is 24-bit: colours survive, alpha does not. The 32-bit and 8-bit
// settings keep translucency and a few colours exactly.
TEST_F(VarkonTest, BmpSavesAndLoadsAtTheStoredPixelFormat)
{
    const VarkonImage image = Sample(true);
    struct Case {
        DWORD pixelFormat; // -1: none stored
        bool keepsAlpha;
    } cases[] = {{DWORD(-1), false}, {11, true}, {3, false}, {5, true}};
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        if (c.pixelFormat != DWORD(-1))
            SetSetting("bmp", "BitDepth", c.pixelFormat);
        const std::string path = Path("round.bmp");
        ASSERT_TRUE(Save("bmp", path, image)) << c.pixelFormat;
        VarkonImage back;
        ASSERT_TRUE(Load("bmp", path, &back)) << c.pixelFormat;
        ASSERT_EQ(back.width, image.width);
        ASSERT_EQ(back.height, image.height);
        for (size_t i = 0; i < image.pixels.size(); i++) {
            uint32_t want = image.pixels[i];
            if (!c.keepsAlpha)
                want |= 0xFF000000;
            else if ((want >> 24) == 0)
                want = back.pixels[i] & 0xFFFFFF ? want : back.pixels[i]; // transparent colour may be dropped
            if ((want >> 24) == 0)
                EXPECT_EQ(back.pixels[i] >> 24, 0u) << c.pixelFormat << " at " << i;
            else
                EXPECT_EQ(back.pixels[i], want) << c.pixelFormat << " at " << i;
        }
    }
}

// "BitDepth" 12 has no button but writes 16-bit 5-5-5; out-of-range and wrongly typed values fall
// back to the first-use settings.
TEST_F(VarkonTest, StoredSettingsAreCheckedBeforeUse)
{
    SetSetting("bmp", "BitDepth", 12);
    const std::string path = Path("sixteen.bmp");
    ASSERT_TRUE(Save("bmp", path, Sample(false)));
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(uint8_t(bytes[28]), 16);
    EXPECT_EQ(uint8_t(bytes[30]), 0) << "5-5-5 needs no bit fields";

    // PNG transparent index colour with a threshold out of range: the threshold output reads 50.
    SetSetting("png", "BitDepth", 1);
    SetSetting("png", "AlphaThreshold", 150);
    int32_t mode = 0, keep = 0, threshold = -1, cancelled = 0;
    void* handle = Prepare("png", Path("t.png"), &mode, &keep, &threshold, &cancelled);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(threshold, 50);
    EXPECT_EQ(keep, 0);
    EXPECT_TRUE(lib.saverDispose("png", handle, 0));

    // A one-byte value is not read as a setting: the first-use 24-bit BMP stays.
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\bmp").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE one = 3;
    RegSetValueExA(key, "BitDepth", 0, REG_BINARY, &one, 1);
    RegCloseKey(key);
    ASSERT_TRUE(Save("bmp", path, Sample(false)));
    EXPECT_EQ(uint8_t(ReadBytes(path)[28]), 24);
}

// PNG keeps alpha at the first-use setting; GIF is written indexed with its transparent entry.
// Both come back through the library's own loader.
TEST_F(VarkonTest, PngAndGifRoundTrip)
{
    const VarkonImage image = Sample(true);
    const std::string png = Path("a.png");
    ASSERT_TRUE(Save("png", png, image));
    VarkonImage back;
    ASSERT_TRUE(Load("png", png, &back));
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); i++) {
        if ((image.pixels[i] >> 24) == 0)
            EXPECT_EQ(back.pixels[i] >> 24, 0u) << i;
        else
            EXPECT_EQ(back.pixels[i], image.pixels[i]) << i;
    }
    // A PNG is read under "jpeg" too: the platform tells the format apart.
    VarkonImage asJpeg;
    EXPECT_TRUE(Load("jpeg", png, &asJpeg));

    const VarkonImage opaque = Sample(false);
    const std::string gif = Path("a.gif");
    ASSERT_TRUE(Save("gif", gif, opaque));
    ASSERT_TRUE(Load("gif", gif, &back));
    ASSERT_EQ(back.pixels.size(), opaque.pixels.size());
    for (size_t i = 0; i < opaque.pixels.size(); i++)
        EXPECT_EQ(back.pixels[i], opaque.pixels[i]) << i;
}

// Headers are judged before anything is decoded: only the accepted kinds load, a picture too large
// to open reports its sides without pixels, and memory blocks of no size are refused.
TEST_F(VarkonTest, BmpHeadersAreCheckedFirst)
{
    VarkonImage image;
    EXPECT_TRUE(LoadMemory("bmp", Bmp24(Sample(false)), &image));
    EXPECT_EQ(image.width, 5);
    EXPECT_FALSE(LoadMemory("bmp", BmpHeader(4, 4, 8, BI_RLE8) + std::string(64, '\0'), &image));
    EXPECT_FALSE(LoadMemory("bmp", BmpHeader(4, 4, 4, BI_BITFIELDS) + std::string(64, '\0'), &image));
    const std::string bytes = Bmp24(Sample(false));
    EXPECT_EQ(lib.loaderPrepareMemory("bmp", bytes.data(), 0, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(lib.loaderPrepareMemory("bmp", bytes.data(), -1, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(lib.loaderPrepareMemory("bmp", nullptr, 100, nullptr, nullptr, 0), nullptr);

    // A JPEG-looking file under "bmp" fails: no "BM" header.
    const std::string notBmp = Path("x.bmp");
    WriteBytes(notBmp, std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, '\0'));
    EXPECT_FALSE(Load("bmp", notBmp, &image));

    struct Big {
        int32_t width;
        int32_t height;
    } bigs[] = {{8193, 1}, {1, 8193}, {60000, 60000}};
    for (const Big& big : bigs) {
        const std::string header = BmpHeader(big.width, big.height, 24, BI_RGB);
        void* handle =
            lib.loaderPrepareMemory("bmp", header.data(), int32_t(header.size()), nullptr, nullptr, 0);
        ASSERT_NE(handle, nullptr) << big.width;
        int32_t width = 0, height = 0, layers = 0;
        EXPECT_TRUE(lib.loaderGetInfo("bmp", handle, &width, &height, &layers, nullptr, nullptr, nullptr));
        EXPECT_EQ(width, big.width);
        EXPECT_EQ(height, big.height);
        uint32_t pixel = 0;
        EXPECT_FALSE(lib.loaderGetLayerPixel("bmp", handle, 0, &pixel)) << "nothing was decoded";
        EXPECT_TRUE(lib.loaderDispose("bmp", handle));
    }
}

// PNG, GIF and JPEG headers declaring a picture too large to open report its sides with nothing
// decoded, from memory and from a file; cut-short headers are refused.
TEST_F(VarkonTest, OtherFormatsReportOversizedSidesUndecoded)
{
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(8193) + be32(1) +
                            std::string("\x08\x06\0\0\0", 5) + be32(0);
    const std::string gif = std::string("GIF89a") + std::string("\x60\xEA\x60\xEA", 4) + std::string(16, '\0');
    // SOI, an APP0 segment to walk over, then the frame header: 8 bits, height 1, width 9000.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11) + std::string(9, '\0') +
                             std::string("\xFF\xC0\x00\x11\x08\x00\x01\x23\x28\x03", 10) +
                             std::string(15, '\0');
    struct Case {
        const char* selector;
        const std::string* bytes;
        int32_t width;
        int32_t height;
    } cases[] = {{"png", &png, 8193, 1}, {"gif", &gif, 60000, 60000}, {"jpeg", &jpeg, 9000, 1}, {"jpeg", &png, 8193, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.width));
        const std::string path = Path("big.img");
        WriteBytes(path, *c.bytes);
        for (bool fromMemory : {true, false}) {
            void* handle = fromMemory ? lib.loaderPrepareMemory(c.selector, c.bytes->data(),
                                                                int32_t(c.bytes->size()), nullptr, nullptr, 0)
                                      : lib.loaderPrepare(c.selector, path.c_str(), nullptr, nullptr, 0);
            ASSERT_NE(handle, nullptr) << fromMemory;
            int32_t width = 0, height = 0, layers = 0;
            EXPECT_TRUE(lib.loaderGetInfo(c.selector, handle, &width, &height, &layers, nullptr, nullptr, nullptr));
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            uint32_t pixel = 0;
            EXPECT_FALSE(lib.loaderGetLayerPixel(c.selector, handle, 0, &pixel));
            EXPECT_TRUE(lib.loaderDispose(c.selector, handle));
        }
    }
    // A GIF whose picture has no colour table at all, which the platform's decoder does not survive,
    // is refused before it; the same picture with the file's colour table loads.
    const std::string bare("GIF89a\x01\x00\x01\x00\x00\x00\x00\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                           "\x02\x02\x44\x01\x00\x3B",
                           29);
    VarkonImage tableless;
    EXPECT_FALSE(LoadMemory("gif", bare, &tableless));
    std::string coloured = bare;
    coloured[10] = char(0x80);
    coloured.insert(13, std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    EXPECT_TRUE(LoadMemory("gif", coloured, &tableless));
    EXPECT_EQ(tableless.width, 1);

    // A segment length running past the end, and a header cut inside the sides.
    const std::string runaway = std::string("\xFF\xD8\xFF\xE1\xFF\xF0", 6) + std::string(10, '\0');
    VarkonImage image;
    EXPECT_FALSE(LoadMemory("jpeg", runaway, &image));
    EXPECT_FALSE(LoadMemory("png", png.substr(0, 20), &image));
}

// A save that cannot replace its target leaves the old file as it was and no temporary file; a
// good save replaces it.
TEST_F(VarkonTest, AFailedSaveKeepsTheOldFile)
{
    const std::string target = Path("old.bmp");
    const std::string old = Bmp24(Sample(false));
    WriteBytes(target, old);
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
    VarkonImage other = Sample(false);
    other.pixels[0] = 0xFF123456;
    EXPECT_FALSE(Save("bmp", target, other));
    EXPECT_EQ(ReadBytes(target), old);

    const std::string directory = Path("folder.bmp");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    EXPECT_FALSE(Save("bmp", directory, other));
    for (const std::string& name : Files())
        EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;

    ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(Save("bmp", target, other));
    VarkonImage back;
    ASSERT_TRUE(Load("bmp", target, &back));
    EXPECT_EQ(back.pixels[0], 0xFF123456u);
    EXPECT_EQ(Files().size(), 2u) << "the target and the folder only";
}

// A batch record gives its settings to every save without sharing its image; a second set-info
// replaces the first image, and a dispose without commit touches no file.
TEST_F(VarkonTest, BatchSettingsApplyToEverySave)
{
    SetSetting("bmp", "BitDepth", 11);
    int32_t cancelled = 0;
    void* batch = nullptr;
    {
        DialogScript confirm(L"ビットマップで保存", [](DialogScript& dialog) { dialog.Ok(); });
        batch = lib.batchPrepare("bmp", nullptr, &cancelled);
    }
    ASSERT_NE(batch, nullptr);
    RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); // the batch keeps what it read
    const VarkonImage image = Sample(true);
    for (const char* name : {"one.bmp", "two.bmp"}) {
        ASSERT_TRUE(Save("bmp", Path(name), image, batch)) << name;
        EXPECT_EQ(uint8_t(ReadBytes(Path(name))[28]), 32) << name;
    }

    int32_t mode = 0, keep = 0, threshold = 0;
    void* handle =
        lib.saverPrepare("bmp", Path("three.bmp").c_str(), &mode, &keep, &threshold, nullptr, &cancelled, batch);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(keep, 1) << "32-bit keeps alpha";
    EXPECT_TRUE(lib.saverSetInfo("bmp", handle, 4, 4, 1, 0, 0));
    EXPECT_TRUE(lib.saverSetInfo("bmp", handle, 2, 2, 1, 0, 0));
    EXPECT_FALSE(lib.saverSetInfo("bmp", handle, 0, 2, 1, 0, 0));
    EXPECT_TRUE(lib.saverDispose("bmp", handle, 0));
    EXPECT_EQ(GetFileAttributesA(Path("three.bmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(lib.batchDispose(nullptr, batch));
    EXPECT_EQ(cancelled, 0);
}

// A plain BMP file is judged when it is opened and decoded when its pixels are asked for: a file cut
// short is refused at once, and a file that no longer holds the picture it was opened as gives no
// pixels rather than a part of them.
TEST_F(VarkonTest, APlainBmpIsDecodedWhenItsPixelsAreAskedFor)
{
    const VarkonImage sample = Sample(false);
    const std::string good = Bmp24(sample);
    const std::string path = Path("plain.bmp");
    VarkonImage image;
    WriteBytes(path, good.substr(0, good.size() - 1));
    EXPECT_FALSE(Load("bmp", path, &image)) << "one byte short";

    VarkonImage wider = sample;
    wider.width = 3;
    wider.height = 5;
    struct Case {
        const char* what;
        std::string replacement;
    } cases[] = {{"unchanged", good}, {"other sides", Bmp24(wider)}, {"cut short", good.substr(0, 80)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, good);
        void* handle = lib.loaderPrepare("bmp", path.c_str(), nullptr, nullptr, 0);
        ASSERT_NE(handle, nullptr);
        WriteBytes(path, c.replacement);
        int32_t width = 0, height = 0, layers = 0;
        EXPECT_TRUE(lib.loaderGetInfo("bmp", handle, &width, &height, &layers, nullptr, nullptr, nullptr));
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 3);
        std::vector<uint32_t> pixels(15, 0);
        EXPECT_EQ(lib.loaderGetLayerPixel("bmp", handle, 0, pixels.data()) != 0, c.replacement == good);
        if (c.replacement == good) {
            EXPECT_EQ(pixels, sample.pixels);
        }
        EXPECT_TRUE(lib.loaderDispose("bmp", handle));
    }
}

// A save's pixels are written when they come, so the host may reuse its buffer at once; until the
// commit only a temporary file exists, which a dispose without commit or a new picture removes, and a
// picture whose pixels never came is saved blank.
TEST_F(VarkonTest, ASavesPixelsAreWrittenWhenTheyCome)
{
    const std::string target = Path("saved.bmp");
    int32_t mode = 0, keep = 0, threshold = -1, cancelled = 0;
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        VarkonImage image = Sample(false);
        void* handle = Prepare("bmp", target, &mode, &keep, &threshold, &cancelled);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(lib.saverSetInfo("bmp", handle, image.width, image.height, 1, 0, 0));
        ASSERT_TRUE(lib.saverSetLayerPixel("bmp", handle, 0, image.pixels.data()));
        const VarkonImage sent = image;
        image.pixels.assign(image.pixels.size(), 0xFF808080);
        EXPECT_TRUE(lib.saverDispose("bmp", handle, commit ? 1 : 0));
        if (commit) {
            VarkonImage back;
            ASSERT_TRUE(Load("bmp", target, &back));
            EXPECT_EQ(back.pixels, sent.pixels);
            EXPECT_EQ(Files(), std::vector<std::string>{"saved.bmp"});
        } else {
            EXPECT_TRUE(Files().empty()) << Files()[0];
        }
    }

    // A second picture replaces the first one's written file; without pixels it is saved blank.
    void* handle = Prepare("bmp", target, &mode, &keep, &threshold, &cancelled);
    ASSERT_NE(handle, nullptr);
    const VarkonImage first = Sample(false);
    ASSERT_TRUE(lib.saverSetInfo("bmp", handle, first.width, first.height, 1, 0, 0));
    ASSERT_TRUE(lib.saverSetLayerPixel("bmp", handle, 0, first.pixels.data()));
    ASSERT_TRUE(lib.saverSetInfo("bmp", handle, 2, 1, 1, 0, 0));
    EXPECT_TRUE(lib.saverDispose("bmp", handle, 1));
    VarkonImage back;
    ASSERT_TRUE(Load("bmp", target, &back));
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.pixels, std::vector<uint32_t>(2, 0xFF000000));
    EXPECT_EQ(Files(), std::vector<std::string>{"saved.bmp"});
}

// The files of each kind for the independent decoder run after this module (decode_varkon.py):
// PNG full colour with alpha and without (colour type 2), PNG and GIF indexed, and BMP at 8 and 32 bits (the decoder reads a
// 32-bit BMP without its alpha, which the library's own round trip covers).
TEST_F(VarkonTest, WritesFilesForTheIndependentDecoder)
{
    const std::string out = ORVIK2_VARKON_DECODE_DIR;
    CreateDirectoryA(out.c_str(), nullptr);
    const VarkonImage image = Sample(true);
    const VarkonImage opaque = Sample(false);
    struct Case {
        const char* name;
        const char* selector;
        const char* setting;
        DWORD pixelFormat;
        const char* mode;
        bool alpha;
    } cases[] = {{"alpha.png", "png", "png", 3, "RGBA", true}, {"indexed.png", "png", "png", 0, "P", false},
                 {"full24.png", "png", "png", 2, "RGB", false},
                 {"indexed.gif", "gif", "gif", 0, "P", false}, {"indexed8.bmp", "bmp", "bmp", 3, "P", false},
                 {"full32.bmp", "bmp", "bmp", 11, "RGB", false}};
    std::string expected;
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        SetSetting(c.setting, "BitDepth", c.pixelFormat);
        const VarkonImage& picture = c.alpha ? image : opaque;
        ASSERT_TRUE(Save(c.selector, out + "\\" + c.name, picture)) << c.name;
        expected += std::string(c.name) + " " + c.mode + " " + std::to_string(picture.width) + " " +
                    std::to_string(picture.height);
        for (uint32_t p : picture.pixels) {
            char hex[12];
            snprintf(hex, sizeof(hex), " %08x", p);
            expected += hex;
        }
        expected += "\n";
    }
    WriteBytes(out + "\\expected.txt", expected);
}

// JPEG at the stored quality (first use 80, out of range back to 80, and 100) comes back opaque and
// within 16 of flat colours (chroma subsampling moves saturated colours near the edge of a
// block); a JPEG is not read under "bmp".
TEST_F(VarkonTest, JpegSavesAtTheStoredQuality)
{
    VarkonImage image;
    image.width = 16;
    image.height = 16;
    for (int i = 0; i < 256; i++)
        image.pixels.push_back(i < 128 ? 0xFF2060A0 : 0x80C08040);
    for (DWORD quality : {DWORD(0), DWORD(100), DWORD(-1)}) {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        if (quality != DWORD(-1))
            SetSetting("jpeg", "ImageQuality", quality);
        const std::string path = Path("a.jpg");
        ASSERT_TRUE(Save("jpeg", path, image)) << quality;
        VarkonImage back;
        ASSERT_TRUE(Load("jpeg", path, &back)) << quality;
        ASSERT_EQ(back.pixels.size(), image.pixels.size());
        for (size_t i = 0; i < image.pixels.size(); i += 37) {
            EXPECT_EQ(back.pixels[i] >> 24, 0xFFu) << i;
            for (int shift : {0, 8, 16}) {
                int got = int(back.pixels[i] >> shift & 0xFF);
                int want = int(image.pixels[i] >> shift & 0xFF);
                // Translucent pixels are written over black or white by the encoder: check only opaque ones.
                if ((image.pixels[i] >> 24) == 0xFF)
                    EXPECT_LE(abs(got - want), 16) << quality << " at " << i;
            }
        }
        EXPECT_FALSE(Load("bmp", path, &back));
    }
}
