/*
 * Pins down two routes to an image type number: the file extension and the leading bytes,
 * including a look inside the KRDeflate container. Plain formats are tested with short
 * hand-written prefixes, while containers are produced by the real writer on a memory file, so
 * recognition runs on headers the writer itself made. Both routes share one numbering, with -1 for
 * unknown input.
 */
#include "foundation/imaging/KRImageFileType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A real container from the writer holding plain, enciphered with password when one is given.
Bytes Container(const std::string& plain, const char* password)
{
    KRMemoryFile* file = KRCreateMemoryFile(1024);
    KRDeflate writer;
    EXPECT_TRUE(writer.Open(file, password));
    EXPECT_TRUE(writer.Write(plain.data(), 0, static_cast<int32_t>(plain.size()), true));
    EXPECT_TRUE(writer.Close());
    // Close has to come first so that the container is complete, and the bytes are copied out
    // because the file is deleted before the result is returned.
    Bytes out(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    delete file;
    return out;
}

int TypeOf(const Bytes& b)
{
    return KRGetImageFileType(b.data(), static_cast<uint32_t>(b.size()));
}

} // namespace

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
    // The round trip makes jpg and jpeg keep separate numbers: 1 and 2 each have to come back as
    // themselves.
    for (int type = 0; type < kImageTypeCount; type++)
        EXPECT_EQ(KRFindImageFileExtension(KRGetImageFileExtension(type)), type);
    EXPECT_EQ(KRGetImageFileExtension(-1), nullptr);
    EXPECT_EQ(KRGetImageFileExtension(kImageTypeCount), nullptr);
}

TEST(KRImageFileTypeTest, RecognisesTypesFromTheirFirstBytes)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int type;
    };
    // The cut entries stop one byte short of a prefix that is accepted elsewhere or in full, such
    // as 5 of GIF's 6 bytes. JPEG data reports 1, since the bytes cannot tell jpg from jpeg.
    const Case cases[] = {
        {"texture stream", {0x41, 0x74}, 9},
        {"krf stream", {0x41, 0x66, 0, 0}, 10},
        {"TIFF little-endian", {'I', 'I', '*'}, 4},
        {"TIFF big-endian", {'M', 'M', 0, '*'}, 4},
        {"GIF87a", {'G', 'I', 'F', '8', '7', 'a'}, 3},
        {"GIF89a", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, 3},
        {"GIF cut to 5 bytes", {'G', 'I', 'F', '8', '7'}, -1},
        {"BMP", {'B', 'M', 0x36, 0, 0, 0}, 0},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, 1},
        {"JPEG cut to 2 bytes", {0xFF, 0xD8}, -1},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 5},
        {"PNG cut to 7 bytes", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, -1},
        {"DDS", {'D', 'D', 'S', ' ', 0x7C, 0, 0, 0}, 6},
        {"DDS without its space", {'D', 'D', 'S', 'X'}, -1},
        {"one byte", {'B'}, -1},
        {"ZIP", {'P', 'K', 3, 4}, -1},
        {"container signature alone", {0x41, 0xFA}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TypeOf(c.bytes), c.type);
    }
    // The length of 8 claims data that is not there, so the null pointer itself has to be checked.
    EXPECT_EQ(KRGetImageFileType(nullptr, 8), -1);
}

TEST(KRImageFileTypeTest, LooksIntoContainersWithoutAPassword)
{
    struct Case {
        const char* what;
        Bytes bytes;
        int type;
    };
    const std::string body(300, 'x');
    const Case cases[] = {
        {"hdi", Container("KRim" + body, nullptr), 7},
        {"ov2", Container("KRo2" + body, nullptr), 8},
        {"ov2 with a password", Container("KRo2" + body, "secret"), -1},
        {"other contents", Container("BM" + body, nullptr), -1},
        {"shorter than a magic", Container("KRo", nullptr), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stops before the two indexed reads below if the writer produced too little.
        ASSERT_GE(c.bytes.size(), 16u);
        // Bytes 0x41 and 0xFA read low byte first give 0xFA41. The enciphered container carries
        // this signature too, so its -1 comes from what follows, not from a different start.
        EXPECT_EQ(c.bytes[0] | (c.bytes[1] << 8), 0xFA41);
        EXPECT_EQ(TypeOf(c.bytes), c.type);
    }
    Bytes cut = Container("KRo2" + body, nullptr);
    // Ten bytes keep the signature but fall below the 16 that the containers above have at least.
    cut.resize(10);
    EXPECT_EQ(TypeOf(cut), -1) << "a header cut short does not open";
}
