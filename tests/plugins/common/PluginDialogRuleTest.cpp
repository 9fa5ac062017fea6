/*
 * Checks how button presses in a dialog turn into applies and stored values, without a real dialog
 * or process. Each test builds a PluginDialogRule over a fake process, presses buttons through
 * OnButton, and compares the returned outcome, the number of applies and the values left in the
 * process. CountApply takes the place of the real apply and reports through file-wide variables;
 * SetUp prepares the process pointer, the count and the answer before each test.
 */
#include <gtest/gtest.h>

#include "plugins/common/PluginDialogRule.h"

namespace {

struct FakeProcess : PluginDialogTarget {
    PluginDialogValues values;
    PluginDialogValues GetValues() const override { return values; }
    void SetValues(const PluginDialogValues& v) override { values = v; }
};

// CountApply takes no arguments, so it finds the running test's process here; SetUp must set the
// pointer first.
FakeProcess* theProcess = nullptr;
int theApplies = 0;
PluginDialogValues theAppliedWith;
bool theApplyAnswer = true;

bool CountApply()
{
    ++theApplies;
    // Copies the values during the apply, because a preview puts the old ones back before OnButton
    // returns.
    theAppliedWith = theProcess->values;
    return theApplyAnswer;
}

PluginDialogValues Values(int32_t a, int32_t b)
{
    PluginDialogValues v;
    v.values[0] = a;
    v.values[1] = b;
    v.count = 2;
    return v;
}

class PluginDialogRuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        process.values = Values(0, 0);
        theProcess = &process;
        theApplies = 0;
        theApplyAnswer = true;
    }
    FakeProcess process;
};

using Outcome = PluginDialogOutcome;

TEST_F(PluginDialogRuleTest, PreviewThenUnchangedOkAppliesOnce)
{
    PluginDialogRule rule(process, CountApply, Values(-1, -1));
    EXPECT_EQ(rule.OnButton(kPluginDialogPreview, Values(3, 1), true), Outcome::kStayOpen);
    EXPECT_EQ(theApplies, 1);
    EXPECT_EQ(theAppliedWith, Values(3, 1)) << "the preview applies the dialog's values";
    EXPECT_EQ(process.values, Values(0, 0)) << "then the process's own values come back";
    EXPECT_EQ(rule.OnButton(kPluginDialogPreview, Values(3, 1), true), Outcome::kStayOpen);
    EXPECT_EQ(theApplies, 1) << "a second unchanged preview applies nothing";
    EXPECT_EQ(rule.OnButton(kPluginDialogOk, Values(3, 1), true), Outcome::kEndOk);
    EXPECT_EQ(theApplies, 1);
    EXPECT_EQ(process.values, Values(3, 1)) << "OK keeps the values";
}

TEST_F(PluginDialogRuleTest, OkAloneAppliesOnceAndAChangeAfterAPreviewAppliesAgain)
{
    PluginDialogRule rule(process, CountApply, Values(-1, -1));
    // The pressed values equal the process's own 0, 0, and one apply is still expected.
    EXPECT_EQ(rule.OnButton(kPluginDialogOk, Values(0, 0), true), Outcome::kEndOk);
    EXPECT_EQ(theApplies, 1);

    PluginDialogRule second(process, CountApply, Values(-1, -1));
    second.OnButton(kPluginDialogPreview, Values(1, 1), true);
    EXPECT_EQ(second.OnButton(kPluginDialogOk, Values(2, 1), true), Outcome::kEndOk);
    // The count runs on across both rules: one for the first OK, one for the preview, one for the
    // changed OK.
    EXPECT_EQ(theApplies, 3);
    EXPECT_EQ(theAppliedWith, Values(2, 1));
}

TEST_F(PluginDialogRuleTest, CancelInvalidValuesFailedAppliesAndOtherIds)
{
    PluginDialogRule rule(process, CountApply, Values(-1, -1));
    EXPECT_EQ(rule.OnButton(kPluginDialogCancel, Values(5, 5), true), Outcome::kEndCancel);
    EXPECT_EQ(rule.OnButton(1002, Values(5, 5), true), Outcome::kNotMine);
    // With the last argument false, OK neither applies nor stores 5, 5, and the dialog stays open.
    EXPECT_EQ(rule.OnButton(kPluginDialogOk, Values(5, 5), false), Outcome::kStayOpen);
    EXPECT_EQ(theApplies, 0);
    EXPECT_EQ(process.values, Values(0, 0));
    theApplyAnswer = false;
    EXPECT_EQ(rule.OnButton(kPluginDialogPreview, Values(5, 5), true), Outcome::kEndCancel);
}

// A batch's settings dialog has no apply: OK only keeps the values.
TEST_F(PluginDialogRuleTest, WithoutAnApplyOkKeepsTheValues)
{
    PluginDialogRule rule(process, nullptr, Values(-1, -1));
    EXPECT_EQ(rule.OnButton(kPluginDialogOk, Values(4, 2), true), Outcome::kEndOk);
    EXPECT_EQ(process.values, Values(4, 2));
}

} // namespace
