#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

// The program's text is code page 932 inside and out: the literals are compiled to CP932 bytes and
// the test process runs with code page 932 as its ANSI code page.
TEST(CodePage, LiteralsAreCodePage932)
{
    const unsigned char expected[] = {0x95, 0x5C, 0x8E, 0xA6, 0x00};
    const char* text = "表示";
    ASSERT_EQ(sizeof("表示"), sizeof(expected));
    for (size_t i = 0; i < sizeof(expected); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<unsigned char>(text[i]), expected[i]);
    }
}

TEST(CodePage, ProcessRunsWithCodePage932)
{
    std::printf("process code page: %u\n", GetACP());
    EXPECT_EQ(GetACP(), 932u);
}
