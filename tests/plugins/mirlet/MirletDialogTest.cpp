// The filters' settings dialogs, driven by messages as a person would: what they apply and when,
// what they store, and what they show from the stored settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>

#include "app/plugin_host/ImagePlugin.h"

#include "../../app/DialogScript.h"
#include "../PluginSettingsTestSupport.h"
#include "MirletTestSupport.h"

namespace {

const std::string kLibrary = std::string(ORVIK2_PLUGIN_DIR) + "/mirlet.dll";
const char kSettingsKey[] = "Software\\haldo\\orvik2\\plugin\\mirlet";

int theApplies = 0;
bool theApplyResult = true;
FilterPlugin* thePlugin = nullptr;
void* theHandle = nullptr;
int32_t theStoredLength = -1;
int32_t theStored[8] = {};

bool Apply()
{
    theApplies++;
    TestCanvas source(16, 16), output(16, 16);
    source.Fill(0, 0, 16, 16, KRPixel64{0x4000, 0x8000, 0xC000, 0xFF00});
    int32_t out[4] = {}, newLayer = 0, insert = 0;
    const int32_t region[4] = {0, 0, 16, 16};
    thePlugin->execute(thePlugin->selector.GetData(), theHandle, output.pixels.data(), out, source.pixels.data(),
                       region, nullptr, &newLayer, &insert);
    return theApplyResult;
}

bool Store(int32_t length, const void* data)
{
    theStoredLength = length;
    std::memcpy(theStored, data, std::min<size_t>(size_t(length), sizeof(theStored)));
    return true;
}

class MirletDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        theApplies = 0;
        theApplyResult = true;
        theStoredLength = -1;
        std::memset(theStored, 0, sizeof(theStored));
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey); }

    static void SetSetting(const char* filter, const char* name, DWORD value)
    {
        ASSERT_TRUE(SetDwordSetting(std::string(kSettingsKey) + "\\" + filter, name, value));
    }
    static int64_t Setting(const char* filter, const char* name)
    {
        return DwordSetting(std::string(kSettingsKey) + "\\" + filter, name);
    }

    // An interactive run on a 16 x 16 canvas with the script at the dialog; FilterPluginDialog's result.
    static int32_t Run(const char* selector, const wchar_t* caption, std::function<void(DialogScript&)> script,
                       bool* ran = nullptr)
    {
        FilterPlugin plugin(kLibrary.c_str(), selector);
        EXPECT_TRUE(plugin.IsLoaded());
        thePlugin = &plugin;
        theHandle = plugin.prepare(selector, 16, 16, 1, -1, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(theHandle, nullptr);
        DialogScript run(caption, std::move(script));
        const int32_t result = plugin.dialog(selector, theHandle, Apply, Store);
        EXPECT_FALSE(run.TimedOut());
        if (ran)
            *ran = run.Ran();
        plugin.dispose(selector, theHandle);
        return result;
    }
};

} // namespace

// "プレビュー" then "実行" unchanged applies once (noise, which draws anew, twice); "実行" alone once;
// "中止" after a preview gives -1 and stores nothing.
TEST_F(MirletDialogTest, ButtonsApplyOnlyWhatChanged)
{
    struct Case {
        const char* selector;
        const wchar_t* caption;
        bool preview;
        int ok; // 1 OK, 2 cancel
        int32_t result;
        int applies;
        int32_t storedLength; // -1: nothing handed to the program
    } cases[] = {
        {"sharp", L"シャープ", true, 1, 1, 1, 4},   {"sharp", L"シャープ", false, 1, 1, 1, 4},
        {"noise", L"ノイズ", true, 1, 1, 2, 8},     {"blur", L"ぼかし", true, 2, -1, 1, -1},
        {"pal_make", L"パレットを作成", false, 1, 1, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.preview ? " preview" : ""));
        SetUp();
        const int32_t result = Run(c.selector, c.caption, [&](DialogScript& dialog) {
            if (c.preview)
                dialog.Click(1303);
            dialog.Click(c.ok);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(theApplies, c.applies);
        EXPECT_EQ(theStoredLength, c.storedLength);
        EXPECT_EQ(Setting(c.selector, "Coefficient") >= 0 || Setting(c.selector, "PaletteSize") >= 0, c.ok == 1);
    }
}

// "実行" hands the block to the program and stores the settings under the filter's own key, however
// the program spelled the selector.
TEST_F(MirletDialogTest, OkStoresTheBlockAndTheSettings)
{
    EXPECT_EQ(Run("MOSAIC", L"モザイク",
                  [](DialogScript& dialog) {
                      EXPECT_EQ(dialog.Text(1007), "1") << "a cell size not chosen yet shows as 1";
                      dialog.SetText(1007, "4");
                      dialog.SetText(1009, "3");
                      dialog.Ok();
                  }),
              1);
    EXPECT_EQ(theApplies, 1);
    ASSERT_EQ(theStoredLength, 8);
    EXPECT_EQ(theStored[0], 4);
    EXPECT_EQ(theStored[1], 3);
    EXPECT_EQ(Setting("mosaic", "ParamX"), 4);
    EXPECT_EQ(Setting("mosaic", "ParamY"), 3);

    // A change of "パスデータを維持" alone applies nothing, but it is stored.
    EXPECT_EQ(Run("scroll", L"スクロール",
                  [](DialogScript& dialog) {
                      dialog.Check(1007, true);
                      dialog.Ok();
                  }),
              1);
    EXPECT_EQ(theApplies, 1) << "scroll applied nothing";
    ASSERT_EQ(theStoredLength, 12);
    EXPECT_EQ(theStored[2], 1);
    EXPECT_EQ(Setting("scroll", "KeepPath"), 1);
}

// Stored values out of range come back as each filter says before the dialog shows them.
TEST_F(MirletDialogTest, StoredValuesAreCheckedBeforeTheyAreShown)
{
    SetSetting("blur", "Coefficient", 25);
    SetSetting("blur", "BoundaryType", 7);
    SetSetting("scroll", "MoveX", 900);
    SetSetting("scroll", "MoveY", DWORD(-900));
    SetSetting("pal_make", "PaletteSize", 0);
    SetSetting("noise", "GrayScale", 5);
    SetSetting("chan_swap", "SrcR", 9);
    SetSetting("chan_swap", "SrcG", 4);
    // A value of another type is never read into a setting: one byte is not a strength of 9.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kSettingsKey) + "\\sharp").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const BYTE nine = 9;
    RegSetValueExA(key, "Coefficient", 0, REG_BINARY, &nine, 1);
    RegCloseKey(key);
    std::string radius, moveX, moveY, size;
    int boundary = -2, red = -2, green = -2;
    bool gray = false;
    Run("blur", L"ぼかし", [&](DialogScript& dialog) {
        radius = dialog.Text(1301);
        boundary = dialog.Selection(1332);
        dialog.Cancel();
    });
    Run("scroll", L"スクロール", [&](DialogScript& dialog) {
        moveX = dialog.Text(1002);
        moveY = dialog.Text(1005);
        dialog.Cancel();
    });
    std::string strength;
    Run("sharp", L"シャープ", [&](DialogScript& dialog) {
        strength = dialog.Text(1301);
        dialog.Cancel();
    });
    Run("pal_make", L"パレットを作成", [&](DialogScript& dialog) {
        size = dialog.Text(1301);
        dialog.Cancel();
    });
    Run("noise", L"ノイズ", [&](DialogScript& dialog) {
        gray = dialog.IsChecked(1004);
        dialog.Cancel();
    });
    Run("chan_swap", L"チャンネル入れ替え", [&](DialogScript& dialog) {
        red = dialog.Selection(1013);
        green = dialog.Selection(1014);
        dialog.Cancel();
    });
    EXPECT_EQ(radius, "1");
    EXPECT_EQ(boundary, 1);
    EXPECT_EQ(moveX, "15");
    EXPECT_EQ(moveY, "-15");
    EXPECT_EQ(size, "16");
    EXPECT_EQ(strength, "1");
    EXPECT_TRUE(gray);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 4) << "a value in range is kept";
    EXPECT_EQ(theApplies, 0);
}

