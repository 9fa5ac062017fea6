/*
 * Checks that a brush survives being written to and read from a memory file, and that its derived
 * values (equality, default name, effective size, brush tip) and its pressure profiles come out as
 * expected. Current records go through the brush's own Write, while a local helper lays out older
 * versions and out-of-range values by hand, so the reader is tested apart from the writer. Each
 * record is written, rewound and read into a fresh brush, which is then compared with the source.
 * The profile tests build short lists of position and pressure pairs, cut, reverse or join them,
 * and compare the resulting points. In those, a null result stands for full pressure, so null is
 * often the expected answer.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/BrushTip.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "tests/app/document/BrushTestSupport.h"

namespace {

// The bitmap goes straight into the picture object. Once a picture is passed to SetPicture the
// brush holds its only reference (refCount 1), so those tests don't release it themselves.
template <class Grey>
KRBitmapObject* GreyPicture(int width, int height, Grey grey)
{
    return new KRBitmapObject(GreyBitmap(width, height, grey));
}

// Writes a brush record in the form of an older version, field by field as those files hold it.
void WriteOldRecord(KRFile* f, int version, const BrushObject& b, KRBitmapObject* picture)
{
    // The name is stored as a length and then its bytes without a terminator, so "brush" takes 4 +
    // 5 bytes.
    f->WriteInt32(b.name.GetLength());
    f->Write(b.name.GetData(), 0, b.name.GetLength());
    // Before version 4 both sizes are whole numbers, so the cast drops any fraction: 42.75 would
    // be stored as 42.
    if (version < 4) {
        f->WriteInt32(int32_t(b.minSize));
        f->WriteInt32(int32_t(b.size));
    } else {
        f->WriteFloat(b.minSize);
        f->WriteFloat(b.size);
    }
    f->WriteInt32(b.sizeJitter);
    f->WriteInt32(b.minDensity);
    f->WriteInt32(b.density);
    f->WriteInt32(b.interval);
    // A version 0 record goes from the interval straight to pressureDensity. The reader has to
    // skip the same byte, or every later field shifts by one.
    if (version >= 1)
        f->WriteByte(b.pressureSize);
    f->WriteByte(b.pressureDensity);
    f->WriteByte(b.buildUp);
    f->WriteByte(b.smooth);
    f->WriteInt32(b.blur);
    f->WriteInt32(b.angle);
    f->WriteInt32(b.angleJitter);
    if (version >= 1) {
        f->WriteByte(b.followDirection);
        f->WriteInt32(b.textureScale);
    }
    f->WriteInt32(b.kind);
    // Versions 0 and 1 hold no id; the reader then gives the brush id 0 and names the picture by
    // its CRC.
    if (version >= 2)
        f->WriteUInt32(b.textureId);
    f->WriteByte(picture ? 1 : 0);
    if (picture)
        picture->GetBitmap()->WriteChunk(f);
    // The preview flag, which closes the record: this helper puts no preview out, so the reader
    // must leave it null.
    f->WriteByte(0);
}

// Both sizes are whole so that they pass unchanged through the integer fields of old records. The
// switches, texture scale and id differ from what the reader fills in for missing fields, so a
// stored value can be told from a default.
BrushObject SampleBrush()
{
    BrushObject b;
    b.name = "brush";
    b.minSize = 3.0f;
    b.size = 42.0f;
    b.sizeJitter = 7;
    b.minDensity = 11;
    b.density = 88;
    b.interval = 55;
    b.pressureSize = 0;
    b.pressureDensity = 1;
    b.buildUp = 0;
    b.smooth = 1;
    b.blur = 30;
    b.angle = -45;
    b.angleJitter = 12;
    b.followDirection = 1;
    b.textureScale = -20;
    // A tile is a kind for which IsEqual compares texture ids, so the comparison covers the id as
    // well.
    b.kind = kBrushTile;
    b.textureId = 0x1234;
    return b;
}

// IsEqual lets tiny size differences pass and ignores the id for some kinds, so sizes and id are
// also compared exactly.
void ExpectSameSettings(const BrushObject& a, const BrushObject& b)
{
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_EQ(a.minSize, b.minSize);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.textureId, b.textureId);
}

} // namespace

TEST(BrushObjectTest, RecordRoundTripAtTheNewestVersionKeepsPictureAndPreview)
{
    BrushObject source = SampleBrush();
    // Fractions that a float holds exactly: they would be lost in an integer field, yet can be
    // compared with plain equality after the round trip.
    source.minSize = 2.5f;
    source.size = 17.25f;
    KRBitmapObject* picture = GreyPicture(5, 3, [](int x, int y) { return x * 40 + y; });
    KRBitmapObject* preview = GreyPicture(4, 4, [](int x, int y) { return 255 - x - y; });
    source.SetPicture(picture);
    source.SetPreview(preview);
    const uint32_t pictureCrc = picture->GetBitmap()->GetCRC();
    const uint32_t previewCrc = preview->GetBitmap()->GetCRC();

    KRMemoryFile* file = KRCreateMemoryFile(256);
    ASSERT_TRUE(source.Write(file, true, true));
    // Writing leaves the position at the end of the record, so reading has to start over from the
    // beginning.
    file->Rewind();
    BrushObject read;
    ASSERT_TRUE(read.Read(file, kBrushRecordVersion));
    ExpectSameSettings(read, source);
    EXPECT_EQ(std::strcmp(read.name.GetData(), "brush"), 0);
    ASSERT_NE(read.picture, nullptr);
    ASSERT_NE(read.preview, nullptr);
    EXPECT_EQ(read.picture->GetBitmap()->GetCRC(), pictureCrc);
    EXPECT_EQ(read.preview->GetBitmap()->GetCRC(), previewCrc);
    // The picture takes the record's texture id and the brush's name, while the preview gets id 0.
    EXPECT_EQ(read.picture->id, int32_t(source.textureId));
    EXPECT_EQ(read.preview->id, 0);
    EXPECT_EQ(std::strcmp(read.picture->name.GetData(), "brush"), 0);
    EXPECT_EQ(read.picture->refCount, 1);

    // Without the flags no picture goes out, and the reader sees both flags as 0.
    KRMemoryFile* bare = KRCreateMemoryFile(256);
    ASSERT_TRUE(source.Write(bare, false, false));
    bare->Rewind();
    BrushObject plain;
    ASSERT_TRUE(plain.Read(bare, kBrushRecordVersion));
    EXPECT_EQ(plain.picture, nullptr);
    EXPECT_EQ(plain.preview, nullptr);
    // In all 64 bytes: name length and name (9), four integers (16), two float sizes (8), four
    // switches (4), three integers (12), the direction switch (1), three more integers including
    // the id (12) and the two picture flags (2).
    EXPECT_EQ(bare->GetSize(), 4 + 5 + 4 * 4 + 4 * 2 + 4 + 4 * 3 + 1 + 4 * 3 + 2);
    delete file;
    delete bare;
}

TEST(BrushObjectTest, OlderVersionsLackFieldsThatTakeTheirDefaults)
{
    KRBitmapObject* picture = GreyPicture(3, 3, [](int x, int y) { return x * 80 + y * 7; });
    // No brush takes this picture, as it is only written out, so the test holds its own reference
    // until the Release after the loop.
    picture->AddRef();
    const uint32_t crc = picture->GetBitmap()->GetCRC();
    struct Row {
        int version;
        bool pressureSizeStored, directionStored, idStored;
    } rows[] = {{0, false, false, false}, {1, true, true, false}, {2, true, true, true}, {3, true, true, true},
                {4, true, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        BrushObject source = SampleBrush();
        // Only version 4 keeps the fraction, so older rows get a whole size that can come back
        // equal.
        source.size = row.version < 4 ? 42.0f : 42.75f;
        KRMemoryFile* file = KRCreateMemoryFile(256);
        WriteOldRecord(file, row.version, source, picture);
        file->Rewind();
        BrushObject read;
        // The target starts with values other than the defaults. A reader that merely skipped
        // missing fields would leave them here and fail: version 0 must turn 0, 1, 5 and 99 into
        // 1, 0, 0 and 0.
        read.pressureSize = 0;
        read.followDirection = 1;
        read.textureScale = 5;
        read.textureId = 99;
        ASSERT_TRUE(read.Read(file, row.version));
        EXPECT_EQ(read.size, source.size);
        EXPECT_EQ(read.pressureSize, row.pressureSizeStored ? source.pressureSize : 1);
        EXPECT_EQ(read.followDirection, row.directionStored ? source.followDirection : 0);
        EXPECT_EQ(read.textureScale, row.directionStored ? source.textureScale : 0);
        EXPECT_EQ(read.textureId, row.idStored ? source.textureId : 0u);
        ASSERT_NE(read.picture, nullptr);
        // A picture of a record without ids is known by its CRC.
        EXPECT_EQ(read.picture->id, row.idStored ? int32_t(source.textureId) : int32_t(crc));
        EXPECT_EQ(read.preview, nullptr);
        // Stopping exactly at the end shows that the reader took as many bytes as this version
        // holds, which matters when more data follows a record.
        EXPECT_EQ(file->Tell(), file->GetSize());
        delete file;
    }
    picture->Release();
}

TEST(BrushObjectTest, ValuesOutOfRangeFailTheRead)
{
    // The allowed size depends on the kind: 200 reads for a pattern, while a circle may be 100 but
    // not 150. Names are limited by bytes, 12 at most.
    struct Row {
        const char* what;
        int kind;
        float minSize, size;
        const char* name;
        bool reads;
    } rows[] = {
        {"pattern of size 200", kBrushPattern, 200.0f, 200.0f, "p", true},
        {"circle of size 100", kBrushCircle, 100.0f, 100.0f, "c", true},
        {"circle of size 150", kBrushCircle, 0.0f, 150.0f, "c", false},
        {"circle of size 0.1", kBrushCircle, 0.0f, 0.1f, "c", false},
        {"pattern of size 0.5", kBrushPattern, 0.0f, 0.5f, "p", false},
        {"tile with minimum 101", kBrushTile, 101.0f, 50.0f, "t", false},
        {"name of 12 bytes", kBrushCircle, 0.0f, 10.0f, "abcdefghijkl", true},
        {"name of 13 bytes", kBrushCircle, 0.0f, 10.0f, "abcdefghijklm", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BrushObject source;
        source.kind = row.kind;
        source.minSize = row.minSize;
        source.size = row.size;
        source.name = row.name;
        KRMemoryFile* file = KRCreateMemoryFile(256);
        // The helper puts values out unchecked. The brush's own Write shortens long names, so a
        // 13-byte name would not reach the reader through it.
        WriteOldRecord(file, kBrushRecordVersion, source, nullptr);
        file->Rewind();
        BrushObject read;
        EXPECT_EQ(read.Read(file, kBrushRecordVersion), row.reads);
        delete file;
    }

    // A bad switch byte, a truncated record and a broken picture chunk fail too.
    BrushObject source = SampleBrush();
    KRMemoryFile* file = KRCreateMemoryFile(256);
    ASSERT_TRUE(source.Write(file, false, false));
    const int32_t size = int32_t(file->GetSize());
    // The bytes are copied before the file is deleted, since the buffer belongs to the file; the
    // damaged variants below are made from this copy.
    std::vector<uint8_t> bytes(file->GetBuffer(), file->GetBuffer() + size);
    delete file;
    // Offset 33, after the name (9), the two sizes (8) and four integers (16), is pressureSize. A
    // switch may be 0 or 1, so 2 must be refused.
    const int switchAt = 4 + 5 + 4 * 2 + 4 * 4;
    std::vector<uint8_t> badSwitch = bytes;
    badSwitch[switchAt] = 2;
    std::vector<uint8_t> brokenPicture = bytes;
    brokenPicture[size - 2] = 1; // says a picture follows, then the preview flag is no chunk
    const std::vector<uint8_t>* broken[] = {&badSwitch, &brokenPicture};
    for (const auto* b : broken) {
        // The cast is needed because opening takes a non-const pointer. The vector owns the bytes
        // and outlives the file opened over them.
        KRMemoryFile* f = KROpenMemoryFile(const_cast<uint8_t*>(b->data()), uint32_t(b->size()));
        BrushObject read;
        EXPECT_FALSE(read.Read(f, kBrushRecordVersion));
        EXPECT_EQ(read.picture, nullptr);
        delete f;
    }
    // One byte short, so just the closing preview flag is missing: even the last read has to be
    // checked.
    KRMemoryFile* shortFile = KROpenMemoryFile(bytes.data(), uint32_t(size - 1));
    BrushObject read;
    EXPECT_FALSE(read.Read(shortFile, kBrushRecordVersion));
    delete shortFile;
}

TEST(BrushObjectTest, ALongNameIsCutAtAWholeCharacterSoTheRecordStaysReadable)
{
    // Before, a name past 12 bytes went out whole and the record could never be read back.
    BrushObject source;
    // The string has 14 bytes. A plain cut at 12 would keep the first half of the double-byte
    // character, so the cut falls back to 11. The "z" also ends the hex escape, which a letter
    // from a to f would extend.
    source.name = "abcdefghijk\x82\xa0z"; // 11 single bytes, then a double-byte character
    KRMemoryFile* file = KRCreateMemoryFile(64);
    ASSERT_TRUE(source.Write(file, false, false));
    file->Rewind();
    BrushObject read;
    ASSERT_TRUE(read.Read(file, kBrushRecordVersion));
    EXPECT_EQ(read.name.GetLength(), 11);
    delete file;
}

TEST(BrushObjectTest, EqualityNamesCopiesAndSizes)
{
    BrushObject a, b;
    a.textureId = 1;
    b.textureId = 2;
    // Different ids don't matter for the default kind, but do once both brushes are tiles.
    EXPECT_TRUE(a.IsEqual(b));
    a.kind = b.kind = kBrushTile;
    EXPECT_FALSE(a.IsEqual(b));
    b.textureId = 1;
    // The difference is large enough to exist in a float near 16, so this tests the tolerance and
    // not two identical sizes.
    b.size = a.size + 0.00005f;
    EXPECT_TRUE(a.IsEqual(b));
    b.angle = 3;
    EXPECT_FALSE(a.IsEqual(b));

    BrushObject fresh;
    EXPECT_EQ(std::strcmp(fresh.GetDefaultName().GetData(), "円形16.0"), 0);
    fresh.blur = 20;
    EXPECT_EQ(std::strcmp(fresh.GetDefaultName().GetData(), "ぼかし16.0"), 0);
    fresh.kind = kBrushPattern;
    // A pattern's size is a percentage of its picture: 50 with no picture is shown as it is, and
    // with the picture of 30 pixels it becomes 15. The name uses this effective size.
    fresh.size = 50.0f;
    EXPECT_EQ(std::strcmp(fresh.GetDefaultName().GetData(), "パターン50.0"), 0);
    fresh.SetPicture(GreyPicture(30, 10, [](int, int) { return 0; }));
    EXPECT_EQ(std::strcmp(fresh.GetDefaultName().GetData(), "パターン15.0"), 0);
    EXPECT_DOUBLE_EQ(fresh.GetSize(1.0), 15.0);
    // An unknown kind falls back to a general name and a size of 1.
    fresh.kind = 7;
    EXPECT_EQ(std::strcmp(fresh.GetDefaultName().GetData(), "ブラシ"), 0);
    EXPECT_DOUBLE_EQ(fresh.GetSize(0.5), 1.0);

    BrushObject pressure;
    pressure.minSize = 4.0f;
    pressure.size = 12.0f;
    // Pressure moves the size between its limits: 4 + (12 - 4) * 0.25 = 6. With pressureSize off,
    // the full 12 applies at any pressure.
    EXPECT_DOUBLE_EQ(pressure.GetSize(0.25), 6.0);
    pressure.pressureSize = 0;
    EXPECT_DOUBLE_EQ(pressure.GetSize(0.25), 12.0);

    // The copy shares both pictures and computes the pattern peak again; assignment keeps it.
    BrushObject owner;
    owner.SetPicture(GreyPicture(2, 2, [](int, int) { return 9; }));
    owner.SetPreview(GreyPicture(2, 2, [](int, int) { return 9; }));
    owner.patternPeak = 1234;
    {
        // The inner scope ends the lives of the copy and the assigned brush, so the count must
        // fall from 3 back to 1. Self-assignment in between must neither add nor drop a reference.
        BrushObject copy(owner);
        EXPECT_EQ(copy.picture, owner.picture);
        EXPECT_EQ(copy.preview, owner.preview);
        EXPECT_EQ(owner.picture->refCount, 2);
        EXPECT_EQ(copy.patternPeak, -1);
        BrushObject assigned;
        assigned = owner;
        EXPECT_EQ(assigned.patternPeak, 1234);
        EXPECT_EQ(owner.picture->refCount, 3);
        assigned = assigned;
        EXPECT_EQ(owner.picture->refCount, 3);
    }
    EXPECT_EQ(owner.picture->refCount, 1);

    // The settings carry over from the plain brush, while the fields of the derived class start at
    // 0.
    PathBrushObject path(owner);
    EXPECT_EQ(path.legacyA, 0);
    EXPECT_EQ(path.tableNumber, 0);
    EXPECT_TRUE(path.IsEqual(owner));
}

TEST(BrushObjectTest, TipFromBrushTakesItsValues)
{
    BrushObject brush;
    brush.interval = 20;
    brush.size = 9.5f;
    brush.sizeJitter = 50;
    brush.minDensity = 30;
    brush.pressureDensity = 0;
    brush.density = 40;
    BrushTip* tip = brush.CreateBrushTip();
    ASSERT_NE(tip, nullptr);
    // Settings become fractions or pixels: density 40 gives 0.4, and a jitter of 50 percent of
    // size 9.5 gives 4.75. With pressureDensity off, the minimum density of 30 is dropped and
    // becomes 0.
    EXPECT_FLOAT_EQ(tip->interval, 0.1f);
    EXPECT_FLOAT_EQ(tip->sizeJitter, 4.75f);
    EXPECT_FLOAT_EQ(tip->minDensity, 0.0f);
    EXPECT_FLOAT_EQ(tip->density, 0.4f);
    EXPECT_EQ(tip->maskSide, 20); // ceil(9.5) + 10 for the soft edge
    delete tip;

    brush.kind = kBrushTile;
    // A tile without a picture has nothing to repeat, so no tip is made and callers must expect
    // null.
    EXPECT_EQ(brush.CreateBrushTip(), nullptr);
    brush.SetPicture(GreyPicture(30, 2, [](int x, int) { return x; }));
    tip = brush.CreateBrushTip();
    ASSERT_NE(tip, nullptr);
    // The tip points at the brush's own bitmap, so the brush must keep its picture while the tip
    // is in use. Deleting the tip leaves the bitmap alone, as the pattern case below still uses
    // it.
    EXPECT_EQ(tip->texture, brush.picture->GetBitmap());
    delete tip;

    brush.kind = kBrushPattern;
    brush.size = 50.0f;
    tip = brush.CreateBrushTip();
    ASSERT_NE(tip, nullptr);
    // The mask keeps the picture's 30 pixels while the size is 50 percent of that, 15. The picture
    // lives in the mask here, so the texture stays null.
    EXPECT_FLOAT_EQ(tip->size, 15.0f);
    EXPECT_EQ(tip->maskSide, 30);
    EXPECT_EQ(tip->isPicture, 1);
    EXPECT_EQ(tip->texture, nullptr);
    delete tip;
}

namespace {

// Points are added in the order given, equal positions included, and the caller deletes the
// profile.
BrushPressObject* Profile(std::initializer_list<std::pair<float, float>> points)
{
    auto* p = new BrushPressObject();
    for (const auto& [position, pressure] : points)
        p->points.Add(BrushPressData(position, pressure));
    return p;
}

// Must return void because of the ASSERT macros, which on failure leave only this helper and let
// the calling test go on.
void ExpectPoints(const BrushPressObject* p, std::initializer_list<std::pair<float, float>> points)
{
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetCount(), int(points.size()));
    int i = 0;
    for (const auto& [position, pressure] : points) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(p->points[i].position, position, 1e-6);
        EXPECT_NEAR(p->points[i].pressure, pressure, 1e-6);
        i++;
    }
}

} // namespace

TEST(BrushPressObjectTest, PressureAtAPosition)
{
    BrushPressObject* p = Profile({{0.2f, 0.5f}, {1.0f, 1.0f}});
    EXPECT_DOUBLE_EQ(p->GetPressure(0.1), 1.0); // before the first point: full pressure, not 0.5
    EXPECT_DOUBLE_EQ(p->GetPressure(0.2), 0.5);
    // Halfway between the points at 0.2 and 1.0, so halfway between pressures 0.5 and 1.0.
    EXPECT_NEAR(p->GetPressure(0.6), 0.75, 1e-6);
    delete p;

    // Equal positions: going down the first of them answers; a guess landing on one answers itself.
    BrushPressObject* steps = Profile({{0.0f, 0.2f}, {0.9f, 0.3f}, {0.9f, 0.5f}, {1.0f, 0.8f}, {1.0f, 0.9f}});
    // Position 0.45 lies midway between (0, 0.2) and (0.9, 0.3), giving 0.25. For 0.95 the second
    // point at 0.9 counts, so the answer is midway between 0.5 and 0.8. Positions outside the
    // profile give full pressure.
    struct Row {
        double t, pressure;
    } rows[] = {{0.9, 0.3}, {0.45, 0.25}, {0.95, 0.65}, {1.0, 0.9}, {0.0, 0.2}, {1.5, 1.0}, {-0.5, 1.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(steps->GetPressure(row.t), row.pressure, 1e-6);
    }
    delete steps;
    BrushPressObject empty;
    EXPECT_DOUBLE_EQ(empty.GetPressure(0.3), 1.0);
}

TEST(BrushPressObjectTest, SplitRangeReverseAndJoin)
{
    BrushPressObject* flat = Profile({{0.0f, 0.5f}, {1.0f, 0.5f}});
    BrushPressObject *before = nullptr, *after = nullptr;
    flat->Split(0.5, &before, &after);
    ExpectPoints(before, {{0.0f, 0.5f}, {1.0f, 0.5f}});
    ExpectPoints(after, {{0.0f, 0.5f}, {1.0f, 0.5f}});
    delete before;
    delete after;

    BrushPressObject* ramp = Profile({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    // The cut gets the interpolated pressure 0.5 as a point in both parts, and each part is
    // stretched to run from 0 to 1. In the second, the peak at 0.5 moves to (0.5 - 0.25) / 0.75 =
    // 1/3.
    ramp->Split(0.25, &before, &after);
    ExpectPoints(before, {{0.0f, 0.0f}, {1.0f, 0.5f}});
    ExpectPoints(after, {{0.0f, 0.5f}, {1.0f / 3.0f, 1.0f}, {1.0f, 0.0f}});
    delete before;
    delete after;
    // Splitting at a point keeps it once in each part.
    ramp->Split(0.5, &before, &after);
    ExpectPoints(before, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    ExpectPoints(after, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    delete before;
    delete after;

    // A part at full pressure everywhere is not kept.
    BrushPressObject* dip = Profile({{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.2f}});
    dip->Split(0.5, &before, &after);
    EXPECT_EQ(before, nullptr);
    ExpectPoints(after, {{0.0f, 1.0f}, {1.0f, 0.2f}});
    delete after;

    // The temporary pointer frees the new profile after the comparison has finished. The range is
    // stretched like a split part, with interpolated points at both ends.
    ExpectPoints(std::unique_ptr<BrushPressObject>(ramp->CreateRange(0.25, 0.75)).get(),
                 {{0.0f, 0.5f}, {0.5f, 1.0f}, {1.0f, 0.5f}});
    BrushPressObject* sparse = Profile({{0.0f, 0.3f}, {1.0f, 0.3f}});
    EXPECT_EQ(sparse->CreateRange(0.2, 0.8), nullptr); // no point inside: full pressure
    EXPECT_EQ(sparse->CreateRange(0.5, 0.5), nullptr);

    // Each position p becomes 1 - p and the order is turned round, so positions still ascend.
    ExpectPoints(std::unique_ptr<BrushPressObject>(dip->CreateReversed()).get(),
                 {{0.0f, 0.2f}, {0.5f, 1.0f}, {1.0f, 1.0f}});
    // A pressure of 0.99995 is close enough to 1 to count as full, so nothing is kept.
    BrushPressObject* full = Profile({{0.0f, 1.0f}, {1.0f, 0.99995f}});
    EXPECT_EQ(full->CreateReversed(), nullptr);

    // The junction point repeated by the second profile is dropped.
    BrushPressObject* down = Profile({{0.0f, 0.5f}, {1.0f, 0.2f}});
    // The numbers are each profile's share of the joined length. The first ends at (0.5, 0.5) and
    // the second begins there too, so that point appears once.
    BrushPressObject* joined = BrushPressObject::Join(flat, 0.5, down, 0.5);
    ExpectPoints(joined, {{0.0f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.2f}});
    delete joined;
    // Only a point that repeats both position and pressure is dropped.
    joined = BrushPressObject::Join(ramp, 0.5, flat, 0.5);
    ExpectPoints(joined, {{0.0f, 0.0f}, {0.25f, 1.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}});
    delete joined;
    // The missing middle adds no points but still takes up its quarter: the last profile starts at
    // 0.5, and its first point stays because the position differs from 0.25.
    joined = BrushPressObject::Join3(flat, 0.25, nullptr, 0.25, down, 0.5);
    ExpectPoints(joined, {{0.0f, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.2f}});
    delete joined;
    EXPECT_EQ(BrushPressObject::Join(nullptr, 0.5, full, 0.5), nullptr);
    // Joining leaves its inputs untouched and owned by the caller, so each profile is deleted here
    // once.
    delete down;
    delete full;
    delete sparse;
    delete dip;
    delete ramp;
    delete flat;
}
