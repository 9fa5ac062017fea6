/*
 * Tests dialog items that hold a number and show it through controls such as an edit field,
 * arrows, a trackbar or a progress bar. Each test builds an item, creates a real dialog around it,
 * sends input as window messages and reads back texts, positions and the notes the dialog
 * collected. Typed text is handled in two stages: a usable new value is noted while typing, but
 * the field's text is rewritten only when it loses the focus. Notes pile up in one list, so tests
 * clear it before the step they count.
 */
#include <windows.h>

#include <commctrl.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32DialogValueItem.h"
#include "tests/foundation/ui/DialogTestSupport.h"
#include "tests/foundation/ui/ValueItemTestResources.h"

namespace {

class ValueItemTest : public DialogTest {
protected:
    // InitCommonControls registers the trackbar, up-down and progress classes. Without them, a
    // dialog template that uses one could not be created.
    void SetUp() override
    {
        DialogTest::SetUp();
        InitCommonControls();
    }

    // Companion fields and arrows are children of the same dialog, so one lookup reaches them all.
    // It needs a created dialog and gives null for an id that the dialog lacks.
    HWND Control(int id) { return GetDlgItem(dialog.GetDialogHandle(), id); }

    std::string Text(int id)
    {
        // Holds up to 255 characters and the terminator; GetWindowTextA cuts longer text.
        char text[256] = {};
        GetWindowTextA(Control(id), text, sizeof text);
        return text;
    }

    // Typing: the edit control raises EN_CHANGE itself.
    void Type(int id, const char* text) { SetWindowTextA(Control(id), text); }

    // The field loses the focus.
    void Leave(int id)
    {
        // The notification goes straight to the dialog without moving the real focus, so this
        // works even when the field never had it.
        SendMessageW(dialog.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(Control(id)));
    }

    // The trackbar is dragged to position and reports it as it does.
    void Drag(int id, int position)
    {
        // TBM_SETPOS moves the thumb without telling the parent, so the scroll message follows by
        // hand. The position is set first, so the control and the message agree.
        SendMessageW(Control(id), TBM_SETPOS, TRUE, position);
        SendMessageW(dialog.GetDialogHandle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position),
                     reinterpret_cast<LPARAM>(Control(id)));
    }

    // One click on an arrow of an up-down control that has no buddy integer of its own.
    LRESULT Arrow(int id, int delta)
    {
        // The position in the structure stays 0, so an item that added the delta to it would get a
        // wrong result; it has to start from its own value. A returned 0 lets the control move,
        // anything else stops it.
        NMUPDOWN change = {};
        change.hdr.hwndFrom = Control(id);
        change.hdr.idFrom = static_cast<UINT_PTR>(id);
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        return SendMessageW(dialog.GetDialogHandle(), WM_NOTIFY, static_cast<WPARAM>(id),
                            reinterpret_cast<LPARAM>(&change));
    }

    // Drops the ids and keeps order and repeats, so a value notified twice shows up as two
    // entries.
    std::vector<int64_t> Values()
    {
        std::vector<int64_t> values;
        for (const ItemNote& note : dialog.notes)
            values.push_back(note.value);
        return values;
    }

    // Serves one Create per test; the test that needs a dialog for each row makes its own.
    TestDialog dialog;
};

} // namespace

// A comma is a thousands mark, not the end of the number; typing notifies only real changes.
TEST_F(ValueItemTest, SpinClampsTypedNumbersNotifiesChangesOnceAndRewritesOnLeaving)
{
    auto* spin = new KRWin32DialogItemSpin(TEST_SPIN_ARROWS, 50, 1, 100, TEST_SPIN_EDIT);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {spin})));
    EXPECT_EQ(Text(TEST_SPIN_EDIT), "50");
    dialog.notes.clear();

    // Each string is the whole field after one more key. They read as 1, 1, 10, 100 and 1000, the
    // last clamped to 100, so only three of the five change the value.
    for (const char* keystrokes : {"1", "1,", "1,0", "1,00", "1,000"})
        Type(TEST_SPIN_EDIT, keystrokes);
    EXPECT_EQ(Values(), (std::vector<int64_t>{1, 10, 100}));
    EXPECT_EQ(Text(TEST_SPIN_EDIT), "1,000") << "the field is left alone while typing";
    Leave(TEST_SPIN_EDIT);
    EXPECT_EQ(Text(TEST_SPIN_EDIT), "100");
    EXPECT_EQ(spin->GetValue(), 100) << "the arrows follow the typed value";
    EXPECT_EQ(dialog.notes.size(), 3u) << "the rewrite notifies nothing more";

    Type(TEST_SPIN_EDIT, "");
    EXPECT_EQ(dialog.notes.size(), 3u) << "an empty field while typing is ignored";
    // Empty text counts as 0 and is raised to the minimum of 1. The value drops from 100 to 1, so
    // this rewrite does notify.
    Leave(TEST_SPIN_EDIT);
    EXPECT_EQ(Text(TEST_SPIN_EDIT), "1") << "leaving an empty field writes it as 0, clamped";
    EXPECT_EQ(dialog.notes.back().value, 1);

    dialog.notes.clear();
    // Sets the position and then sends the scroll message that an up-down control sends its parent
    // after a click.
    SendMessageW(Control(TEST_SPIN_ARROWS), UDM_SETPOS32, 0, 7);
    SendMessageW(dialog.GetDialogHandle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7),
                 reinterpret_cast<LPARAM>(Control(TEST_SPIN_ARROWS)));
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_SPIN_ARROWS, 0, 7}}));

    // The return value is the number actually stored, so a caller can see that 500 became 100.
    EXPECT_EQ(spin->SetValue(500, true, false), 100);
    EXPECT_EQ(Text(TEST_SPIN_EDIT), "100") << "an out-of-range value is written even without force";
}

