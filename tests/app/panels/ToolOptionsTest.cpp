/*
 * Checks the reading and writing of the tool options file by building its bytes by hand. A body
 * starts as a list of named fields for one version, a test swaps the field it is about, and the
 * header and fields are then joined into a byte vector. That vector is read through a memory file
 * into freshly constructed options, so a value that was not taken shows up as its default. Writing
 * runs the other way, from options to bytes, which lets whole option sets be compared at once. The
 * order of the fields is part of what is tested, because reading stops at the first bad value.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/panels/ToolOptions.h"
#include "document/RecordBytes.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Passing itself as the template argument lets the base's calls return Bytes, so F64 and LString
// can be chained with I32, U8 and Text in any order.
struct Bytes : RecordBytesOf<Bytes> {
    // Stores the bit pattern of the double as two 32-bit halves, the low half first, so -12.5
    // comes back exactly.
    Bytes& F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        I32(int32_t(uint32_t(u)));
        return I32(int32_t(uint32_t(u >> 32)));
    }
    // The length goes in front and leaves out the terminating zero, which is not written either:
    // "Face A" is a 6 and six characters.
    Bytes& LString(const char* s)
    {
        I32(int32_t(std::strlen(s)));
        return Text(s);
    }
};

// One field of an "Option.dat" body by name, so that a test can replace just that field.
struct Field {
    std::string name;
    Bytes bytes;
};

// A body of the given version with values that differ from every default, in the file's order.
std::vector<Field> Body(uint32_t version)
{
    // The order of the add calls is the order of the bytes in the file. A field moved here shifts
    // everything behind it.
    std::vector<Field> f;
    auto add = [&](const std::string& name, Bytes b) { f.push_back({name, b}); };
    // The values are grouped by index, not by kind: all those of index 0 come before the first of
    // index 1. The index ends the name, so "outlinePosition3" is the one holding -30.
    for (int i = 0; i < 8; i++) {
        const std::string n = std::to_string(i);
        if (version >= 3)
            add("centreStart" + n, Bytes().U8(1));
        add("outlineWithBrush" + n, Bytes().U8(0));
        add("outlinePosition" + n, Bytes().I32(-10 * i));
        add("outlineAntialias" + n, Bytes().U8(0));
    }
    add("polygonSides", Bytes().I32(5).I32(360));
    // Only versions 0 and 1 have this value, and they have three effects after it where later
    // versions have four.
    if (version <= 1)
        add("ignored", Bytes().I32(-7));
    for (int j = 0; j < (version <= 1 ? 3 : 4); j++)
        add("effect" + std::to_string(j), Bytes().I32(20 + j).U8(1));
    add("blurAmount", Bytes().I32(1).I32(2).I32(3).I32(4));
    add("areaAntialias", Bytes().U8(0).U8(0).U8(0));
    add("tolerance", Bytes().I32(30).U8(1).U8(1).I32(37).U8(1).U8(0));
    add("gradationKind0", Bytes().I32(3));
    add("gradation", Bytes().I32(40).U8(0).I32(60).U8(1));
    add("face", Bytes().LString("Face A"));
    add("size", Bytes().I32(24));
    add("styles", Bytes().U8(1).U8(1).U8(0));
    add("colorChoice", Bytes().I32(1));
    add("vertical", Bytes().U8(1));
    // The angle takes four bytes in version 0 and eight from version 1 on, so a reader using the
    // wrong width would misplace the flags that follow.
    add("angle", version == 0 ? Bytes().I32(45) : Bytes().F64(-12.5));
    add("transformFlags", Bytes().U8(0).U8(0));
    if (version <= 1)
        return f;
    if (version >= 5)
        add("boundaryAlpha", Bytes().U8(0));
    add("pathSelectDrawn", Bytes().U8(0));
    if (version >= 3)
        add("pathConnect", Bytes().U8(0));
    add("pathFlags", Bytes().U8(0).U8(0).U8(1).U8(0).U8(1));
    add("gradationKind1", Bytes().I32(4));
    add("pathFill", Bytes().I32(3).I32(5));
    // The same two choices take eight bytes from version 4 on, but only two bytes in versions 2
    // and 3.
    if (version >= 4)
        add("pathFillScope", Bytes().I32(1).I32(2));
    else
        add("pathFillScope", Bytes().U8(1).U8(0));
    return f;
}

// An unknown name fails the test. Otherwise a misspelt field would leave the body valid and the
// case would not test its value.
void Replace(std::vector<Field>& body, const std::string& name, const Bytes& bytes)
{
    for (Field& field : body) {
        if (field.name == name) {
            field.bytes = bytes;
            return;
        }
    }
    ADD_FAILURE() << "no field " << name;
}

// The version goes into the header only and need not match the body, which is how a version 6 file
// is made from a version 5 body.
std::vector<uint8_t> FileOf(uint32_t version, const std::vector<Field>& body)
{
    Bytes b;
    b.Text("KRo2").Text("OPti").I32(int32_t(version));
    for (const Field& field : body)
        b.data.insert(b.data.end(), field.bytes.data.begin(), field.bytes.data.end());
    return b.data;
}

struct ReadBack {
    ToolOptions options;
    TextSheetValues text;
    ToolOptionsReadResult result;
};

// The bytes are taken by value and outlive the file object, so the pointer given to it stays valid
// for the whole reading. If the file cannot be opened, the failure is recorded and the options
// come back as constructed.
ReadBack Read(std::vector<uint8_t> bytes)
{
    ReadBack r;
    std::unique_ptr<KRMemoryFile> file(KROpenMemoryFile(bytes.data(), uint32_t(bytes.size())));
    EXPECT_NE(file, nullptr);
    if (file)
        r.result = ReadToolOptions(*file, r.options, r.text);
    return r;
}

// Also serves to compare two option sets: equal bytes mean that every value the file stores is
// equal.
std::vector<uint8_t> Write(const ToolOptions& options, const TextSheetValues& text)
{
    std::unique_ptr<KRMemoryFile> file(KRCreateMemoryFile(0));
    EXPECT_TRUE(WriteToolOptions(*file, options, text));
    return WrittenBytes(file.get());
}

} // namespace

// Version 5 is what the program writes: the bytes are the reference body, and they read back into
// the same values.
TEST(ToolOptionsFileTest, VersionFiveRoundTrips)
{
    const std::vector<uint8_t> reference = FileOf(5, Body(5));
    ReadBack r = Read(reference);
    ASSERT_TRUE(r.result.header);
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.result.textFields, 5);
    EXPECT_EQ(r.options.tolerance[1], 37);
    EXPECT_EQ(r.options.outlinePosition[7], -70);
    EXPECT_EQ(r.options.effectStrength[3], 23);
    EXPECT_EQ(r.options.transformAngle, -12.5);
    EXPECT_EQ(r.options.gradationKind[1], 4);
    EXPECT_EQ(r.options.pathFillArea, 5);
    EXPECT_EQ(r.options.pathFillGenerate, 2);
    EXPECT_EQ(std::string(r.text.face.GetData()), "Face A");
    EXPECT_EQ(r.text.size, 24);
    // Comparing all the bytes also catches a field that is written in the wrong order or width,
    // which the single checks above could miss.
    EXPECT_EQ(Write(r.options, r.text), reference);
}

// The body stops after the transform flags, and that counts as complete, not as cut short.
// Whatever a later version added must keep its default.
TEST(ToolOptionsFileTest, AVersionOneFileEndsCompleteAfterTheTransformFlags)
{
    ReadBack r = Read(FileOf(1, Body(1)));
    const ToolOptions defaults;
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.options.transformBilinear, 0);
    EXPECT_EQ(r.options.centreStart[2], defaults.centreStart[2]); // versions before 3 have none
    EXPECT_EQ(r.options.effectStrength[2], 22);
    EXPECT_EQ(r.options.effectStrength[3], defaults.effectStrength[3]);
    EXPECT_EQ(r.options.blurAmount[0], 1); // the ignored value was passed over, not read as a blur
    EXPECT_EQ(r.options.pathSelectDrawn, defaults.pathSelectDrawn);
    EXPECT_EQ(r.options.snapToPath, defaults.snapToPath);
    EXPECT_EQ(r.options.gradationKind[1], defaults.gradationKind[1]);
    EXPECT_EQ(r.options.pathFillArea, defaults.pathFillArea);
    EXPECT_EQ(r.options.pathFillTarget, defaults.pathFillTarget);
}

// The 45 is stored as an integer and must arrive as the same number of degrees in the double.
TEST(ToolOptionsFileTest, VersionZeroKeepsTheAngleInWholeDegrees)
{
    ReadBack r = Read(FileOf(0, Body(0)));
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.options.transformAngle, 45.0);
}

// Versions 2 and 3 kept the fill's scope as two switches.
TEST(ToolOptionsFileTest, VersionThreeTurnsItsTwoSwitchesIntoTargetAndGenerate)
{
    struct Row {
        uint8_t a, b;
        int target, generate;
    };
    // A first switch that is set gives target 0, a clear one target 2; a second switch that is set
    // gives generate 2, a clear one 0. The 7, 7 row shows that a nonzero value other than 1 counts
    // as set.
    const Row rows[] = {{1, 0, 0, 0}, {0, 1, 2, 2}, {0, 0, 2, 0}, {7, 7, 0, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.a) << "," << int(row.b));
        std::vector<Field> body = Body(3);
        Replace(body, "pathFillScope", Bytes().U8(row.a).U8(row.b));
        ReadBack r = Read(FileOf(3, body));
        EXPECT_TRUE(r.result.complete);
        EXPECT_EQ(r.options.pathFillTarget, row.target);
        EXPECT_EQ(r.options.pathFillGenerate, row.generate);
        EXPECT_EQ(r.options.pathFillColor, 3);
    }
}

// The first value out of range ends the reading: what came before keeps its new value, what comes
// after keeps its default.
TEST(ToolOptionsFileTest, AValueOutOfRangeEndsTheReadingThere)
{
    const ToolOptions defaults;
    struct Row {
        const char* name;
        const char* field;
        Bytes bytes;
        // How many text values were taken before the stop, in the order face, size, styles, colour
        // choice, vertical. The styles count as one, so a bad colour choice leaves 3.
        int textFields;
        std::function<void(const ToolOptions&)> check;
    };
    // Fits only rows whose bad value lies after the tolerance and before the angle: the first must
    // have been read, the second must not. Rows that fail elsewhere bring their own check.
    auto keptBefore = [&](const ToolOptions& o) {
        EXPECT_EQ(o.tolerance[1], 37);
        EXPECT_EQ(o.transformAngle, defaults.transformAngle);
    };
    const Row rows[] = {
        {"drawing gradation kind 5", "gradationKind0", Bytes().I32(5), 0,
         [&](const ToolOptions& o) {
             keptBefore(o);
             EXPECT_EQ(o.gradationForeAlpha, defaults.gradationForeAlpha);
         }},
        {"text size 0", "size", Bytes().I32(0), 1, keptBefore},
        {"text size 1001", "size", Bytes().I32(1001), 1, keptBefore},
        {"empty face", "face", Bytes().I32(0), 0, keptBefore},
        {"face longer than any font name", "face", Bytes().I32(100000), 0, keptBefore},
        {"colour choice 2", "colorChoice", Bytes().I32(2), 3, keptBefore},
        {"outline position 101", "outlinePosition3", Bytes().I32(101), 0,
         [&](const ToolOptions& o) {
             // Index 2 was read in full before the bad position of index 3, and the antialias
             // value of index 3 comes right after it.
             EXPECT_EQ(o.outlinePosition[2], -20);
             EXPECT_EQ(o.outlineAntialias[3], defaults.outlineAntialias[3]);
         }},
        {"two sides", "polygonSides", Bytes().I32(2).I32(5), 0,
         [&](const ToolOptions& o) { EXPECT_EQ(o.polygonSides[0], defaults.polygonSides[0]); }},
        {"angle beyond a turn", "angle", Bytes().F64(360.5), 5,
         [&](const ToolOptions& o) { EXPECT_EQ(o.transformAngle, defaults.transformAngle); }},
        {"path gradation kind 5", "gradationKind1", Bytes().I32(5), 5,
         [&](const ToolOptions& o) {
             EXPECT_EQ(o.snapToPath, 0);
             EXPECT_EQ(o.gradationKind[1], defaults.gradationKind[1]);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Field> body = Body(5);
        // Everything but this field stays valid, so an incomplete result can only come from the
        // value in the row.
        Replace(body, row.field, row.bytes);
        ReadBack r = Read(FileOf(5, body));
        EXPECT_TRUE(r.result.header);
        EXPECT_FALSE(r.result.complete);
        EXPECT_EQ(r.result.textFields, row.textFields);
        row.check(r.options);
    }
}

// A drawing gradation kind of 4 comes from files written while kind 4 was offered on raster layers:
// it is passed over and the reading goes on.
TEST(ToolOptionsFileTest, DrawingGradationKindFourIsAcceptedButNotStored)
{
    std::vector<Field> body = Body(5);
    Replace(body, "gradationKind0", Bytes().I32(4));
    ReadBack r = Read(FileOf(5, body));
    EXPECT_TRUE(r.result.complete);
    EXPECT_EQ(r.options.gradationKind[0], 0);
    // The 40 directly follows the skipped kind, so finding it here shows that the reading went on
    // at the right place.
    EXPECT_EQ(r.options.gradationForeAlpha, 40);
}

// The fill's combo boxes have 4, 6, 3 and 3 entries; the reader took one more of each, which left
// a fill choice no combo box or path record could hold.
TEST(ToolOptionsFileTest, PathFillValuesAreTakenOnlyTogetherAndWithinTheirChoices)
{
    struct Row {
        const char* name;
        Bytes fill;
        // The scope is the last field of the body, so a row with a single number here makes the
        // file end before the generate value.
        Bytes scope;
        bool taken;
    };
    const Row rows[] = {
        {"all at their last choice", Bytes().I32(3).I32(5), Bytes().I32(2).I32(2), true},
        {"colour 4", Bytes().I32(4).I32(0), Bytes().I32(0).I32(0), false},
        {"area 6", Bytes().I32(1).I32(6), Bytes().I32(0).I32(0), false},
        {"target 3", Bytes().I32(1).I32(1), Bytes().I32(3).I32(0), false},
        {"generate 3", Bytes().I32(1).I32(1), Bytes().I32(1).I32(3), false},
        {"generate cut short", Bytes().I32(1).I32(1), Bytes().I32(1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<Field> body = Body(5);
        Replace(body, "pathFill", row.fill);
        Replace(body, "pathFillScope", row.scope);
        ReadBack r = Read(FileOf(5, body));
        EXPECT_EQ(r.result.complete, row.taken);
        // This kind is stored just before the fill values and is kept even when they are refused.
        EXPECT_EQ(r.options.gradationKind[1], 4);
        if (row.taken) {
            EXPECT_EQ(r.options.pathFillColor, 3);
            EXPECT_EQ(r.options.pathFillArea, 5);
            EXPECT_EQ(r.options.pathFillTarget, 2);
            EXPECT_EQ(r.options.pathFillGenerate, 2);
        } else {
            // Valid values are dropped along with the bad one: in the "generate 3" row colour,
            // area and target are all 1, yet each stays 0.
            EXPECT_EQ(r.options.pathFillColor, 0);
            EXPECT_EQ(r.options.pathFillArea, 0);
            EXPECT_EQ(r.options.pathFillTarget, 0);
            EXPECT_EQ(r.options.pathFillGenerate, 0);
        }
    }
}

TEST(ToolOptionsFileTest, AForeignHeaderOrALaterVersionLeavesEveryDefault)
{
    const ToolOptions defaults;
    const TextSheetValues textDefaults;
    const std::vector<uint8_t> good = FileOf(5, Body(5));
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> magic = good;
    // Index 0 is in the first four-letter mark and index 7 ends the second, so each copy breaks
    // just one of them.
    magic[0] = 'X';
    std::vector<uint8_t> tag = good;
    tag[7] = 'X';
    const Row rows[] = {{"magic", magic}, {"tag", tag}, {"version 6", FileOf(6, Body(5))}, {"empty", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty vector may have a null data pointer, so a single zero byte stands in for it;
        // the file then ends inside the header.
        ReadBack r = Read(row.bytes.empty() ? std::vector<uint8_t>{0} : row.bytes);
        EXPECT_FALSE(r.result.header);
        EXPECT_EQ(Write(r.options, r.text), Write(defaults, textDefaults));
    }
}
