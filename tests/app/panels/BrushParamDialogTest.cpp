#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/panels/BrushParamDialog.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "tests/app/document/BrushTestSupport.h"

namespace {

KRBitmapObject* Picture(int width, int height, int id)
{
    auto* picture = new KRBitmapObject(GreyBitmap(width, height, [](int x, int y) { return (x * 7 + y * 3) & 0xFF; }));
    picture->id = id;
    return picture;
}

// Holds a test's reference on a picture for the test's length.
struct PictureRef {
    explicit PictureRef(KRBitmapObject* p) : picture(p) { picture->AddRef(); }
    ~PictureRef() { picture->Release(); }
    KRBitmapObject* picture;
};

using DialogPtr = PanelPtr<BrushParamDialog>;

class BrushParamDialogTest : public PanelTest {
protected:
    DialogPtr OpenDialog()
    {
        DialogPtr dialog(BrushParamDialog::Open(&main));
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && dialog->IsReady());
        return dialog;
    }

    // Brush settings that differ from the defaults everywhere a slot or kind record could lose them.
    static void Fill(BrushObject& brush, int salt)
    {
        brush.minSize = 1.5f + salt;
        brush.size = 20.5f + salt;
        brush.sizeJitter = 10 + salt;
        brush.minDensity = 5 + salt;
        brush.density = 60 + salt;
        brush.interval = 30 + salt;
        brush.pressureSize = 0;
        brush.buildUp = 0;
        brush.blur = 40 + salt;
        brush.angle = -30 - salt;
        brush.angleJitter = 15 + salt;
        brush.followDirection = 1;
        brush.textureScale = -20 - salt;
    }
};

// Each applied field of "BrushParam.dat" in file order, compared between the written and the read window.
void ExpectFieldsMatch(const BrushParamDialog& read, const BrushParamDialog& written, const BrushParamDialog& fresh,
                       int applied)
{
    EXPECT_EQ(read.currentSlot, (applied > 0 ? written : fresh).currentSlot);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        EXPECT_TRUE(read.slots[i].IsEqual((applied > 1 + i ? written : fresh).slots[i]));
    }
    EXPECT_EQ(read.currentKind, (applied > 5 ? written : fresh).currentKind);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(testing::Message() << "kind record " << i);
        EXPECT_TRUE(read.kindRecords[i].IsEqual((applied > 6 + i ? written : fresh).kindRecords[i]));
    }
    EXPECT_EQ(read.lastPatternKind, (applied > 9 ? written : fresh).lastPatternKind);
}

} // namespace

// The file written at version 14 reads back whole, pictures included; every cut applies exactly the
// fields before it, so a file failing inside the third slot keeps the current slot and two slots.
TEST_F(BrushParamDialogTest, SettingsRoundTripAndEveryCutKeepsTheFieldsBeforeIt)
{
    BrushParamDialog written;
    for (int i = 0; i < 4; i++)
        Fill(written.slots[i], i);
    written.slots[2].kind = kBrushPattern;
    written.slots[2].SetPicture(Picture(6, 4, 77));
    written.slots[2].textureId = 77;
    written.currentSlot = 2;
    written.currentKind = kBrushTile;
    Fill(written.kindRecords[2], 9);
    written.kindRecords[1].SetPicture(Picture(8, 5, 31));
    written.kindRecords[1].textureId = 31;
    written.kindRecords[1].SetPreview(Picture(3, 3, 0));
    written.lastPatternKind = kBrushTile;
    const std::vector<uint8_t> bytes = Written([&](KRFile& f) { return written.WriteSettingsTo(f); });
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "KRo2BRls\x0e\0\0\0", 12), 0);

    BrushParamDialog whole;
    EXPECT_EQ(ReadPrefix(bytes, bytes.size(), [&](KRFile& f) { return whole.ReadSettingsFrom(f); }), 10);
    ExpectFieldsMatch(whole, written, whole, 10);
    ASSERT_NE(whole.kindRecords[1].picture, nullptr);
    ASSERT_NE(whole.kindRecords[1].preview, nullptr);
    EXPECT_EQ(whole.kindRecords[1].GetPictureSide(), 8);
    EXPECT_EQ(whole.kindRecords[1].picture->id, 31);
    ASSERT_NE(whole.slots[2].picture, nullptr);
    EXPECT_EQ(whole.slots[2].GetPictureSide(), 6);

    const BrushParamDialog fresh;
    int previous = 0;
    bool sawThirdSlotCut = false;
    for (size_t length = 0; length < bytes.size(); length++) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        BrushParamDialog cut;
        const int applied = ReadPrefix(bytes, length, [&](KRFile& f) { return cut.ReadSettingsFrom(f); });
        ASSERT_LT(applied, 10);
        ASSERT_GE(applied, previous);
        previous = applied;
        sawThirdSlotCut = sawThirdSlotCut || applied == 3;
        if (length % 7 == 0 || applied == 3)
            ExpectFieldsMatch(cut, written, fresh, applied);
    }
    EXPECT_TRUE(sawThirdSlotCut);
}

