/*
 * Checks a sorted insert into an integer array by the index it returns and by the order it leaves
 * behind. Fixed rows pin the position among equal and unevenly spaced keys, then 500 pseudo-random
 * inserts grow one array.
 */
#include <gtest/gtest.h>

#include "foundation/core/KRArray.h"

namespace {

void Fill(KRArray<int>* array, std::initializer_list<int> values)
{
    array->RemoveAll();
    for (int v : values)
        array->Add(v);
}

} // namespace

TEST(KRArrayInsertSorted, PlacesAfterEqualElements)
{
    // Each expected index is the number of elements not greater than the value: 5 into 1, 5, 9
    // gives 2, just after the existing 5.
    const struct {
        std::initializer_list<int> before;
        int value;
        int index;
    } rows[] = {
        {{}, 4, 0},
        {{1, 5, 9}, 5, 2},
        {{1, 5, 9}, 0, 0},
        {{1, 5, 9}, 9, 3},
        {{1, 5, 9}, 12, 3},
        {{3, 8}, 5, 1},
        {{3, 8}, 3, 1},
        {{10, 20, 30, 40, 50}, 30, 3},
        {{10, 20, 30, 40, 50}, 11, 1},
        {{10, 20, 30, 40, 50}, 49, 4},
        {{10, 20, 20, 20, 20, 20, 90}, 20, 6},      // the guess lands before a run of equals
        {{1, 2, 3, 4, 5, 6, 1000000}, 7, 6},        // skewed keys: the guess is far too low
        {{-2000000000, 0, 2000000000}, 1, 2},       // spans past 32 bits
        {{5, 5, 5, 5}, 5, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        KRArray<int> array;
        Fill(&array, row.before);
        EXPECT_EQ(array.InsertSorted(row.value), row.index);
        ASSERT_EQ(array.GetCount(), static_cast<int>(row.before.size()) + 1);
        EXPECT_EQ(array[row.index], row.value);
        // The returned index alone would not reveal neighbours disturbed by the shift.
        for (int i = 1; i < array.GetCount(); i++)
            EXPECT_LE(array[i - 1], array[i]);
    }
}

TEST(KRArrayInsertSorted, BuildsASortedArrayFromScatteredValues)
{
    KRArray<int> array;
    unsigned seed = 12345;
    for (int i = 0; i < 500; i++) {
        seed = seed * 1103515245u + 12345u;
        // The cast comes before the subtraction, so the keys run from -300 to 699 instead of
        // wrapping as unsigned.
        ASSERT_GE(array.InsertSorted(static_cast<int>((seed >> 8) % 1000) - 300), 0);
    }
    ASSERT_EQ(array.GetCount(), 500);
    for (int i = 1; i < 500; i++)
        ASSERT_LE(array[i - 1], array[i]) << i;
}
