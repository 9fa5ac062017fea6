/*
 * Calls the library's exports directly, checking which names exist, what each selector reports,
 * how selectors are matched and what null handles give. The fixture shares the one binding that
 * TesselLibrary::Get makes, and its SetUp ends a test before a null function pointer could be
 * called. Nothing here prepares a real handle, so no settings dialog is driven and no stored
 * setting is written.
 */
#include "TesselTestSupport.h"

#include <cstring>

namespace {

class TesselTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, which matters because a
        // failed load leaves every bound pointer null.
        ASSERT_NE(lib.module, nullptr) << "tessel.dll did not load";
        ASSERT_NE(lib.dispose, nullptr);
    }
    TesselLibrary& lib = TesselLibrary::Get();
};

TEST_F(TesselTableTest, EveryExportIsFoundByItsPlainNameAndNoUtilityTableIsOffered)
{
    EXPECT_NE(lib.getName, nullptr);
    EXPECT_NE(lib.isSizeChange, nullptr);
    EXPECT_NE(lib.isBatchEnable, nullptr);
    EXPECT_NE(lib.getPhase, nullptr);
    EXPECT_NE(lib.batchPrepare, nullptr);
    EXPECT_NE(lib.batchDispose, nullptr);
    EXPECT_NE(lib.prepare, nullptr);
    EXPECT_NE(lib.dialog, nullptr);
    EXPECT_NE(lib.phase, nullptr);
    EXPECT_NE(lib.execute, nullptr);
    EXPECT_NE(lib.adjustScale, nullptr);
    EXPECT_NE(lib.adjustLocate, nullptr);
    // These two names must stay absent. The prepare call that is bound is ImagePluginPrepare2, so
    // a plain ImagePluginPrepare would be an extra export.
    EXPECT_EQ(::GetProcAddress(lib.module, "PluginGetUtility"), nullptr);
    EXPECT_EQ(::GetProcAddress(lib.module, "ImagePluginPrepare"), nullptr);
}

TEST_F(TesselTableTest, TheSevenRowsAnswerForThemselves)
{
    struct Row {
        const char* selector;
        const char* name;
        bool batch;
        int32_t phases;
        bool sizeChange;
    };
    // Only the two chan_ rows refuse a batch, only chan_merge has a second phase, and only scaling
    // changes the size.
    const Row rows[] = {
        {"gray", "グレースケール", true, 1, false},     {"mono", "2階調化", true, 1, false},
        {"nega", "階調の反転", true, 1, false},         {"chan_decomp", "チャンネル分解", false, 1, false},
        {"chan_merge", "チャンネル結合", false, 2, false}, {"col_reduce", "減色", true, 1, false},
        {"scaling", "拡大縮小", true, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selector);
        // The assertion leaves the whole test, so a missing name also leaves the later rows
        // unchecked.
        ASSERT_NE(lib.getName(row.selector), nullptr);
        EXPECT_STREQ(lib.getName(row.selector), row.name);
        EXPECT_EQ(lib.isBatchEnable(row.selector) != 0, row.batch);
        EXPECT_EQ(lib.getPhase(row.selector), row.phases);
        EXPECT_EQ(lib.isSizeChange(row.selector) != 0, row.sizeChange);
    }
}

TEST_F(TesselTableTest, SelectorsMatchIgnoringAsciiCaseAndNothingElse)
{
    for (const char* selector : {"GRAY", "Gray", "gray"}) {
        SCOPED_TRACE(selector);
        EXPECT_STREQ(lib.getName(selector), "グレースケール");
        EXPECT_EQ(lib.getPhase(selector), 1);
    }
    // Near misses on "gray": a trailing space, a longer word, a prefix, an empty string and null.
    for (const char* selector : {"gray ", "grayscale", "gra", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(selector == nullptr ? "(null)" : selector);
        EXPECT_EQ(lib.getName(selector), nullptr);
        EXPECT_EQ(lib.getPhase(selector), 0);
        EXPECT_FALSE(lib.isBatchEnable(selector));
        EXPECT_FALSE(lib.isSizeChange(selector));
        // One flag serves both prepare calls and must still be 0 after them: an unknown selector
        // is a failure, not a cancel by the user.
        int32_t cancelled = 0;
        EXPECT_EQ(lib.prepare(selector, 4, 4, 1, 0, -1, 0, 0, 1, nullptr, &cancelled, nullptr), nullptr);
        EXPECT_EQ(lib.batchPrepare(selector, nullptr, &cancelled), nullptr);
        EXPECT_EQ(cancelled, 0);
        EXPECT_FALSE(lib.batchDispose(selector, nullptr));
    }
}

TEST_F(TesselTableTest, NullHandlesGiveTheNeutralResults)
{
    EXPECT_FALSE(lib.dispose("gray", nullptr));
    // With a known selector a null batch handle counts as disposed, whereas an unknown selector
    // gives false for the same call.
    EXPECT_TRUE(lib.batchDispose("gray", nullptr));
    EXPECT_EQ(lib.dialog("gray", nullptr, nullptr), 0);
    int32_t width = 1;
    int32_t height = 1;
    int32_t inspect = 0;
    EXPECT_EQ(lib.phase("gray", nullptr, 0, &width, &height, nullptr, nullptr, nullptr, &inspect), 0);
    double x = 1.0;
    double y = 1.0;
    EXPECT_FALSE(lib.adjustLocate("gray", nullptr, 0, 0, -1, &x, &y));
    // The call's effect can only be seen through its arguments, so x must still hold the 1.0 it
    // was given.
    lib.adjustScale("gray", nullptr, 0, 0, &x, &y);
    EXPECT_EQ(x, 1.0);
}

// The channel processes cannot run in a batch: no object, and the batch is not cancelled.
TEST_F(TesselTableTest, BatchPrepareOfAChannelProcessGivesNullWithoutCancelling)
{
    for (const char* selector : {"chan_decomp", "chan_merge"}) {
        SCOPED_TRACE(selector);
        int32_t cancelled = 0;
        EXPECT_EQ(lib.batchPrepare(selector, nullptr, &cancelled), nullptr);
        EXPECT_EQ(cancelled, 0);
    }
}

} // namespace