// Only versions up to 14 and the brush tag are read; anything else is ignored entirely.
TEST_F(BrushParamDialogTest, SettingsOfAnotherVersionOrTagAreIgnoredEntirely)
{
    BrushParamDialog written;
    Fill(written.slots[0], 3);
    written.currentSlot = 3;
    const std::vector<uint8_t> good = Written([&](KRFile& f) { return written.WriteSettingsTo(f); });
    struct Row {
        const char* what;
        size_t offset;
        uint8_t value;
        int expected;
    } rows[] = {
        {"version 14", 8, 14, 10},
        {"version 15", 8, 15, 0},
        {"version far above", 11, 1, 0},
        {"tag of another file", 4, 'C', 0},
        {"magic", 0, 'X', 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bytes = good;
        bytes[row.offset] = row.value;
        BrushParamDialog read;
        EXPECT_EQ(ReadPrefix(bytes, bytes.size(), [&](KRFile& f) { return read.ReadSettingsFrom(f); }), row.expected);
        EXPECT_EQ(read.currentSlot, row.expected ? 3 : 0);
        EXPECT_EQ(read.slots[0].size, row.expected ? written.slots[0].size : 16.0f);
    }
}

// The tip rule scales a pattern's sizes by its picture's larger side / 100, and by 16 / 100 when it
// has no bitmap, where the mask is a hard 16-pixel disc; spacing is interval x 2 / 400.
TEST_F(BrushParamDialogTest, TipAndMaskRulesFollowTheKindAndThePicture)
{
    PictureRef wide(Picture(50, 20, 5));
    struct Row {
        const char* what;
        int kind;
        KRBitmapObject* picture;
        float size;
        int interval;
        uint8_t soft;
        float tipSize;
        float spacing;
        int maskSide; // a soft disc is built 10 pixels wider than its size for its ring
        bool isPicture;
        bool textured;
    } rows[] = {
        {"round", kBrushCircle, nullptr, 10.5f, 20, 1, 10.5f, 0.1f, 21, false, false},
        {"round ignores a picture", kBrushCircle, wide.picture, 10.0f, 400, 0, 10.0f, 2.0f, 10, false, false},
        {"pattern without a bitmap", kBrushPattern, nullptr, 100.0f, 20, 1, 16.0f, 0.1f, 26, false, false},
        {"pattern scaled by its picture", kBrushPattern, wide.picture, 100.0f, 1, 1, 50.0f, 0.005f, 50, true, false},
        {"tile", kBrushTile, wide.picture, 30.0f, 20, 1, 30.0f, 0.1f, 40, false, true},
        {"tile without a picture", kBrushTile, nullptr, 30.0f, 20, 1, 30.0f, 0.1f, 40, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BrushObject brush;
        brush.kind = row.kind;
        brush.SetPicture(row.picture);
        brush.size = row.size;
        brush.minSize = row.size / 2;
        brush.sizeJitter = 50;
        brush.interval = row.interval;
        brush.smooth = row.soft;
        BrushTip tip(4);
        ApplyBrushTipRule(tip, brush);
        ASSERT_TRUE(ApplyBrushMaskRule(tip, brush));
        EXPECT_FLOAT_EQ(tip.size, row.tipSize);
        EXPECT_FLOAT_EQ(tip.minSize, row.tipSize / 2);
        EXPECT_FLOAT_EQ(tip.sizeJitter, row.tipSize / 2);
        EXPECT_FLOAT_EQ(tip.interval, row.spacing);
        EXPECT_EQ(tip.maskSide, row.maskSide);
        EXPECT_EQ(tip.isPicture != 0, row.isPicture);
        EXPECT_EQ(tip.texture != nullptr, row.textured);
    }

    // The minimum density only counts while pressure changes the density.
    BrushObject brush;
    brush.minDensity = 40;
    brush.density = 80;
    BrushTip tip(4);
    for (uint8_t pressure : {uint8_t(1), uint8_t(0)}) {
        brush.pressureDensity = pressure;
        ApplyBrushTipRule(tip, brush);
        EXPECT_FLOAT_EQ(tip.minDensity, pressure ? 0.4f : 0.0f);
        EXPECT_FLOAT_EQ(tip.density, 0.8f);
    }
}

// A mask that cannot be built used to leave the old mask stamping under the new sizes: now every
// tip request answers null, and the current tip stays marked for the next try.
TEST_F(BrushParamDialogTest, ATipWhoseMaskCannotBeBuiltIsNotHandedOut)
{
    PictureRef empty(new KRBitmapObject(new KRBitmap()));
    BrushParamDialog dialog;
    dialog.currentKind = kBrushPattern;
    dialog.kindRecords[kBrushPattern].SetPicture(empty.picture);
    BrushObject brush;
    EXPECT_EQ(dialog.GetCurrentBrush(&brush), nullptr);
    EXPECT_EQ(dialog.currentTipDirty, 1);
    EXPECT_EQ(brush.picture, empty.picture); // the brush is still filled in
    EXPECT_EQ(dialog.MakeBrushTip(brush), nullptr);
    EXPECT_EQ(dialog.GetCurrentBrush(&brush, kBrushPattern), nullptr);

    // With a usable picture the same window hands its tips out again.
    PictureRef good(Picture(10, 10, 1));
    dialog.kindRecords[kBrushPattern].SetPicture(good.picture);
    EXPECT_EQ(dialog.GetCurrentBrush(&brush), &dialog.currentTip);
    EXPECT_EQ(dialog.currentTipDirty, 0);
    EXPECT_EQ(dialog.GetEdgeTip(), &dialog.edgeTip);
    EXPECT_EQ(dialog.edgeTip.maskSide, 2 + 10); // soft
}

// Without its controls the window hands out the default brush; a kind override builds the spare tip
// with that kind's picture and leaves the current tip alone.
TEST_F(BrushParamDialogTest, BrushesFromAWindowWithoutControlsUseTheDefaults)
{
    PictureRef tile(Picture(12, 12, 9));
    BrushParamDialog dialog;
    dialog.kindRecords[kBrushTile].SetPicture(tile.picture);
    BrushObject brush;
    Fill(brush, 1);
    BrushTip* tip = dialog.GetCurrentBrush(&brush);
    EXPECT_EQ(tip, &dialog.currentTip);
    EXPECT_TRUE(brush.IsEqual(BrushObject()));
    EXPECT_EQ(brush.picture, nullptr);
    EXPECT_EQ(dialog.currentTip.maskSide, 16 + 10); // soft
    EXPECT_EQ(dialog.GetBrushSize(), 16);

    EXPECT_EQ(dialog.GetCurrentBrush(&brush, kBrushTile), &dialog.spareTip);
    EXPECT_EQ(brush.kind, kBrushTile);
    EXPECT_EQ(brush.picture, tile.picture);
    EXPECT_EQ(brush.textureId, 9u);
    EXPECT_EQ(dialog.spareTip.texture, tile.picture->GetBitmap());
    EXPECT_EQ(dialog.recentPatterns[0], nullptr); // a forced kind does not count as a use
}

// Eight pattern pictures are remembered, most recent first; the ninth pushes the oldest out,
// compressed and released, and a picture used again moves to the front.
TEST_F(BrushParamDialogTest, RecentPatternsKeepTheEightLastPictures)
{
    BrushParamDialog dialog;
    dialog.currentKind = kBrushPattern;
    std::vector<std::unique_ptr<PictureRef>> pictures;
    for (int i = 0; i < 9; i++) {
        pictures.push_back(std::make_unique<PictureRef>(Picture(8, 8, i + 1)));
        dialog.kindRecords[kBrushPattern].SetPicture(pictures.back()->picture);
        ASSERT_NE(dialog.GetCurrentBrush(nullptr), nullptr);
    }
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(dialog.recentPatterns[i], pictures[8 - i]->picture) << "entry " << i;
    KRBitmapObject* first = pictures[0]->picture;
    EXPECT_TRUE(first->GetBitmap()->IsCompressed());
    EXPECT_EQ(first->refCount, 1); // only the test's own reference is left
    EXPECT_EQ(pictures[1]->picture->refCount, 2); // the test's and the list's
    // Entry 3 used again moves to the front; the others shift down behind it.
    KRBitmapObject* entry3 = dialog.recentPatterns[3];
    dialog.kindRecords[kBrushPattern].SetPicture(entry3);
    ASSERT_NE(dialog.GetCurrentBrush(nullptr), nullptr);
    EXPECT_EQ(dialog.recentPatterns[0], entry3);
    EXPECT_EQ(dialog.recentPatterns[1], pictures[8]->picture);
    EXPECT_EQ(dialog.recentPatterns[3], pictures[6]->picture);
    EXPECT_EQ(dialog.recentPatterns[4], pictures[4]->picture);
}

// A pattern of size 100 whose picture has no bitmap stamps a 16-pixel disc, and the cursor shows
// those 16 pixels (it showed 100); the kind buttons switch kinds, none selected being round.
TEST_F(BrushParamDialogTest, KindButtonsSwitchThePanelAndAPatternWithoutBitmapDrawsASmallDisc)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    HWND box = dialog->GetDialogHandle();
    EXPECT_EQ(dialog->currentKind, kBrushCircle);
    EXPECT_EQ(dialog->GetBrushSize(), 16);

    SendMessageW(box, WM_COMMAND, MAKEWPARAM(1199, BN_CLICKED), LPARAM(GetDlgItem(box, 1199)));
    ASSERT_EQ(dialog->currentKind, kBrushPattern);
    EXPECT_EQ(dialog->lastPatternKind, kBrushPattern);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 100.0);
    EXPECT_EQ(dialog->GetBrushSize(), 16);
    BrushObject brush;
    BrushTip* tip = dialog->GetCurrentBrush(&brush);
    ASSERT_EQ(tip, &dialog->currentTip);
    EXPECT_EQ(brush.kind, kBrushPattern);
    EXPECT_FLOAT_EQ(tip->size, 16.0f);
    EXPECT_EQ(tip->maskSide, 16 + 10); // a soft disc of 16 with room for its ring
    EXPECT_EQ(tip->blur, 0);
    EXPECT_FLOAT_EQ(tip->interval, 0.1f);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(box, BrushParamDialog::kRotateId)) ||
                !IsWindowVisible(dialog->GetHandle()));

    // With a picture the cursor follows the picture's scale, rounded up, as the tip does.
    PictureRef picture(Picture(33, 10, 4));
    dialog->kindRecords[kBrushPattern].SetPicture(picture.picture);
    EXPECT_EQ(dialog->GetBrushSize(), 33);
    TypeInto(box, 1056, L"50");
    EXPECT_EQ(dialog->GetBrushSize(), 17);
    ASSERT_EQ(dialog->GetCurrentBrush(&brush), &dialog->currentTip);
    EXPECT_EQ(dialog->GetBrushSize(), int(std::ceil(dialog->currentTip.size)));
    TypeInto(box, 1056, L"100");

    // Clicking the selected pattern button again unselects it: the panel turns round.
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(1199, BN_CLICKED), LPARAM(GetDlgItem(box, 1199)));
    EXPECT_EQ(dialog->kindRadio->GetSelection(), -1);
    EXPECT_EQ(dialog->currentKind, kBrushCircle);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 16.0);
    // The pattern record kept what the panel showed for it.
    EXPECT_FLOAT_EQ(dialog->kindRecords[kBrushPattern].size, 100.0f);
}

