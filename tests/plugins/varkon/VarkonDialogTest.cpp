#include <windows.h>

#include <string>

#include "../../app/DialogScript.h"
#include "../PluginSettingsTestSupport.h"
#include "VarkonTestSupport.h"

// The save options dialogs, driven by messages as a person would: what they show from the stored
// settings, what OK stores and hands to the save, and that cancel changes nothing.
namespace {

const char kSettingsKey[] = "Software\\haldo\\orvik2\\plugin\\varkon";

class VarkonDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(lib.handle, nullptr) << lib.path;
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        path = std::string(base) + "varkon_dialog_" + std::to_string(GetCurrentProcessId()) + ".bin";
    }
    void TearDown() override
    {
        DeleteFileA(path.c_str());
        RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
    }

    void SetSetting(const char* format, const char* name, DWORD value)
    {
        ASSERT_TRUE(SetDwordSetting(std::string(kSettingsKey) + "\\" + format, name, value));
    }
    int64_t Setting(const char* format, const char* name)
    {
        return DwordSetting(std::string(kSettingsKey) + "\\" + format, name);
    }

    // One save prepared with the script at the dialog; the outputs and the handle, disposed unsaved.
    struct Prepared {
        bool made = false;
        bool ran = false;
        int32_t keepAlpha = 0;
        int32_t threshold = -1;
        int32_t cancelled = 0;
    };
    Prepared Prepare(const char* selector, std::function<void(DialogScript&)> script, HWND owner = nullptr)
    {
        Prepared result;
        int32_t mode = 0;
        DialogScript run(VarkonDialogCaption(selector), std::move(script));
        void* handle = lib.saverPrepare(selector, path.c_str(), &mode, &result.keepAlpha, &result.threshold, owner,
                                        &result.cancelled, nullptr);
        EXPECT_FALSE(run.TimedOut()) << selector;
        result.ran = run.Ran();
        result.made = handle != nullptr;
        if (handle)
            EXPECT_TRUE(lib.saverDispose(selector, handle, 0));
        return result;
    }

    VarkonLibrary lib;
    std::string path;
};

bool NoneChecked(const DialogScript& dialog, int first, int last)
{
    for (int id = first; id <= last; id++)
        if (dialog.IsChecked(id))
            return false;
    return true;
}

} // namespace

