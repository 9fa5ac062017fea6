// The filter library as the program sees it: loaded from the plug-in folder through the program's
// own adapter, every export called by its plain name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/plugin_host/ImagePlugin.h"

#include "MirletTestSupport.h"

namespace {

const std::string kLibrary = std::string(ORVIK2_PLUGIN_DIR) + "/mirlet.dll";

int theApplyCount = 0;
TestCanvas* theSource = nullptr;
TestCanvas* theOutput = nullptr;
FilterPlugin* thePlugin = nullptr;
void* theHandle = nullptr;

// Applies as the program does: a zeroed destination, the whole canvas as the region.
bool Apply()
{
    theApplyCount++;
    int32_t out[4] = {};
    const int32_t region[4] = {0, 0, theSource->width, theSource->height};
    int32_t newLayer = 0, insert = 0;
    theOutput->pixels.assign(theOutput->pixels.size(), KRPixel64{0, 0, 0, 0});
    return thePlugin->execute(thePlugin->selector.GetData(), theHandle, theOutput->pixels.data(), out,
                              theSource->pixels.data(), region, nullptr, &newLayer, &insert);
}

int32_t theStoredLength = -1;
int32_t theStored[8] = {};

bool Store(int32_t length, const void* data)
{
    theStoredLength = length;
    std::memcpy(theStored, data, std::min<size_t>(size_t(length), sizeof(theStored)));
    return true;
}

TEST(MirletExports, NamesEveryFilterAndMatchesSelectorsIgnoringAsciiCase)
{
    const struct {
        const char* selector;
        const char* name;
    } cases[] = {
        {"blur", "ぼかし"},       {"sharp", "シャープ"},     {"noise", "ノイズ"},
        {"scroll", "スクロール"}, {"mosaic", "モザイク"},    {"chan_swap", "チャンネル入れ替え"},
        {"pal_make", "パレット作成"}, {"BLUR", "ぼかし"}, {"Blur", "ぼかし"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        FilterPlugin plugin(kLibrary.c_str(), c.selector);
        ASSERT_TRUE(plugin.IsLoaded());
        EXPECT_STREQ(plugin.name.GetData(), c.name);
        EXPECT_TRUE(plugin.IsBatchEnabled());
        EXPECT_EQ(plugin.adjustScale, nullptr);
        EXPECT_EQ(plugin.execute2, nullptr);
    }
    // An unmatched selector gives every export's neutral result.
    FilterPlugin plugin(kLibrary.c_str(), "blur");
    ASSERT_TRUE(plugin.IsLoaded());
    auto getName = reinterpret_cast<PluginGetNameFunction>(GetProcAddress(plugin.module, "PluginGetName"));
    ASSERT_NE(getName, nullptr);
    for (const char* selector : {"blur ", "chan", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(getName(selector), nullptr);
        EXPECT_EQ(plugin.prepare(selector, 10, 10, 1, -1, nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_FALSE(plugin.batchDispose(selector, nullptr));
    }
    EXPECT_FALSE(plugin.dispose("blur", nullptr));
    EXPECT_TRUE(plugin.batchDispose("blur", nullptr));
    EXPECT_EQ(plugin.dialog("blur", nullptr, Apply, Store), 0);
}

// A stored block applies once without a window; a block of another length, or one whose values are
// out of range (a mosaic cell of 0 divided by zero), applies nothing.
TEST(MirletExports, StoredBlockAppliesOnceWhenItsLengthAndValuesFit)
{
    TestCanvas source(8, 8), output(8, 8);
    source.Fill(0, 0, 4, 8, KRPixel64{0xFF00, 0, 0, 0xFF00});
    theSource = &source;
    theOutput = &output;
    const struct {
        const char* selector;
        int32_t length;
        int32_t block[5];
        int32_t expected;
    } cases[] = {
        {"sharp", 4, {7}, 1},         {"sharp", 8, {7, 0}, 0},       {"sharp", 4, {21}, 0},
        {"blur", 8, {3, 2}, 1},       {"blur", 8, {1000000, 1}, 0},  {"blur", 8, {3, 3}, 0},
        {"noise", 8, {100, 5}, 1},    {"noise", 8, {0, 0}, 0},       {"scroll", 12, {900, 3, 0}, 1},
        {"scroll", 12, {1, 1, 2}, 0}, {"mosaic", 8, {2, 2}, 1},      {"mosaic", 8, {0, 2}, 0},
        {"mosaic", 8, {2, 9}, 0},     {"chan_swap", 20, {1, 0, 2, 5, 1}, 1},
        {"chan_swap", 20, {6, 0, 2, 3, 1}, 0}, {"pal_make", 4, {16}, 1}, {"pal_make", 4, {257}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + " " + std::to_string(c.block[0]));
        FilterPlugin plugin(kLibrary.c_str(), c.selector);
        ASSERT_TRUE(plugin.IsLoaded());
        thePlugin = &plugin;
        theHandle = plugin.prepare(c.selector, 8, 8, 1, c.length, c.block, nullptr, nullptr, nullptr);
        ASSERT_NE(theHandle, nullptr);
        theApplyCount = 0;
        EXPECT_EQ(plugin.dialog(c.selector, theHandle, Apply, Store), c.expected);
        EXPECT_EQ(theApplyCount, c.expected);
        EXPECT_TRUE(plugin.dispose(c.selector, theHandle));
    }
}

// The strength of a stored "sharp" block is the one applied: a bright pixel among darker ones comes
// out brighter the higher the strength.
TEST(MirletExports, StoredSharpStrengthIsApplied)
{
    TestCanvas source(5, 5), output(5, 5);
    source.Fill(0, 0, 5, 5, KRPixel64{0x4000, 0x4000, 0x4000, 0xFF00});
    source.At(2, 2) = KRPixel64{0x8000, 0x8000, 0x8000, 0xFF00};
    theSource = &source;
    theOutput = &output;
    FilterPlugin plugin(kLibrary.c_str(), "sharp");
    thePlugin = &plugin;
    const int32_t block[1] = {7};
    theHandle = plugin.prepare("sharp", 5, 5, 1, 4, block, nullptr, nullptr, nullptr);
    ASSERT_EQ(plugin.dialog("sharp", theHandle, Apply, Store), 1);
    plugin.dispose("sharp", theHandle);
    // Centre 8x + 1 with x = 7 x 0.5 / 20: 0x8000 + 8x (0x8000 - 0x4000).
    const double x = 7 * 0.5 / 20;
    EXPECT_NEAR(output.At(2, 2).r, 0x8000 + 8 * x * 0x4000, 1.0);
}

// A batch object hands its settings to every image's process; the handle of an unmatched selector
// is refused.
TEST(MirletExports, BatchSettingsReachEachProcess)
{
    TestCanvas source(4, 4), output(4, 4);
    source.Fill(0, 0, 4, 4, KRPixel64{0x1000, 0x2000, 0x3000, 0x4000});
    theSource = &source;
    theOutput = &output;
    FilterPlugin plugin(kLibrary.c_str(), "chan_swap");
    thePlugin = &plugin;
    auto* batch = plugin.prepare("chan_swap", 0, 0, 0, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(batch, nullptr);
    reinterpret_cast<FilterProcess*>(batch)->settings[0] = 2; // only for the check below
    theHandle = plugin.prepare("chan_swap", 4, 4, 1, -1, nullptr, nullptr, nullptr, batch);
    theApplyCount = 0;
    EXPECT_EQ(plugin.dialog("chan_swap", theHandle, Apply, nullptr), 1);
    EXPECT_EQ(theApplyCount, 1);
    EXPECT_EQ(output.At(1, 1).r, 0x3000);
    EXPECT_TRUE(plugin.dispose("chan_swap", theHandle));
    EXPECT_TRUE(plugin.dispose("chan_swap", batch));
}

} // namespace
