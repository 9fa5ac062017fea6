#include "foundation/imaging/KRImageFileType.h"

#include <gtest/gtest.h>

TEST(KRImageFileTypeTest, ExtensionsMapBothWaysIgnoringAsciiCase)
{
    struct Case {
        const char* extension;
        int type;
    };
    const Case cases[] = {{"bmp", 0},  {"JPG", 1},  {"jpeg", 2}, {"Gif", 3},    {"tiff", 4}, {"PNG", 5},
                          {"dds", 6},  {"hdi", 7},  {"ov2", 8},  {"krt", 9},    {"KRF", 10}, {"xyz", -1},
                          {"", -1},    {"pn", -1},  {"pngx", -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension ? c.extension : "(null)");
        EXPECT_EQ(KRFindImageFileExtension(c.extension), c.type);
    }
    for (int type = 0; type < kImageTypeCount; type++)
        EXPECT_EQ(KRFindImageFileExtension(KRGetImageFileExtension(type)), type);
    EXPECT_EQ(KRGetImageFileExtension(-1), nullptr);
    EXPECT_EQ(KRGetImageFileExtension(kImageTypeCount), nullptr);
}
