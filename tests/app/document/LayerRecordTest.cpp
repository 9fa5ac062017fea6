/*
 * Checks the stored form of a raster layer: the header with attributes and name, the body with
 * tiles and pivot, the tagged body, and the hand-over to an image saver. Tests either build a
 * record field by field, read it through a memory stream and inspect the layer, or write a layer
 * and compare the bytes. A damaged record must make the read fail, and deleting the layer must
 * then bring the heap's use back to its starting value. The expected byte sequences fix the order
 * and size of the fields, so reader and writer have to change together.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "RecordBytes.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/core/KRMemoryFile.h"
#include "tests/support/ArrayRequests.h"

namespace {

using Bytes = RecordBytes;

// A read-only stream over bytes the caller keeps.
struct Reader {
    // The stream works on the vector's own storage, so the vector must not grow or go away while
    // the Reader lives.
    explicit Reader(std::vector<uint8_t>& bytes) : file(KROpenMemoryFile(bytes.data(), uint32_t(bytes.size()))) {}
    // The Reader owns its stream. A copy would delete it a second time, so build it in place.
    ~Reader() { delete file; }
    KRMemoryFile* file;
};

class LayerRecordTest : public DocumentTest {};

TEST_F(LayerRecordTest, HeaderFormsFollowTheDocumentVersion)
{
    // Mode 3, opacity 50, visible and protect opacity, group -1, name length 2, "ab": at version 9 the
    // group -1 fails.
    Bytes withGroup;
    // 0x05 is visible (1) plus protect opacity (4).
    withGroup.I32(3).I32(50).I32(0x05).I32(-1).I32(2).Text("ab");
    {
        Reader r(withGroup.data);
        LayerObjectDraw layer(&document);
        EXPECT_FALSE(layer.ReadHeader(r.file, 9));
    }
    // Version 8 reads the 16-byte form from the same start: the fourth word is the name length.
    Bytes shortForm;
    shortForm.I32(3).I32(50).I32(0x05).I32(2).Text("ab");
    {
        Reader r(shortForm.data);
        LayerObjectDraw layer(&document);
        // Starts at 7 so that the 0 after the read shows the group being reset when the short form
        // carries none.
        layer.group = 7;
        ASSERT_TRUE(layer.ReadHeader(r.file, 8));
        EXPECT_EQ(layer.group, 0);
        EXPECT_EQ(layer.blendMode, 3);
        EXPECT_EQ(layer.opacity, 50);
        EXPECT_EQ(layer.visible, 1);
        EXPECT_EQ(layer.protectOpacity, 1);
        EXPECT_EQ(layer.maskWithBelow, 0);
        EXPECT_EQ(std::string(layer.name.GetData(), layer.name.GetLength()), "ab");
        // 16 bytes of fixed fields and 2 of name: the reader must stop exactly here, as whatever
        // is stored next begins at this position.
        EXPECT_EQ(r.file->Tell(), 18);
    }
}

TEST_F(LayerRecordTest, HeaderRangeChecks)
{
    // Accepted are modes 0 to 13, opacities 0 to 100 and name lengths 0 to 60. The rows stand on
    // both sides of the upper limits and just below the lower ones.
    struct Row {
        const char* what;
        int32_t mode, opacity, group, nameLength;
        bool ok;
    } rows[] = {
        {"mode 13", 13, 100, 4, 0, true},   {"mode 14", 14, 100, 0, 0, false},   {"mode -1", -1, 100, 0, 0, false},
        {"opacity 101", 0, 101, 0, 0, false}, {"opacity -1", 0, -1, 0, 0, false}, {"name 61", 0, 0, 0, 61, false},
        {"name -1", 0, 0, 0, -1, false},     {"name 60", 0, 0, 0, 60, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes b;
        b.I32(row.mode).I32(row.opacity).I32(0).I32(row.group).I32(row.nameLength);
        // Cast to size_t, a length of -1 would ask for an enormous insert. The row with 61 does
        // get all its 61 bytes, so it fails on the limit and not on a short stream.
        if (row.nameLength > 0)
            b.data.insert(b.data.end(), static_cast<size_t>(row.nameLength), 'x');
        Reader r(b.data);
        LayerObjectDraw layer(&document, "old", 10, 10);
        EXPECT_EQ(layer.ReadHeader(r.file, 14), row.ok);
        if (row.ok) {
            EXPECT_EQ(layer.name.GetLength(), row.nameLength);
        }
    }
    // A short name fails rather than taking what arrived.
    Bytes shortName;
    shortName.I32(0).I32(0).I32(0).I32(0).I32(5).Text("abc");
    Reader r(shortName.data);
    LayerObjectDraw layer(&document);
    EXPECT_FALSE(layer.ReadHeader(r.file, 14));
}

TEST_F(LayerRecordTest, HeaderWriterAlwaysWritesTwentyBytesAndRoundTrips)
{
    LayerObjectDraw layer(&document, "レイヤー", 10, 10);
    layer.blendMode = 12;
    layer.opacity = 33;
    layer.maskWithBelow = 1;
    layer.editDisabled = 1;
    layer.visible = 0;
    layer.group = 5;
    KRMemoryFile* out = KRCreateMemoryFile(64);
    ASSERT_TRUE(layer.WriteHeader(out));
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    // The length counts bytes, not characters, so it is asked of the layer and not counted from
    // the literal.
    const int nameBytes = layer.name.GetLength();
    ASSERT_EQ(bytes.size(), size_t(20 + nameBytes));
    Bytes expected;
    // 0x0A is mask (2) plus edit disabled (8), with visible off.
    expected.I32(12).I32(33).I32(0x0A).I32(5).I32(nameBytes);
    EXPECT_TRUE(std::equal(expected.data.begin(), expected.data.end(), bytes.begin()));

    Reader r(bytes);
    LayerObjectDraw copy(&document);
    ASSERT_TRUE(copy.ReadHeader(r.file, 14));
    KRMemoryFile* again = KRCreateMemoryFile(64);
    ASSERT_TRUE(copy.WriteHeader(again));
    // The first comparison stops after the 20 fixed bytes; this one covers the name as well, by
    // writing the layer that was read and expecting the same record.
    EXPECT_EQ(WrittenBytes(again), bytes);
    delete again;
}

// A name past 60 bytes was written whole, and the reader refuses it: the saved layer could not be read back.
TEST_F(LayerRecordTest, LongNamesAreCutOnACharacterBoundarySoTheHeaderReadsBack)
{
    // 59 single bytes then a double-byte character: keeping it would make 61 bytes.
    std::string longName(59, 'a');
    longName += "表";
    longName += "tail";
    LayerObjectDraw layer(&document, longName.c_str(), 10, 10);
    KRMemoryFile* out = KRCreateMemoryFile(128);
    ASSERT_TRUE(layer.WriteHeader(out));
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    // The double-byte character would take bytes 60 and 61. Cutting at 60 would leave half of it,
    // so the whole character is dropped and 59 bytes remain.
    ASSERT_EQ(bytes.size(), size_t(20 + 59));

    Reader r(bytes);
    LayerObjectDraw copy(&document);
    ASSERT_TRUE(copy.ReadHeader(r.file, 14));
    EXPECT_EQ(std::string(copy.name.GetData(), size_t(copy.name.GetLength())), std::string(59, 'a'));
}

TEST_F(LayerRecordTest, EmptyNameLengthGivesAnEmptyName)
{
    Bytes b;
    b.I32(0).I32(100).I32(1).I32(0).I32(0);
    Reader r(b.data);
    // The layer starts with a name, so a length of 0 afterwards proves that the read replaced it.
    LayerObjectDraw layer(&document, "old", 10, 10);
    ASSERT_TRUE(layer.ReadHeader(r.file, 14));
    EXPECT_EQ(layer.name.GetLength(), 0);
}

TEST_F(LayerRecordTest, RasterBodyTagVersions)
{
    // One 2 x 1 tile, then (for '1' and above) the pivot.
    Bytes tile;
    // The count, then left 3, top 4, right 5, bottom 5. Right and bottom are exclusive, so the
    // tile holds 2 x 1 pixels.
    tile.I32(1).I32(3).I32(4).I32(5).I32(5).Pixels(2, 0x11);
    {
        SCOPED_TRACE("'0' has no pivot fields");
        Bytes b = tile;
        Reader r(b.data);
        LayerObjectDraw layer(&document, "a", 100, 100);
        ASSERT_TRUE(layer.ReadBody(&document, r.file, LayerTypeTag('L', 'n', 'm', '0'), 14));
        EXPECT_EQ(layer.GetTileCount(), 1);
        EXPECT_EQ(layer.pivotSet, 0);
    }
    {
        SCOPED_TRACE("'2' must have them");
        Bytes b = tile;
        Reader r(b.data);
        LayerObjectDraw layer(&document, "a", 100, 100);
        // The record ends with the pixels, so the pivot's 9 bytes, a flag and two floats, are
        // missing.
        EXPECT_FALSE(layer.ReadBody(&document, r.file, LayerTypeTag('L', 'n', 'm', '2'), 14));
    }
    {
        SCOPED_TRACE("'2' with them");
        Bytes b = tile;
        b.U8(7).F32(1.5f).F32(-2.0f);
        Reader r(b.data);
        LayerObjectDraw layer(&document, "a", 100, 100);
        // With tag 0 the body is read in its current form, pivot included.
        ASSERT_TRUE(layer.ReadBody(&document, r.file, 0, 14));
        // The stored flag byte is 7 and the field becomes 1: it keeps a yes or no, not the byte
        // itself.
        EXPECT_EQ(layer.pivotSet, 1);
        EXPECT_EQ(layer.pivotX, 1.5f);
        EXPECT_EQ(layer.pivotY, -2.0f);
    }
    {
        SCOPED_TRACE("'3' fails before reading");
        Bytes b = tile;
        b.U8(0).F32(0).F32(0);
        Reader r(b.data);
        LayerObjectDraw layer(&document, "a", 100, 100);
        EXPECT_FALSE(layer.ReadBody(&document, r.file, LayerTypeTag('L', 'n', 'm', '3'), 14));
        // The tag is judged before any byte is taken, which also lets the same reader serve the
        // next call.
        EXPECT_EQ(r.file->Tell(), 0);
        EXPECT_FALSE(layer.ReadBody(&document, r.file, LayerTypeTag('L', 't', 'x', '2'), 14));
    }
}

TEST_F(LayerRecordTest, RasterBodyRefusesBadTiles)
{
    // Sides of 0 and of 8193 are both refused. In the last row the true width is 4294967292, more
    // than 32 bits can hold as a signed number, so a plain int subtraction of the corners would
    // overflow.
    struct Row {
        const char* what;
        int32_t left, top, right, bottom;
    } rows[] = {
        {"width 0", 5, 5, 5, 6},
        {"width 8193", 0, 0, 8193, 1},
        {"height 8193", 0, 0, 1, 8193},
        {"reversed", 10, 0, 5, 1},
        {"corners at the ends of the integer range", INT32_MIN + 2, 0, INT32_MAX - 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Measured before the layer exists, so the check at the end covers the layer itself and
        // whatever its failed read had allocated.
        const int64_t start = heap->GetUsed();
        Bytes b;
        b.I32(1).I32(row.left).I32(row.top).I32(row.right).I32(row.bottom).Pixels(1, 0).U8(0).F32(0).F32(0);
        Reader r(b.data);
        auto* layer = new LayerObjectDraw(&document, "a", 100, 100);
        EXPECT_FALSE(layer->ReadBody(&document, r.file, 0, 14));
        delete layer;
        EXPECT_EQ(heap->GetUsed(), start);
    }
}

TEST_F(LayerRecordTest, MutatedBodiesFailAndTheDeletedLayerGivesBackItsMemory)
{
    // The tile count said more tiles than the record held: it reserved storage for all of them.
    // Overlapping tiles were taken as they came, though every operation counts on them not overlapping.
    Bytes huge;
    huge.I32(INT32_MAX).I32(0).I32(0).I32(2).I32(2).Pixels(4, 0x22);
    Bytes overlap;
    // The first tile covers 0 to 4 both ways and the second starts at 3, 3, so they share one
    // pixel. The record is otherwise complete, pivot included, which leaves the overlap as the
    // reason to fail.
    overlap.I32(2).I32(0).I32(0).I32(4).I32(4).Pixels(16, 1).I32(3).I32(3).I32(5).I32(5).Pixels(4, 2).U8(0).F32(0).F32(0);
    Bytes negative;
    negative.I32(-1);
    Bytes shortPixels;
    // A 10 x 10 tile needs 100 pixels and gets 99.
    shortPixels.I32(1).I32(0).I32(0).I32(10).I32(10).Pixels(99, 0);
    struct Row {
        const char* what;
        Bytes* bytes;
    } rows[] = {{"count 2^31 - 1", &huge}, {"overlapping", &overlap}, {"negative count", &negative},
                {"short pixels", &shortPixels}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t start = heap->GetUsed();
        Reader r(row.bytes->data);
        auto* layer = new LayerObjectDraw(&document, "a", 100, 100);
        EXPECT_FALSE(layer->ReadBody(&document, r.file, 0, 14));
        delete layer;
        EXPECT_EQ(heap->GetUsed(), start);
    }
}

// Every list growth of a body of three tiles is refused in turn: a read either fails and the deleted
// layer gives back every pixel, or succeeds with all three tiles. A tile the list could not take was
// once leaked and the read reported success without it.
TEST_F(LayerRecordTest, ARefusedTileListFailsTheRead)
{
    Bytes b;
    b.I32(3).I32(0).I32(0).I32(4).I32(4).Pixels(16, 1).I32(10).I32(0).I32(14).I32(4).Pixels(16, 2);
    b.I32(20).I32(0).I32(24).I32(4).Pixels(16, 3).U8(0).F32(0).F32(0);
    const int64_t start = heap->GetUsed();
    bool whole = false;
    // Each round grants one more array request than the last, so the refusal moves through the
    // read step by step. The bound of 64 ends the loop if no round ever gets through without a
    // refusal.
    for (int granted = 0; granted < 64 && !whole; granted++) {
        SCOPED_TRACE(granted);
        Reader r(b.data);
        auto* layer = new LayerObjectDraw(&document, "a", 100, 100);
        // Refusal is switched on after the layer is built and off right after the read, so it
        // strikes the read alone and not the construction or the checks.
        RefuseArrayRequestsAfter(granted);
        const bool read = layer->ReadBody(&document, r.file, 0, 14);
        StopRefusingArrayRequests();
        // No refusal means that this round had enough requests granted for the complete read, and
        // the loop may end.
        whole = RefusedArrayRequestCount() == 0;
        // A refused request need not make the read fail, but success must come with all three
        // tiles, and a failure must have a refusal behind it.
        if (read)
            EXPECT_EQ(layer->GetTileCount(), 3);
        else
            EXPECT_FALSE(whole);
        delete layer;
        EXPECT_EQ(heap->GetUsed(), start);
    }
    // Without this the test could run through all its rounds and never see an undisturbed read.
    EXPECT_TRUE(whole);
}

TEST_F(LayerRecordTest, TilesAreCutToTheLayer)
{
    Bytes b;
    // The first tile is 60 x 60 and sticks out past 100, so 10 x 10 of it remains. The second
    // starts at x = 200, wholly outside, and is dropped without failing the read.
    b.I32(2).I32(90).I32(90).I32(150).I32(150).Pixels(60 * 60, 0x33).I32(200).I32(0).I32(210).I32(10).Pixels(100, 1);
    b.U8(0).F32(0).F32(0);
    Reader r(b.data);
    LayerObjectDraw layer(&document, "a", 100, 100);
    ASSERT_TRUE(layer.ReadBody(&document, r.file, 0, 14));
    ASSERT_EQ(layer.GetTileCount(), 1);
    ExpectRect(layer.GetTile(0)->rect, 90, 90, 100, 100);
    // A channel is 16 bits wide, so two fill bytes of 0x33 make 0x3333.
    EXPECT_EQ(layer.GetTile(0)->pixels[0].r, 0x3333);
}

TEST_F(LayerRecordTest, BodyRoundTripsByteForByte)
{
    LayerObjectDraw empty(&document, "a", 100, 100);
    KRMemoryFile* out = KRCreateMemoryFile(64);
    ASSERT_TRUE(empty.WriteBody(out));
    // An empty body is 4 bytes of tile count, 1 of pivot flag and 8 for the two pivot floats.
    EXPECT_EQ(WrittenBytes(out).size(), 13u);
    delete out;

    Bytes b;
    b.I32(2).I32(0).I32(0).I32(3).I32(2);
    // 3 x 2 pixels of 8 bytes each. The bytes vary so that swapped channels, pixels or rows would
    // show in the comparison.
    for (int i = 0; i < 6 * 8; i++)
        b.U8(uint8_t(i * 7));
    b.I32(10).I32(10).I32(11).I32(13);
    for (int i = 0; i < 3 * 8; i++)
        b.U8(uint8_t(200 - i));
    // The flag has to be 1 here: another nonzero value, such as 7, is read as 1 and would not come
    // back byte for byte.
    b.U8(1).F32(12.25f).F32(-3.5f);
    Reader r(b.data);
    LayerObjectDraw layer(&document, "a", 100, 100);
    ASSERT_TRUE(layer.ReadBody(&document, r.file, 0, 14));
    out = KRCreateMemoryFile(64);
    ASSERT_TRUE(layer.WriteBody(out));
    EXPECT_EQ(WrittenBytes(out), b.data);
    delete out;
}

// Records what the layer handed over.
class RecordingSaver : public HdiImageSaver {
public:
    bool WriteLayerObject(const KRString& layerName, int32_t mode, int32_t layerOpacity, bool isVisible, bool mask,
                          bool protect, bool disabled, int32_t layerGroup, uint32_t tag, KRFile* body) override
    {
        name = std::string(layerName.GetData(), layerName.GetLength());
        blendMode = mode;
        opacity = layerOpacity;
        // Packs the four booleans in the layout of the layer's own flags word, so visible with
        // protect opacity gives 5.
        flags = (isVisible ? 1 : 0) | (mask ? 2 : 0) | (protect ? 4 : 0) | (disabled ? 8 : 0);
        group = layerGroup;
        typeTag = tag;
        uint8_t buffer[256];
        int32_t n;
        // Reads on from wherever the stream stands, so the layer must hand the body over
        // positioned at its start. A body longer than the buffer arrives in several pieces.
        while ((n = body->Read(buffer, int32_t(sizeof buffer))) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        return result;
    }
    // Set to false it plays a saver that fails, which WriteToSaver has to report to its caller.
    bool result = true;
    std::string name;
    // None of these starting values matches what the test expects, so a call that never came would
    // be noticed.
    int32_t blendMode = -1, opacity = -1, flags = -1, group = -1;
    uint32_t typeTag = 0;
    std::vector<uint8_t> bytes;
};

TEST_F(LayerRecordTest, WriteToSaverHandsOverAttributesAndTheBody)
{
    LayerObjectDraw layer(&document, "ab", 50, 50);
    layer.blendMode = 2;
    layer.opacity = 70;
    layer.protectOpacity = 1;
    layer.group = 3;
    // Gives the layer a 2 x 1 tile, so the body that is compared holds pixels and not just an
    // empty count.
    ASSERT_GE(layer.GetBlock(VMRect(1, 1, 3, 2)), 0);
    KRMemoryFile* body = KRCreateMemoryFile(64);
    ASSERT_TRUE(layer.WriteBody(body));
    const std::vector<uint8_t> expected = WrittenBytes(body);
    delete body;

    RecordingSaver saver;
    ASSERT_TRUE(layer.WriteToSaver(&saver));
    EXPECT_EQ(saver.name, "ab");
    EXPECT_EQ(saver.blendMode, 2);
    EXPECT_EQ(saver.opacity, 70);
    // Visible was never set here; it is on by default.
    EXPECT_EQ(saver.flags, 1 | 4);
    EXPECT_EQ(saver.group, 3);
    EXPECT_EQ(saver.typeTag, kLayerTagDraw);
    EXPECT_EQ(saver.bytes, expected);

    RecordingSaver failing;
    failing.result = false;
    EXPECT_FALSE(layer.WriteToSaver(&failing));
}

TEST_F(LayerRecordTest, TaggedBodyCarriesTagAndLength)
{
    LayerObjectDraw layer(&document, "a", 50, 50);
    KRMemoryFile* out = KRCreateMemoryFile(16);
    // A word in front and a byte behind enclose the tagged body. They show that it can start at
    // any offset and that the writer leaves the position at its end, so the next write overwrites
    // nothing.
    ASSERT_TRUE(out->WriteInt32(0x55));
    ASSERT_TRUE(layer.WriteTaggedBody(out));
    ASSERT_TRUE(out->WriteByte(0xEE));
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    Bytes expected;
    // The length 13 counts the body alone, without the tag or the length field: 4 bytes of tile
    // count, the flag and two floats.
    expected.I32(0x55).I32(int32_t(kLayerTagDraw)).I32(13).I32(0).U8(0).F32(0).F32(0).U8(0xEE);
    EXPECT_EQ(bytes, expected.data);
}

} // namespace
