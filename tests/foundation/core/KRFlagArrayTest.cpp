/*
 * Checks that a bit array stores 32 flags to a word with the word count rounded up, and that bits
 * outside the current size read as clear.
 */
#include "foundation/core/KRFlagArray.h"

#include <gtest/gtest.h>

TEST(FlagArray, BitsPackIntoWords)
{
    KRFlagArray flags;
    ASSERT_TRUE(flags.SetSize(33));
    EXPECT_EQ(flags.GetWordCount(), 2);
    // Bit 31 ends the first word and bit 32 starts the second, so a wrong word index or mask shows
    // in the neighbours.
    const int on[] = {0, 5, 31, 32};
    for (int i : on)
        flags.Set(i, true);
    for (int i = 0; i < 33; i++) {
        SCOPED_TRACE(i);
        const bool expected = i == 0 || i == 5 || i == 31 || i == 32;
        EXPECT_EQ(flags.Get(i), expected);
    }
    flags.Set(5, false);
    EXPECT_FALSE(flags.Get(5));
    EXPECT_TRUE(flags.Get(31));

    struct Row {
        int bits;
        int words;
    };
    for (const Row row : {Row{0, 0}, Row{1, 1}, Row{32, 1}, Row{64, 2}, Row{65, 3}}) {
        SCOPED_TRACE(row.bits);
        KRFlagArray f;
        ASSERT_TRUE(f.SetSize(row.bits));
        EXPECT_EQ(f.GetWordCount(), row.words);
    }
    EXPECT_FALSE(flags.SetSize(-1));
}

TEST(FlagArray, BitsUncoveredAgainReadAsClear)
{
    KRFlagArray flags;
    ASSERT_TRUE(flags.SetSize(40));
    flags.Set(39, true);
    flags.Set(3, true);
    // Sizes 35 and 40 both take two words, so bit 39 reads clear only if its bit is cleared too.
    ASSERT_TRUE(flags.SetSize(35));
    ASSERT_TRUE(flags.SetSize(40));
    EXPECT_FALSE(flags.Get(39)) << "a shrink forgets the bits it cut";
    EXPECT_TRUE(flags.Get(3));
    flags.Set(40, true);
    EXPECT_FALSE(flags.Get(40)) << "outside the size nothing is kept";
    EXPECT_FALSE(flags.Get(-1));
}
