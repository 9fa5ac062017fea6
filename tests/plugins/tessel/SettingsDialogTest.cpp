/*
 * Checks how the settings dialogs, the registry and the apply callback work together: what a
 * dialog starts from, when a button applies, and what is written when it closes. RunProcess plays
 * a list of dialog steps on a one-pixel canvas, and the results are read straight from the
 * registry with StoredDword and KeyExists, not through the library. The last test turns to the
 * fixture itself, which clears the stored settings before a test and puts them back afterwards.
 */
#include "TesselTestSupport.h"

#include <commctrl.h>

namespace {

using SettingsDialogTest = TesselSettingsTest;

constexpr uint16_t kFull = 0xFF00;
constexpr int kPreviewId = 1303;
constexpr int kTargetId = 1002;

ProcessRun OnePixelRun(const char* selector, std::vector<KRPixel64>& layer, int32_t bounds[4])
{
    // The layer call keeps raw pointers to the caller's pixels and bounds, so both must live until
    // RunProcess has returned. The composite is a copy.
    ProcessRun run;
    run.selector = selector;
    run.width = 1;
    run.height = 1;
    run.composite = layer;
    LayerCall call;
    call.bounds = bounds;
    call.source = layer.data();
    run.calls.push_back(call);
    return run;
}

bool KeyExists(const char* selector)
{
    // The key is opened for reading only, so asking never creates it. Any failure to open counts
    // as a missing key.
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kTesselKey) + "\\" + selector).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

DWORD StoredDword(const char* selector, const char* name)
{
    // Preset to the number that the tests take for "not stored". A setting really stored as
    // 0xFFFFFFFF would look the same.
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    ::RegGetValueA(HKEY_CURRENT_USER, (std::string(kTesselKey) + "\\" + selector).c_str(), name, RRF_RT_REG_DWORD,
                   nullptr, &value, &size);
    return value;
}