// Typing a minimum size above the size raises the size; a density below the minimum density lowers
// the minimum; the kind or slot that is already current changes nothing when chosen again.
TEST_F(BrushParamDialogTest, MinimumsAndMaximumsFollowEachOther)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    HWND box = dialog->GetDialogHandle();
    TypeInto(box, 1156, L"40");
    EXPECT_DOUBLE_EQ(dialog->minSizeSlider->GetCurrentValue(), 40.0);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 40.0);
    TypeInto(box, 1056, L"30");
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 30.0);
    EXPECT_DOUBLE_EQ(dialog->minSizeSlider->GetCurrentValue(), 30.0);

    TypeInto(box, 1159, L"70");
    EXPECT_EQ(dialog->minDensitySlider->GetValue(), 70);
    EXPECT_EQ(dialog->densitySlider->GetValue(), 100);
    TypeInto(box, 1061, L"50");
    EXPECT_EQ(dialog->densitySlider->GetValue(), 50);
    EXPECT_EQ(dialog->minDensitySlider->GetValue(), 50);
    TypeInto(box, 1159, L"80");
    EXPECT_EQ(dialog->densitySlider->GetValue(), 80);

    // The same slot or kind again: the slot keeps its stored brush although the panel changed.
    const float stored = dialog->slots[0].size;
    EXPECT_TRUE(dialog->OnItemNotify(box, BrushParamDialog::kSlotRadioId, 0, 0, 0, 0, 0));
    EXPECT_TRUE(dialog->OnItemNotify(box, BrushParamDialog::kKindRadioId, 0, -1, 0, 0, 0));
    EXPECT_FLOAT_EQ(dialog->slots[0].size, stored);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 30.0);
    EXPECT_FALSE(dialog->OnItemNotify(box, BrushParamDialog::kIntervalId, 0, 5, 0, 0, 0));
}

