/*
 * Runs the path fill dialog through DoModal while a script works its controls, then compares the
 * returned record with the values under HKEY_CURRENT_USER. DoModal returns only when the dialog
 * ends, so a script is made before the call it serves and its results are read after it. The
 * dialog has two forms, chosen by the last argument (false for fill-all, true for intersect), and
 * they store under separate keys. The tests write to the real registry of the user, so SetUp
 * empties both keys first and the expected absences hold.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "app/shell/PathFillDialog.h"
#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"

namespace {

const char* const kFillAllKey = "Software\\haldo\\orvik2\\Option\\Path\\FillAll";
const char* const kIntersectKey = "Software\\haldo\\orvik2\\Option\\Path\\Intersect";

// The result is ignored because a missing key is the normal case on a fresh account. RegDeleteKeyA
// removes the key with its values but refuses one that has subkeys.
void DeleteKey(const char* path)
{
    RegDeleteKeyA(HKEY_CURRENT_USER, path);
}

class PathFillDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The base TearDown sets this pointer back to null, and it runs before the fixture's
        // members are destroyed, so the pointer does not outlive main.
        theMainWindow = &main;
        DeleteKey(kFillAllKey);
        DeleteKey(kIntersectKey);
    }

    ShellMainWindow main;
    // Members are built with the fixture, before SetUp runs, so both snapshots exist by the time
    // the keys are deleted. A value name that the dialog starts to store belongs in these lists
    // too.
    RegistryKeySnapshot savedFillAll{kFillAllKey, {"Type", "Region", "Create", "Target"}};
    RegistryKeySnapshot savedIntersect{kIntersectKey, {"Type", "Region", "Create", "Target"}};
};

// The fill-all form: the four choices come back in the record and are stored as REG_DWORD; the next
// run offers them again.
TEST_F(PathFillDialogTest, FillAllStoresTheFourChoicesAndOffersThemAgain)
{
    std::vector<int> counts;
    {
        // The inner block ends this script before the second one is made; both wait for the same
        // title.
        DialogScript script(L"全領域を塗る", [&](HWND, HWND dialog) {
            // The counts are gathered as Type, Region, Target, Create, while the second run below
            // reads Create before Target. The expected lists follow these two orders.
            for (int combo : {PathFillDialog::kTypeId, PathFillDialog::kRegionId, PathFillDialog::kTargetId,
                              PathFillDialog::kCreateId})
                counts.push_back(DialogScript::Count(dialog, combo));
            // Choices are zero-based: Region 5 is the last of six entries and Target 2 the last of
            // three. None is 0, the value an untouched record holds, so a choice that got lost
            // would show.
            DialogScript::Choose(dialog, PathFillDialog::kTypeId, 2);
            DialogScript::Choose(dialog, PathFillDialog::kRegionId, 5);
            DialogScript::Choose(dialog, PathFillDialog::kCreateId, 1);
            DialogScript::Choose(dialog, PathFillDialog::kTargetId, 2);
            DialogScript::Click(dialog, IDOK);
        });
        PathFillSettings settings;
        ASSERT_TRUE(PathFillDialog::DoModal(&main, nullptr, settings, false));
        EXPECT_EQ(counts, (std::vector<int>{4, 6, 3, 3}));
        EXPECT_EQ(settings.Type, 2);
        EXPECT_EQ(settings.Region, 5);
        EXPECT_EQ(settings.Create, 1);
        EXPECT_EQ(settings.Target, 2);
    }
    EXPECT_TRUE(IsDword(ReadValue(kFillAllKey, "Type"), 2));
    EXPECT_TRUE(IsDword(ReadValue(kFillAllKey, "Region"), 5));
    EXPECT_TRUE(IsDword(ReadValue(kFillAllKey, "Create"), 1));
    EXPECT_TRUE(IsDword(ReadValue(kFillAllKey, "Target"), 2));
    EXPECT_FALSE(ReadValue(kIntersectKey, "Target").present) << "the intersect form keeps its own";

    std::vector<int> offered;
    DialogScript again(L"全領域を塗る", [&](HWND, HWND dialog) {
        for (int combo : {PathFillDialog::kTypeId, PathFillDialog::kRegionId, PathFillDialog::kCreateId,
                          PathFillDialog::kTargetId})
            offered.push_back(DialogScript::Selection(dialog, combo));
        DialogScript::Click(dialog, IDCANCEL);
    });
    // The record passed in is fresh, so the selections 2, 5, 1, 2 can come only from what the
    // first run stored.
    PathFillSettings zero;
    EXPECT_FALSE(PathFillDialog::DoModal(&main, nullptr, zero, false));
    EXPECT_EQ(offered, (std::vector<int>{2, 5, 1, 2}));
}

// The intersect form asks for the target paths alone and stores "Target" alone under its own key.
TEST_F(PathFillDialogTest, IntersectFormWritesTheTargetAlone)
{
    bool onlyTarget = false;
    DialogScript script(L"交点に制御点を挿入", [&](HWND, HWND dialog) {
        // Checked inside the script, since the controls are gone once DoModal returns.
        onlyTarget = GetDlgItem(dialog, PathFillDialog::kTypeId) == nullptr &&
                     DialogScript::Count(dialog, PathFillDialog::kTargetId) == 3;
        DialogScript::Choose(dialog, PathFillDialog::kTargetId, 1);
        DialogScript::Click(dialog, IDOK);
    });
    PathFillSettings settings;
    ASSERT_TRUE(PathFillDialog::DoModal(&main, nullptr, settings, true));
    EXPECT_TRUE(onlyTarget);
    EXPECT_EQ(settings.Target, 1);
    EXPECT_TRUE(IsDword(ReadValue(kIntersectKey, "Target"), 1));
    // The record still has these three fields in the intersect form, but they must not reach the
    // registry, under this key or the other.
    for (const char* name : {"Type", "Region", "Create"})
        EXPECT_FALSE(ReadValue(kIntersectKey, name).present) << name;
    EXPECT_FALSE(ReadValue(kFillAllKey, "Target").present);
}

// A value outside its list or of another size is not taken: the caller's value stays.
TEST_F(PathFillDialogTest, StoredValuesOutsideTheirListsLeaveTheCallersValues)
{
    // Type 3 is the last of four entries and is taken; Region 6 is one past the last of six and is
    // refused. The pair tests both sides of the upper limit.
    WriteDword(kFillAllKey, "Type", 3);
    WriteDword(kFillAllKey, "Region", 6);
    const WORD shortValue = 1;
    WriteValue(kFillAllKey, "Create", REG_BINARY, &shortValue, sizeof(shortValue));
    WriteDword(kFillAllKey, "Target", 0xFFFFFFFFu);
    PathFillSettings settings;
    // Starts at 1 and not 0, so a kept value can be told from one reset to zero. The stored
    // 0xFFFFFFFF reads as -1 in a signed int, which a check of the upper limit alone would let
    // through.
    settings.Target = 1;
    // The answer is true although three of the four values are refused, so it does not mean that
    // the whole record was filled.
    EXPECT_TRUE(PathFillDialog::ReadSettings(settings, false));
    EXPECT_EQ(settings.Type, 3);
    EXPECT_EQ(settings.Region, 0) << "a region of 6 is no entry";
    EXPECT_EQ(settings.Create, 0) << "two bytes are no value";
    EXPECT_EQ(settings.Target, 1) << "-1 is no entry";

    // The intersect form reads only its own target; a missing key changes nothing.
    PathFillSettings intersect;
    intersect.Type = 2;
    // SetUp deleted the intersect key, hence false; the fill-all values written above do not stand
    // in for it.
    EXPECT_FALSE(PathFillDialog::ReadSettings(intersect, true));
    // A Type under the intersect key is ignored: the record keeps its 2 and does not take this 1.
    WriteDword(kIntersectKey, "Type", 1);
    WriteDword(kIntersectKey, "Target", 2);
    EXPECT_TRUE(PathFillDialog::ReadSettings(intersect, true));
    EXPECT_EQ(intersect.Type, 2);
    EXPECT_EQ(intersect.Target, 2);
}

// Cancel keeps what was stored and reports no choice.
TEST_F(PathFillDialogTest, CancelStoresNothing)
{
    // One value is stored beforehand and Region is not, so the test sees both an overwritten value
    // and a newly made one.
    WriteDword(kFillAllKey, "Type", 1);
    DialogScript script(L"全領域を塗る", [](HWND, HWND dialog) {
        DialogScript::Choose(dialog, PathFillDialog::kTypeId, 3);
        DialogScript::Choose(dialog, PathFillDialog::kRegionId, 2);
        DialogScript::Click(dialog, IDCANCEL);
    });
    PathFillSettings settings;
    EXPECT_FALSE(PathFillDialog::DoModal(&main, nullptr, settings, false));
    // Needed beside the false result: a dialog that never opened would also return false and store
    // nothing.
    EXPECT_TRUE(script.Ran());
    EXPECT_TRUE(IsDword(ReadValue(kFillAllKey, "Type"), 1));
    EXPECT_FALSE(ReadValue(kFillAllKey, "Region").present);
}

} // namespace