TEST_F(ValueItemTest, SliderTrackbarWritesTheFieldAndTypingMovesTheTrackbar)
{
    auto* slider = new KRWin32DialogItemSlider(TEST_SLIDER_TRACK, 10, 0, 255, TEST_SLIDER_EDIT, TEST_SLIDER_ARROWS);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {slider})));
    EXPECT_EQ(Text(TEST_SLIDER_EDIT), "10");
    // Starting at -1 keeps an unanswered message from passing for a lower limit of 0.
    int low = -1;
    int high = -1;
    SendMessageW(Control(TEST_SLIDER_ARROWS), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                 reinterpret_cast<LPARAM>(&high));
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255) << "the arrows share the range";
    dialog.notes.clear();

    Drag(TEST_SLIDER_TRACK, 128);
    EXPECT_EQ(Text(TEST_SLIDER_EDIT), "128");
    // Writing the field raises EN_CHANGE, which must not be taken for typing: one drag gives
    // exactly one note, under the trackbar's id.
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_SLIDER_TRACK, 0, 128}}));

    dialog.notes.clear();
    // Reads as 1000 and is clamped to 255, so the trackbar goes to its end at once while the field
    // keeps the typed text until it is left. The rewrite to 255 changes no value and adds no note.
    Type(TEST_SLIDER_EDIT, "1,000");
    EXPECT_EQ(SendMessageW(Control(TEST_SLIDER_TRACK), TBM_GETPOS, 0, 0), 255);
    EXPECT_EQ(Values(), (std::vector<int64_t>{255}));
    Leave(TEST_SLIDER_EDIT);
    EXPECT_EQ(Text(TEST_SLIDER_EDIT), "255");
    EXPECT_EQ(slider->GetValue(), 255);
    EXPECT_EQ(dialog.notes.size(), 1u);

    // The item answers for its companions as well, by id and by handle, and enabling or disabling
    // it reaches them too.
    EXPECT_TRUE(slider->HasId(TEST_SLIDER_ARROWS));
    EXPECT_TRUE(slider->HasHandle(Control(TEST_SLIDER_EDIT)));
    EXPECT_FALSE(slider->HasId(0)) << "an absent companion's id 0 never matches";
    slider->Enable(false);
    EXPECT_FALSE(IsWindowEnabled(Control(TEST_SLIDER_EDIT)));
    EXPECT_FALSE(IsWindowEnabled(Control(TEST_SLIDER_ARROWS)));
}

TEST_F(ValueItemTest, DecimalSpinStepsByTheLastDecimalAndRewritesBadText)
{
    // The last argument is the step; 0.0 asks for one unit of the last decimal, so a precision of
    // 2 gives 0.01.
    auto* spin = new KRWin32DialogItemDecimalSpin(TEST_DSPIN_ARROWS, TEST_DSPIN_EDIT, 2, 0.5, 0.0, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(spin->GetStep(), 0.01);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {spin})));
    EXPECT_EQ(Text(TEST_DSPIN_EDIT), "0.50");
    dialog.notes.clear();

    EXPECT_EQ(Arrow(TEST_DSPIN_ARROWS, 1), 0) << "the up-down control may move";
    EXPECT_EQ(Text(TEST_DSPIN_EDIT), "0.51");
    // The step also rewrites the field, but that must not notify again. The note carries 0, not
    // 0.51, so the decimal itself has to be read from the item.
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_DSPIN_ARROWS, 0, 0}})) << "one note per step";

    dialog.notes.clear();
    // Text that is no number is ignored while typing. On leaving it becomes 0, which differs from
    // 0.51 and so gives one note.
    Type(TEST_DSPIN_EDIT, "abc");
    EXPECT_TRUE(dialog.notes.empty());
    Leave(TEST_DSPIN_EDIT);
    EXPECT_EQ(Text(TEST_DSPIN_EDIT), "0.00");
    EXPECT_EQ(dialog.notes.size(), 1u);

    Type(TEST_DSPIN_EDIT, "7");
    Leave(TEST_DSPIN_EDIT);
    EXPECT_EQ(Text(TEST_DSPIN_EDIT), "1.00") << "out of range on leaving: clamped and rewritten";
}