// First use shows each format's defaults; cancelling hands the host a cancel and stores nothing.
TEST_F(VarkonDialogTest, FirstUseShowsTheDefaultsAndCancelStoresNothing)
{
    struct Case {
        const char* selector;
        int checkedButton; // 0: JPEG, which has none
    } cases[] = {{"bmp", 1010}, {"png", 1227}, {"gif", 1232}, {"jpeg", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        std::string threshold, quality;
        int dither = -2;
        bool checked = false;
        Prepared prepared = Prepare(c.selector, [&](DialogScript& dialog) {
            checked = c.checkedButton == 0 || dialog.IsChecked(c.checkedButton);
            threshold = dialog.Text(1228);
            quality = dialog.Text(1233);
            dither = dialog.Selection(1012);
            dialog.Cancel();
        });
        ASSERT_TRUE(prepared.ran);
        EXPECT_TRUE(checked);
        if (c.checkedButton) {
            EXPECT_EQ(threshold, "50");
            EXPECT_EQ(dither, 3) << "誤差拡散(大)";
        } else {
            EXPECT_EQ(quality, "80");
        }
        EXPECT_FALSE(prepared.made);
        EXPECT_EQ(prepared.cancelled, 1);
        EXPECT_EQ(Setting(c.selector, "BitDepth"), -1);
        EXPECT_EQ(Setting(c.selector, "ImageQuality"), -1);
    }
}

// Stored values out of range show the defaults; an index without a button shows none chosen, and
// OK keeps it, so the file is written as 16-bit 5-5-5.
TEST_F(VarkonDialogTest, StoredValuesAreShownCheckedAndKept)
{
    SetSetting("bmp", "BitDepth", 12);
    SetSetting("bmp", "DitherType", 7);
    SetSetting("bmp", "AlphaThreshold", 150);
    bool none = false;
    std::string threshold;
    int dither = -1;
    int32_t mode = 0, keep = 0, limit = -1, cancelled = 0;
    void* handle = nullptr;
    {
        DialogScript run(L"ビットマップで保存", [&](DialogScript& dialog) {
            none = NoneChecked(dialog, 1000, 1011);
            threshold = dialog.Text(1228);
            dither = dialog.Selection(1012);
            dialog.Ok();
        });
        handle = lib.saverPrepare("bmp", path.c_str(), &mode, &keep, &limit, nullptr, &cancelled, nullptr);
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(none);
    EXPECT_EQ(threshold, "50");
    EXPECT_EQ(dither, 3);
    const uint32_t pixels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    ASSERT_TRUE(lib.saverSetInfo("bmp", handle, 2, 2, 1, 0, 0));
    ASSERT_TRUE(lib.saverSetLayerPixel("bmp", handle, 0, pixels));
    ASSERT_TRUE(lib.saverDispose("bmp", handle, 1));
    const std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(uint8_t(bytes[28]), 16);
    EXPECT_EQ(uint8_t(bytes[30]), 0) << "5-5-5 needs no bit fields";
    EXPECT_EQ(Setting("bmp", "BitDepth"), 12);
    EXPECT_EQ(Setting("bmp", "DitherType"), 3);
    EXPECT_EQ(Setting("bmp", "AlphaThreshold"), 50);

    SetSetting("jpeg", "ImageQuality", 0);
    SetSetting("png", "NonZeroBlack", 2);
    std::string quality;
    bool black = true;
    Prepare("jpeg", [&](DialogScript& dialog) {
        quality = dialog.Text(1233);
        dialog.Cancel();
    });
    Prepare("png", [&](DialogScript& dialog) {
        black = dialog.IsChecked(1235);
        dialog.Cancel();
    });
    EXPECT_EQ(quality, "80");
    EXPECT_FALSE(black);
}

// OK stores what was chosen and the save asks the host for what the pixel format needs: a
// transparent index colour PNG the alpha threshold, a 32-bit one the alpha kept.
TEST_F(VarkonDialogTest, OkStoresTheChoiceAndSteersTheHost)
{
    Prepared prepared = Prepare("png", [](DialogScript& dialog) {
        dialog.Check(1225, true);
        dialog.SetText(1228, "30");
        dialog.Choose(1012, 0);
        dialog.Check(1235, true);
        dialog.Ok();
    });
    ASSERT_TRUE(prepared.made);
    EXPECT_EQ(prepared.threshold, 30);
    EXPECT_EQ(prepared.keepAlpha, 0);
    EXPECT_EQ(Setting("png", "BitDepth"), 1);
    EXPECT_EQ(Setting("png", "AlphaThreshold"), 30);
    EXPECT_EQ(Setting("png", "DitherType"), 0);
    EXPECT_EQ(Setting("png", "NonZeroBlack"), 1);

    prepared = Prepare("png", [](DialogScript& dialog) {
        dialog.Check(1227, true);
        dialog.Ok();
    });
    EXPECT_EQ(prepared.keepAlpha, 1);
    EXPECT_EQ(prepared.threshold, -1) << "left as the host preset it";

    prepared = Prepare("jpeg", [](DialogScript& dialog) {
        dialog.SetText(1233, "100");
        dialog.Ok();
    });
    ASSERT_TRUE(prepared.made);
    EXPECT_EQ(Setting("jpeg", "ImageQuality"), 100);
}

// With no dither type chosen OK does nothing and the dialog stays; once one is chosen OK ends it.
// The host's window is disabled while the dialog is up and enabled again afterwards.
TEST_F(VarkonDialogTest, OkWaitsForValidValuesAndTheOwnerIsDisabledMeanwhile)
{
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    bool stayed = false, ownerDisabled = false;
    Prepared prepared = Prepare(
        "gif",
        [&](DialogScript& dialog) {
            ownerDisabled = !IsWindowEnabled(owner);
            dialog.Check(1231, true);
            dialog.Choose(1012, -1);
            dialog.Ok();
            stayed = dialog.IsOpen();
            dialog.Choose(1012, 2);
            dialog.Ok();
        },
        owner);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(prepared.made);
    EXPECT_EQ(Setting("gif", "BitDepth"), 0);
    EXPECT_EQ(Setting("gif", "DitherType"), 2);
    DestroyWindow(owner);
}

// A batch asks once: cancel gives the host the cancelled flag; after OK the saves of the batch show
// no dialog and take its settings.
TEST_F(VarkonDialogTest, ABatchAsksOnce)
{
    int32_t cancelled = 0;
    {
        DialogScript run(L"PNGで保存", [](DialogScript& dialog) { dialog.Cancel(); });
        EXPECT_EQ(lib.batchPrepare("png", nullptr, &cancelled), nullptr);
        EXPECT_TRUE(run.Ran());
    }
    EXPECT_EQ(cancelled, 1);

    cancelled = 0;
    void* batch = nullptr;
    {
        DialogScript run(L"PNGで保存", [](DialogScript& dialog) {
            dialog.Check(1225, true);
            dialog.SetText(1228, "70");
            dialog.Ok();
        });
        batch = lib.batchPrepare("png", nullptr, &cancelled);
    }
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(cancelled, 0);
    for (int i = 0; i < 2; i++) {
        int32_t mode = 0, keep = 0, threshold = -1;
        DialogScript none(L"PNGで保存", [](DialogScript& dialog) { dialog.Cancel(); });
        void* handle = lib.saverPrepare("png", path.c_str(), &mode, &keep, &threshold, nullptr, &cancelled, batch);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(threshold, 70);
        EXPECT_TRUE(lib.saverDispose("png", handle, 0));
        EXPECT_FALSE(none.Ran());
    }
    EXPECT_TRUE(lib.batchDispose("png", batch));
}