// "リセット" puts the sources back and applies nothing; "プレビュー" then applies, and a change of
// "チャンネルを連動" alone does not apply again but goes into the block.
TEST_F(MirletDialogTest, ChannelSwapResetAndLink)
{
    int afterReset = -1, selection = -1;
    EXPECT_EQ(Run("chan_swap", L"チャンネル入れ替え",
                  [&](DialogScript& dialog) {
                      dialog.Choose(1013, 1);
                      dialog.Click(1018);
                      afterReset = theApplies;
                      selection = dialog.Selection(1013);
                      dialog.Choose(1016, 5);
                      dialog.Click(1303);
                      dialog.Check(1017, false);
                      dialog.Ok();
                  }),
              1);
    EXPECT_EQ(afterReset, 0);
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(theApplies, 1);
    ASSERT_EQ(theStoredLength, 20);
    const int32_t block[5] = {0, 1, 2, 5, 0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(theStored[i], block[i]) << i;
    EXPECT_EQ(Setting("chan_swap", "SrcA"), 5);
    EXPECT_EQ(Setting("chan_swap", "Link"), 0);
}

// An apply the program refuses ends the dialog as cancelled.
TEST_F(MirletDialogTest, ARefusedApplyCancels)
{
    theApplyResult = false;
    bool closed = false;
    EXPECT_EQ(Run("sharp", L"シャープ",
                  [&](DialogScript& dialog) {
                      dialog.Click(1303);
                      closed = !dialog.IsOpen();
                  }),
              -1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(Setting("sharp", "Coefficient"), -1);
}

// The batch settings dialog offers no preview, ranges for an 8192-pixel canvas, and stores nothing;
// cancelling it gives the program the cancelled flag.
TEST_F(MirletDialogTest, TheBatchDialogHasNoPreviewAndStoresNothing)
{
    FilterPlugin plugin(kLibrary.c_str(), "scroll");
    ASSERT_TRUE(plugin.IsLoaded());
    bool preview = true;
    LRESULT maximum = 0;
    int32_t cancelled = 0;
    void* batch = nullptr;
    {
        DialogScript run(L"スクロール", [&](DialogScript& dialog) {
            preview = dialog.IsEnabled(1303);
            maximum = SendMessageW(dialog.Control(1001), TBM_GETRANGEMAX, 0, 0);
            dialog.SetText(1002, "9000");
            dialog.Ok();
        });
        batch = plugin.batchPrepare("scroll", nullptr, &cancelled);
    }
    ASSERT_NE(batch, nullptr);
    EXPECT_FALSE(preview);
    EXPECT_EQ(maximum, 8191);
    EXPECT_EQ(reinterpret_cast<FilterProcess*>(batch)->settings[0], 8191);
    EXPECT_EQ(Setting("scroll", "MoveX"), -1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_TRUE(plugin.batchDispose("scroll", batch));
    {
        DialogScript run(L"スクロール", [](DialogScript& dialog) { dialog.Cancel(); });
        EXPECT_EQ(plugin.batchPrepare("scroll", nullptr, &cancelled), nullptr);
    }
    EXPECT_EQ(cancelled, 1);
}