// Another slot saves the panel into the one left and loads the other; SetBrush replaces the current
// slot's drawing settings and shows them.
TEST_F(BrushParamDialogTest, SlotsKeepTheirBrushes)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    HWND box = dialog->GetDialogHandle();
    TypeInto(box, 1056, L"12.5");
    SendMessageW(box, WM_COMMAND, MAKEWPARAM(1034, BN_CLICKED), LPARAM(GetDlgItem(box, 1034)));
    ASSERT_EQ(dialog->currentSlot, 1);
    EXPECT_FLOAT_EQ(dialog->slots[0].size, 12.5f);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 32.0);

    BrushObject brush;
    Fill(brush, 2);
    brush.kind = kBrushTile;
    brush.name = "keep";
    dialog->slots[1].name = "slot";
    dialog->SetBrush(&brush);
    EXPECT_EQ(dialog->currentKind, kBrushTile);
    EXPECT_EQ(dialog->kindRadio->GetSelection(), 1);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), double(brush.size));
    EXPECT_EQ(dialog->jitterScaleSlider->GetValue(), brush.textureScale);
    EXPECT_EQ(dialog->blurSlider->GetValue(), brush.blur);
    EXPECT_FALSE(dialog->pressureSizeBox->GetCheck());
    EXPECT_STREQ(dialog->slots[1].name.GetData(), "slot");

    dialog->SwitchSlot(0);
    EXPECT_EQ(dialog->slotRadio->GetSelection(), 0);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 12.5);
    EXPECT_EQ(dialog->slots[1].kind, kBrushTile);
    EXPECT_FLOAT_EQ(dialog->slots[1].size, brush.size);
}

