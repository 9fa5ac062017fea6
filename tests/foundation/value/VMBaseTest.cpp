/*
 * Checks what value classes share through VMBase: class identifiers, kind tests, the defaults a
 * bare subclass inherits, and the byte records that Write and Read exchange with a KRMemoryFile.
 * Identifiers are held against two separate CRC computations and a table of literals, so a mistake
 * in one source shows up against the others. The record tests either compare written bytes
 * directly or attach a file to known bytes and read values back. The stream's ok flag carries a
 * failure onward, so a test that reuses a failed file sets it back to 1 first.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/VMFloatSeq.h"
#include "foundation/value/VMIntSeq.h"
#include "foundation/value/VMObject.h"
#include "foundation/value/VMString.h"

namespace {

// The standard table-driven CRC-32, written here independently of the compile-time form the
// headers use.
uint32_t ReferenceCrc32(const char* text)
{
    // Filled on the first call and kept for later ones, so all names share one build.
    static uint32_t table[256];
    static bool built = false;
    if (!built) {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            // One step per bit of the index; the bit shifted out decides whether the polynomial is
            // folded in. For n = 128, seven plain shifts bring c to 1 and the eighth gives
            // 0xEDB88320.
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        built = true;
    }
    // The register starts as all ones and is inverted at the end, so an empty text gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (const char* p = text; *p; p++)
        crc = table[(crc ^ static_cast<uint8_t>(*p)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Copies the bytes out, so the result stays valid whatever later happens to the file.
std::vector<uint8_t> Written(KRMemoryFile& file)
{
    const uint8_t* bytes = file.GetBuffer();
    return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

// A value that overrides nothing beyond what a concrete class must.
class PlainValue : public VMBase {
public:
    uint32_t GetClassId() const override { return 0x12345678u; }
    // Accepts its own identifier alone, not one for VMBase.
    bool IsKindOf(uint32_t classId) const override { return classId == 0x12345678u; }
    int payload = 7;
};

} // namespace

TEST(VMClassIdTest, IdentifiersAreTheCrcOfTheLowerCaseNames)
{
    // The name is hashed at run time, id is the constant from the headers and published is a
    // literal, so the three do not depend on one another.
    struct Row {
        const char* lowerName;
        uint32_t id;
        uint32_t published;
    };
    const Row rows[] = {
        {"vmintseq", VMClassId::kIntSeq, 0x61E7C26F},
        {"vmpoint", VMClassId::kPoint, 0xD73922D2},
        {"vmsize", VMClassId::kSize, 0xDB9F07F5},
        {"vmrect", VMClassId::kRect, 0x9B89101E},
        {"vmpointsize", VMClassId::kPointSize, 0x56670D3B},
        {"vmfloatseq", VMClassId::kFloatSeq, 0x3FF1A80F},
        {"vmvector2", VMClassId::kVector2, 0x55459CDC},
        {"vmboundingbox2", VMClassId::kBoundingBox2, 0xA7BBCC7C},
        {"vmstring", VMClassId::kString, 0xCA007951},
        {"vmobject", VMClassId::kObject, 0xFC136014},
        {"vmbitmapobject", VMClassId::kBitmapObject, 0xDEF1586E},
        {"vmobjectlayer", VMClassId::kObjectLayer, 0xECF454C3},
        {"vmvaluearray", VMClassId::kValueArray, 0x9DAE9447},
        {"vmobjectarray", VMClassId::kObjectArray, 0xA9239B6E},
        {"vmstringarray", VMClassId::kStringArray, 0x835DD81E},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lowerName);
        EXPECT_EQ(row.id, ReferenceCrc32(row.lowerName));
        // The name is passed in lower case already, so this does not show whether KRCrc32 folds
        // case itself.
        EXPECT_EQ(row.id, KRCrc32(KRString(row.lowerName)));
        EXPECT_EQ(row.id, row.published);
    }
}

// Each class reports its identifier and accepts its own and its ancestors' below VMValue, nothing
// else.
TEST(VMClassIdTest, ClassesReportTheirIdentifierAndPassTheKindTest)
{
    // Each value is asked about every entry here, so a wrongly accepted class shows only if its
    // identifier is in this list. A new class needs an entry, not just a row below.
    const uint32_t all[] = {VMClassId::kIntSeq,     VMClassId::kPoint,        VMClassId::kSize,
                            VMClassId::kRect,       VMClassId::kPointSize,    VMClassId::kFloatSeq,
                            VMClassId::kVector2,    VMClassId::kBoundingBox2, VMClassId::kString,
                            VMClassId::kObject,     VMClassId::kBitmapObject, VMClassId::kObjectLayer,
                            VMClassId::kValueArray, VMClassId::kObjectArray,  VMClassId::kStringArray,
                            VMClassIdOf("VMBase"),  VMClassIdOf("VMValue"),   VMClassId::kStrictZ,
                            VMClassId::kStrictW,    VMClassId::kStrictMatrix};
    VMIntSeq seq;
    VMPoint point;
    VMSize size;
    VMRect rect;
    VMPointSize pointSize;
    VMVector2 vector;
    VMBoundingBox2 box;
    // These three are created with new and handed back through Release at the end; the values
    // above are plain locals.
    VMString* text = new VMString;
    VMObject* object = new VMObject;
    VMBitmapObject* bitmap = new VMBitmapObject;
    struct Row {
        const char* name;
        const VMBase* value;
        uint32_t id;
        std::vector<uint32_t> accepted;
    };
    const Row rows[] = {
        {"VMIntSeq", &seq, 0x61E7C26F, {VMClassId::kIntSeq}},
        {"VMPoint", &point, 0xD73922D2, {VMClassId::kPoint, VMClassId::kIntSeq}},
        {"VMSize", &size, 0xDB9F07F5, {VMClassId::kSize, VMClassId::kIntSeq}},
        {"VMRect", &rect, 0x9B89101E, {VMClassId::kRect, VMClassId::kIntSeq}},
        {"VMPointSize", &pointSize, 0x56670D3B, {VMClassId::kPointSize, VMClassId::kIntSeq}},
        {"VMVector2", &vector, 0x55459CDC, {VMClassId::kVector2, VMClassId::kFloatSeq}},
        {"VMBoundingBox2", &box, 0xA7BBCC7C, {VMClassId::kBoundingBox2, VMClassId::kFloatSeq}},
        {"VMString", text, 0xCA007951, {VMClassId::kString}},
        {"VMObject", object, 0xFC136014, {VMClassId::kObject}},
        {"VMBitmapObject", bitmap, 0xDEF1586E, {VMClassId::kBitmapObject, VMClassId::kObject}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.value->GetClassId(), row.id);
        for (uint32_t id : all) {
            SCOPED_TRACE(testing::Message() << "asked for 0x" << std::hex << id);
            // One check covers acceptance and refusal: of the 20 identifiers asked, a VMPoint must
            // accept its own and VMIntSeq's and refuse the other 18.
            bool expected = std::find(row.accepted.begin(), row.accepted.end(), id) != row.accepted.end();
            EXPECT_EQ(row.value->IsKindOf(id), expected);
        }
    }
    text->Release();
    object->Release();
    bitmap->Release();
}

TEST(VMBaseTest, DefaultsOfAValueThatOverridesNothing)
{
    PlainValue a, b;
    // Null gives -1 and another plain value gives 0, so a Compare result of 0 does not mean that
    // Equals holds.
    EXPECT_EQ(a.Compare(nullptr), -1);
    EXPECT_EQ(a.Compare(&b), 0);
    // Equal contents do not make two distinct values equal without an override.
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_TRUE(a.Equals(&a));
    // Copy refuses and Clone returns null, so a class has to override both before its values can
    // be duplicated.
    EXPECT_FALSE(a.Copy(&b));
    EXPECT_EQ(a.Clone(false), nullptr);
    EXPECT_FALSE(a.IsLinked());
    EXPECT_EQ(a.GetLinkTarget(), nullptr);
    EXPECT_EQ(a.GetHash(), 0u);
    EXPECT_EQ(a.GetVector(), 0.0);

    KRMemoryFile file;
    ASSERT_TRUE(file.Create(64, false));
    // The default Write reports failure and also leaves the file empty, with no partial record.
    EXPECT_FALSE(a.Write(&file));
    EXPECT_EQ(file.GetSize(), 0);
}

TEST(VMRecordTest, RectWritesItsFourIntsLittleEndian)
{
    KRMemoryFile file;
    ASSERT_TRUE(file.Create(64, false));
    VMRect rect(1, 2, 3, 4);
    ASSERT_TRUE(rect.Write(&file));
    // Four bytes per int, lowest byte first, with no count or class identifier in front.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_EQ(Written(file), expected);
}

// Every record read back from what it wrote gives the same value, with the listed record size.
TEST(VMRecordTest, EveryGeometryRecordRoundTrips)
{
    KRMemoryFile file;
    ASSERT_TRUE(file.Create(256, false));
    VMPoint point(-5, 7);
    VMSize size(640, 480);
    VMRect rect(-1, -2, 300, 400);
    VMPointSize pointSize(3, 4, 50, 60);
    VMVector2 vector(1.5f, -2.25f);
    VMBoundingBox2 box(-0.5f, 0.25f, 8.0f, 9.5f);
    const VMBase* values[] = {&point, &size, &rect, &pointSize, &vector, &box};
    // Four bytes per element: 8 for the two-element classes and 16 for the four-element ones, 72
    // in all.
    const int64_t sizes[] = {8, 8, 16, 16, 8, 16};
    int64_t total = 0;
    for (size_t i = 0; i < std::size(values); i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(values[i]->Write(&file));
        total += sizes[i];
        EXPECT_EQ(file.GetSize(), total);
    }

    std::vector<uint8_t> bytes = Written(file);
    KRMemoryFile reader;
    // Reading goes through a second file that starts at offset 0, so no position left over from
    // writing matters.
    ASSERT_TRUE(reader.Attach(bytes.data(), 0, static_cast<int32_t>(bytes.size())));
    VMPoint point2;
    VMSize size2;
    VMRect rect2;
    VMPointSize pointSize2;
    VMVector2 vector2;
    VMBoundingBox2 box2;
    // The order must match values. The records carry no type, so a point and a size, both 8 bytes,
    // could be swapped without the stream failing.
    VMBase* read[] = {&point2, &size2, &rect2, &pointSize2, &vector2, &box2};
    for (size_t i = 0; i < std::size(read); i++) {
        SCOPED_TRACE(i);
        read[i]->Read(&reader);
        EXPECT_EQ(reader.ok, 1);
        EXPECT_TRUE(read[i]->Equals(values[i]));
    }
}

TEST(VMRecordTest, ShortRectRecordKeepsWhatFollowsTheFailedRead)
{
    const uint8_t bytes[] = {10, 0, 0, 0, 20, 0, 0, 0};
    KRMemoryFile file;
    ASSERT_TRUE(file.Attach(bytes, 0, sizeof(bytes)));
    // Starting from 7 keeps three outcomes apart: an element that was read, one that took the
    // default 0, and one never reached.
    VMRect rect(7, 7, 7, 7);
    rect.Read(&file);
    EXPECT_EQ(file.ok, 0);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 0) << "the element whose read failed takes the reader's default";
    EXPECT_EQ(rect.bottom, 7) << "no read after the failure";
}

TEST(VMRecordTest, ShortFloatRecordStopsTheSameWay)
{
    const float first = 2.5f;
    // Four bytes hold the first float and two are left over, so the second read fails partway
    // through an element and not at a clean end.
    uint8_t bytes[6] = {};
    std::memcpy(bytes, &first, 4);
    KRMemoryFile file;
    ASSERT_TRUE(file.Attach(bytes, 0, sizeof(bytes)));
    VMBoundingBox2 box(9, 9, 9, 9);
    box.Read(&file);
    EXPECT_EQ(file.ok, 0);
    EXPECT_EQ(box.left, 2.5f);
    EXPECT_EQ(box.top, 0.0f);
    EXPECT_EQ(box.right, 9.0f);
    EXPECT_EQ(box.bottom, 9.0f);
}

TEST(VMRecordTest, ValuesWithoutARecordFailTheStream)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    KRMemoryFile file;
    ASSERT_TRUE(file.Attach(bytes, 0, sizeof(bytes)));
    VMString* text = new VMString("keep");
    // Although object is built from text, the test still releases both at the end.
    VMObject* object = new VMObject(text);
    VMBase* values[] = {text, object};
    for (VMBase* value : values) {
        // The previous value left ok at 0; without this reset the second pass could not show that
        // its own Read clears the flag.
        file.ok = 1;
        value->Read(&file);
        EXPECT_EQ(file.ok, 0);
        EXPECT_FALSE(value->Write(&file));
    }
    EXPECT_EQ(text->Compare("keep"), 0);
    // The first four bytes, lowest first, make 0x04030201, so the position must still be 0.
    EXPECT_EQ(file.ReadInt32(-1), 0x04030201) << "nothing was consumed";
    object->Release();
    text->Release();
}