TEST_F(ValueItemTest, DecimalSpinReadsTheFieldWithAStatus)
{
    auto* spin = new KRWin32DialogItemDecimalSpin(TEST_DSPIN_ARROWS, TEST_DSPIN_EDIT, 2, 0.5, 0.0, 1.0, 0.0);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {spin})));
    // Commas are dropped before reading, so a lone comma counts as empty and "1,0" is 10. An
    // out-of-range number comes back unclamped with its status, while unreadable text gives 0.
    // "1e999" is too large for a double and counts as no number.
    const struct {
        const char* text;
        double value;
        int status;
    } rows[] = {
        {"0.25", 0.25, 0},
        {"", 0, KRWin32DialogItemDecimalSpin::kStatusEmpty},
        {",", 0, KRWin32DialogItemDecimalSpin::kStatusEmpty},
        {"abc", 0, KRWin32DialogItemDecimalSpin::kStatusNotNumber},
        {"0.5x", 0, KRWin32DialogItemDecimalSpin::kStatusNotNumber},
        {"1e999", 0, KRWin32DialogItemDecimalSpin::kStatusNotNumber},
        {"1,0", 10, KRWin32DialogItemDecimalSpin::kStatusOutOfRange},
        {"-0.5", -0.5, KRWin32DialogItemDecimalSpin::kStatusOutOfRange},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SetWindowTextA(Control(TEST_DSPIN_EDIT), row.text);
        // Starts at -1, so the 0 expected for a good number must have been written by the call.
        int status = -1;
        EXPECT_DOUBLE_EQ(spin->GetValue(&status), row.value);
        EXPECT_EQ(status, row.status);
    }
}

// The fixed form of a large number or of many decimals overran the field's buffer; it must fit
// and read back as the number.
TEST_F(ValueItemTest, DecimalFieldsHoldLargeRangesAndPrecisions)
{
    // In fixed form 1e300 takes 301 digits before the decimals, and 0.5 with 200 decimals takes
    // 202 characters, so both need a shorter form to stay under the 128 checked below. 123456.75
    // with 40 decimals takes 47 and fits.
    const struct {
        int precision;
        double value;
    } rows[] = {{2, 1e300}, {2, -1.7e308}, {200, 0.5}, {40, 123456.75}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.precision);
        TestDialog local;
        // The range spans all finite doubles, so clamping cannot hide a wrong value.
        auto* spin = new KRWin32DialogItemDecimalSpin(TEST_DSPIN_ARROWS, TEST_DSPIN_EDIT, row.precision, row.value,
                                                      -DBL_MAX, DBL_MAX, 1.0);
        ASSERT_TRUE(Create(local, DialogInfo(TEST_VALUE_DIALOG, false, {spin})));
        int status = -1;
        // The tolerance grows with the value, since a fixed one would mean nothing at both 0.5 and
        // 1e300.
        EXPECT_NEAR(spin->GetValue(&status), row.value, std::fabs(row.value) * 1e-14);
        EXPECT_EQ(status, 0);
        EXPECT_LT(GetWindowTextLengthA(GetDlgItem(local.GetDialogHandle(), TEST_DSPIN_EDIT)), 128);
    }
}