// Start-up with a valid file shows its current slot and gives the tile kind the pattern's picture;
// shut-down writes the file back and the window's rectangle into entry 1.
TEST_F(BrushParamDialogTest, StartUpReadsAndShutDownWritesTheSettings)
{
    BrushParamDialog written;
    written.currentSlot = 1;
    written.slots[1].kind = kBrushCircle;
    written.slots[1].size = 7.5f;
    written.kindRecords[kBrushPattern].SetPicture(Picture(5, 5, 12));
    written.kindRecords[kBrushPattern].textureId = 12;
    WriteBytes(SettingsFile("BrushParam.dat"), Written([&](KRFile& f) { return written.WriteSettingsTo(f); }));

    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->currentSlot, 1);
    EXPECT_EQ(dialog->slotRadio->GetSelection(), 1);
    EXPECT_DOUBLE_EQ(dialog->sizeSlider->GetCurrentValue(), 7.5);
    ASSERT_NE(dialog->kindRecords[kBrushTile].picture, nullptr);
    EXPECT_EQ(dialog->kindRecords[kBrushTile].picture, dialog->kindRecords[kBrushPattern].picture);
    EXPECT_EQ(dialog->kindRecords[kBrushTile].textureId, 12u);

    TypeInto(dialog->GetDialogHandle(), 1056, L"9");
    RECT placed = {};
    GetWindowRect(dialog->GetHandle(), &placed);
    main.toolWindowRects[1] = RECT{};
    dialog->Destroy(true);
    EXPECT_EQ(main.toolWindowRects[1].left, placed.left);
    EXPECT_EQ(main.toolWindowRects[1].bottom, placed.bottom);
    const std::vector<uint8_t> bytes = ReadBytes(SettingsFile("BrushParam.dat"));
    BrushParamDialog reread;
    EXPECT_EQ(ReadPrefix(bytes, bytes.size(), [&](KRFile& f) { return reread.ReadSettingsFrom(f); }), 10);
    EXPECT_FLOAT_EQ(reread.slots[1].size, 9.0f);
}

// The window is "ブラシ設定" at entry 1 of the tool-window rectangles, hidden unless that entry is visible.
TEST_F(BrushParamDialogTest, OpensAtItsToolWindowRectangle)
{
    main.toolWindowVisible[1] = 1;
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    wchar_t title[32] = {};
    GetWindowTextW(dialog->GetHandle(), title, 32);
    EXPECT_STREQ(title, L"ブラシ設定");
    RECT rect = {};
    GetWindowRect(dialog->GetHandle(), &rect);
    EXPECT_EQ(rect.left, main.toolWindowRects[1].left);
    EXPECT_EQ(rect.top, main.toolWindowRects[1].top);
    EXPECT_TRUE(IsWindowVisible(dialog->GetHandle()));
    EXPECT_NE(GetWindowLongW(dialog->GetHandle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
}