// Preview applies the dialog's values; "実行" applies only what was not applied last; a failed
// apply ends the dialog as cancelled.
TEST_F(SettingsDialogTest, ButtonsApplyOnlyWhatChanged)
{
    using D = DialogDriver;
    struct Case {
        const char* what;
        std::vector<D::Step> steps;
        int applies;
        int32_t result;
        bool stored;
    };
    // The third column counts applies. Repeating a preview or running after one adds none while
    // the values stay the same; a changed target in between makes it two.
    const Case cases[] = {
        {"preview then run unchanged", {D::Press(kPreviewId), D::Press(IDOK)}, 1, 1, true},
        {"run alone", {D::Press(IDOK)}, 1, 1, true},
        {"two previews unchanged, then cancel", {D::Press(kPreviewId), D::Press(kPreviewId), D::Press(IDCANCEL)}, 1, -1,
         false},
        {"preview, change, run", {D::Press(kPreviewId), D::Select(kTargetId, 0), D::Press(IDOK)}, 2, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A confirmed run stores its values, which would otherwise carry over into the next case.
        ClearTesselSettings();
        // The dialog starts with target 1, so selecting entry 0 in the last case is a real change.
        // Without a stored value the target would already be 0.
        StoreDword("nega", "TargetType", 1);
        std::vector<KRPixel64> layer = {KRPixel64{0x1000, 0x2000, 0x3000, kFull}};
        int32_t bounds[4] = {0, 0, 1, 1};
        ProcessRun run = OnePixelRun("nega", layer, bounds);
        EXPECT_EQ(RunProcess(run, nullptr, c.steps), c.result);
        EXPECT_EQ(run.applies, c.applies);
        EXPECT_EQ(StoredDword("nega", "TargetType") != 0xFFFFFFFF && c.result == 1, c.stored);
    }

    // Cleared again, so a key found at the end could only have been written by this dialog.
    ClearTesselSettings();
    TesselLibrary& lib = TesselLibrary::Get();
    int32_t cancelled = 0;
    void* handle = lib.prepare("nega", 1, 1, 1, 0, -1, 0, 0, 1, nullptr, &cancelled, nullptr);
    ASSERT_NE(handle, nullptr);
    DialogDriver driver({D::Press(IDOK)});
    // The confirming press asks for an apply, the callback refuses, and the dialog ends with the
    // same -1 as a cancel.
    EXPECT_EQ(lib.dialog("nega", handle, [] { return false; }), -1);
    EXPECT_TRUE(driver.Finish());
    EXPECT_TRUE(lib.dispose("nega", handle));
    EXPECT_FALSE(KeyExists("nega")) << "a failed apply stores nothing";
}

TEST_F(SettingsDialogTest, OkOfGrayWritesItsThreeValues)
{
    using D = DialogDriver;
    std::vector<KRPixel64> layer = {KRPixel64{0x1000, 0x2000, 0x3000, kFull}};
    int32_t bounds[4] = {0, 0, 1, 1};
    ProcessRun run = OnePixelRun("gray", layer, bounds);
    // The stored numbers are the positions selected in the lists, as the three checks below show.
    ASSERT_EQ(RunProcess(run, nullptr, {D::Select(1003, 4), D::Select(1004, 2), D::Select(kTargetId, 1), D::Press(IDOK)}),
              1);
    EXPECT_EQ(StoredDword("gray", "CalcMode"), 4u);
    EXPECT_EQ(StoredDword("gray", "ColorMode"), 2u);
    EXPECT_EQ(StoredDword("gray", "TargetType"), 1u);
    // Red channel, green tint: (0x1000 * 255) >> 8 in green only.
    EXPECT_EQ(run.calls[0].destination[0].r, 0);
    // 0x1000 is 4096, and (4096 * 255) >> 8 gives 4080, slightly less than the input because the
    // tint's full value is 255 and not 256.
    EXPECT_EQ(run.calls[0].destination[0].g, (0x1000 * 255) >> 8);
}

TEST_F(SettingsDialogTest, TheBatchDialogHasNoPreviewNorTargetAndWritesNothing)
{
    TesselLibrary& lib = TesselLibrary::Get();
    for (const char* selector : {"mono", "col_reduce"}) {
        SCOPED_TRACE(selector);
        // Both start as true, so a step that never ran fails the test.
        bool previewEnabled = true, targetEnabled = true;
        DialogDriver driver({[&](HWND dialog) {
                                 previewEnabled = IsItemEnabled(dialog, kPreviewId);
                                 targetEnabled = IsItemEnabled(dialog, kTargetId);
                             },
                             DialogDriver::Press(IDOK)});
        // No settings are stored beforehand, so a key found after the confirmation would be the
        // dialog's doing.
        int32_t cancelled = 0;
        void* batch = lib.batchPrepare(selector, nullptr, &cancelled);
        ASSERT_TRUE(driver.Finish());
        ASSERT_NE(batch, nullptr);
        EXPECT_FALSE(previewEnabled);
        EXPECT_FALSE(targetEnabled);
        EXPECT_FALSE(KeyExists(selector));
        EXPECT_TRUE(lib.batchDispose(selector, batch));
    }
}

// What the dialog starts from: a stored threshold out of range or of another type is the default.
TEST_F(SettingsDialogTest, TheDialogStartsFromTheCheckedStoredValues)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
        int threshold;
    };
    // The bytes of a DWORD are stored lowest first: 0x2C, 0x01 is 0x012C, or 300, which is beyond
    // the range. The text "40" is not converted to a number, so it also yields the default of 128.
    const Case cases[] = {
        {"in range", REG_DWORD, {40, 0, 0, 0}, 40},
        {"300", REG_DWORD, {0x2C, 0x01, 0, 0}, 128},
        {"a text", REG_SZ, {'4', '0', 0}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearTesselSettings();
        StoreRaw("mono", "Threshold", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        std::vector<KRPixel64> layer = {KRPixel64{0x1000, 0x2000, 0x3000, kFull}};
        int32_t bounds[4] = {0, 0, 1, 1};
        ProcessRun run = OnePixelRun("mono", layer, bounds);
        // 0 is none of the expected thresholds, so a slider that was never read cannot pass.
        int shown = 0;
        // The first step reads the slider's position, then the dialog is cancelled, which makes
        // the run return -1.
        EXPECT_EQ(RunProcess(run, nullptr,
                             {[&](HWND dialog) {
                                  shown = static_cast<int>(::SendMessageW(::GetDlgItem(dialog, 1300), TBM_GETPOS, 0, 0));
                              },
                              DialogDriver::Press(IDCANCEL)}),
                  -1);
        EXPECT_EQ(shown, c.threshold);
    }
}

// What was stored before a test is there again after it, whatever the test cleared or stored.
TEST(TesselSettingsFixtureTest, GivesTheStoredSettingsBack)
{
    // This test does not use the fixture, so it has to clear the settings itself, here and at the
    // end.
    ClearTesselSettings();
    // Plays the part of a setting that was there before a test began.
    StoreDword("mono", "Threshold", 77);
    {
        // SetUp and TearDown are protected in the fixture's base class, so a derived class is
        // needed to call them by hand. TestBody is pure virtual there and must be defined, though
        // it does nothing here.
        class Probe : public TesselSettingsTest {
        public:
            void TestBody() override {}
            void Run()
            {
                SetUp();
                EXPECT_EQ(StoredDword("mono", "Threshold"), 0xFFFFFFFFu) << "cleared for the test";
                // Written between set-up and tear-down as a test would do it; it must be gone
                // afterwards.
                StoreDword("gray", "CalcMode", 3);
                TearDown();
            }
        } probe;
        probe.Run();
    }
    // Restoring has two halves: the old value returns, and the value added in the meantime is
    // removed.
    EXPECT_EQ(StoredDword("mono", "Threshold"), 77u);
    EXPECT_EQ(StoredDword("gray", "CalcMode"), 0xFFFFFFFFu);
    ClearTesselSettings();
}

} // namespace