// Whole track positions lie inside the range; typed values round up to the next whole position.
TEST_F(ValueItemTest, DecimalSliderMapsValuesToWholeTrackPositions)
{
    auto* slider = new KRWin32DialogItemDecimalSlider(TEST_DSLIDER_TRACK, TEST_DSLIDER_EDIT, 0.0, -2.5, 7.5,
                                                      TEST_DSLIDER_ARROWS);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {slider})));
    HWND track = Control(TEST_DSLIDER_TRACK);
    EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), -3);
    EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), 7);
    EXPECT_EQ(slider->GetHandle(TEST_DSLIDER_EDIT), Control(TEST_DSLIDER_EDIT));
    EXPECT_EQ(slider->GetHandle(TEST_DSLIDER_ARROWS), Control(TEST_DSLIDER_ARROWS));

    // The item keeps 3.2 exactly and only the thumb is rounded, up to 4, so the value cannot be
    // recovered from the track position.
    EXPECT_DOUBLE_EQ(slider->SetValue(3.2, true), 3.2);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 4);
    EXPECT_EQ(Text(TEST_DSLIDER_EDIT), "3.2");

    // Rounding up goes towards the larger number, so -1.5 lands on -1. "1,0" reads as 10, beyond
    // the range, and the thumb stops at 7, the end of the track.
    const struct {
        const char* text;
        int position;
    } rows[] = {{"0", 0}, {"3.2", 4}, {"-1.5", -1}, {"1,0", 7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Type(TEST_DSLIDER_EDIT, row.text);
        EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), row.position);
    }
    Leave(TEST_DSLIDER_EDIT);
    EXPECT_EQ(Text(TEST_DSLIDER_EDIT), "7.5") << "10 is out of range: clamped and rewritten";

    dialog.notes.clear();
    // A drag yields whole numbers only, so position 5 becomes 5.0 in the field and the note can
    // carry it as 5.
    Drag(TEST_DSLIDER_TRACK, 5);
    EXPECT_EQ(Text(TEST_DSLIDER_EDIT), "5.0");
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_DSLIDER_TRACK, 0, 5}}));

    dialog.notes.clear();
    // One click down is one step of 0.1, from 5.0 to 4.9. The note comes under the trackbar's id
    // although the arrows were clicked, and carries 0 because the new value is not whole.
    EXPECT_EQ(Arrow(TEST_DSLIDER_ARROWS, -1), 0);
    EXPECT_EQ(Text(TEST_DSLIDER_EDIT), "4.9");
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{{TEST_DSLIDER_TRACK, 0, 0}}));
}

TEST_F(ValueItemTest, ProgressClampsAndKeepsItsRangeUntilTheDialogExists)
{
    auto* progress = new KRWin32DialogItemProgress(TEST_PROGRESS, 20, 0, 100);
    // Called before the control exists, this has no effect: the range stays 0 to 100, as given to
    // the constructor, and the value stays 20.
    progress->SetRange(0, 10);
    EXPECT_EQ(progress->SetValue(150), 150) << "nothing stored before the control exists";
    EXPECT_EQ(progress->GetValue(), 20);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {progress})));
    // With FALSE the message returns the upper limit of the range.
    EXPECT_EQ(SendMessageW(Control(TEST_PROGRESS), PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(progress->GetValue(), 20);
    EXPECT_EQ(progress->SetValue(150), 100);
    EXPECT_EQ(SendMessageW(Control(TEST_PROGRESS), PBM_GETPOS, 0, 0), 100);
}

TEST_F(ValueItemTest, AMissingBuddyFieldFailsTheDialog)
{
    // No control in the dialog has the id 2999. Create must report failure, not open a dialog
    // whose spin has no field to write to.
    auto* spin = new KRWin32DialogItemSpin(TEST_SPIN_ARROWS, 1, 1, 10, 2999);
    EXPECT_FALSE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {spin})));
}

// Companions follow the right edge of the item's own control sideways and keep their size and row.
TEST_F(ValueItemTest, CompanionsMoveSidewaysWithTheControl)
{
    auto* slider = new KRWin32DialogItemSlider(TEST_SLIDER_TRACK, 10, 0, 255, TEST_SLIDER_EDIT, TEST_SLIDER_ARROWS,
                                               KRWin32DialogItem::kStretchWidth | KRWin32DialogItem::kStretchHeight);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_VALUE_DIALOG, false, {slider})));
    // Measured before Layout runs, as the reference for the shifts checked below.
    const RECT edit = ControlRect(Control(TEST_SLIDER_EDIT));
    const RECT arrows = ControlRect(Control(TEST_SLIDER_ARROWS));
    const SIZE reference = dialog.GetDialogSize();
    const SIZE grown = {reference.cx + 30, reference.cy + 20};
    // The dialog is treated as 30 wider and 20 higher without being resized. The trackbar
    // stretches, so its right edge moves by 30.
    slider->Layout(&grown, &reference, nullptr, false);
    const RECT track = ControlRect(Control(TEST_SLIDER_TRACK));
    EXPECT_EQ(track.right - slider->GetTemplateRect().right, 30);
    // Both edges move by the same 30, so the width is unchanged. Top and bottom stay put even
    // though the item also stretches in height and the dialog grew by 20.
    for (auto [id, before] : {std::pair{TEST_SLIDER_EDIT, edit}, std::pair{TEST_SLIDER_ARROWS, arrows}}) {
        SCOPED_TRACE(id);
        const RECT after = ControlRect(Control(id));
        EXPECT_EQ(after.left, before.left + 30);
        EXPECT_EQ(after.right, before.right + 30);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.bottom, before.bottom);
    }
}
