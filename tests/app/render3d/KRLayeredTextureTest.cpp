#include "app/render3d/KRLayeredTexture.h"

#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "KrtFixture.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// Reads the bytes as a model file's embedded texture is read: through a memory file that the reader
// takes over.
std::unique_ptr<KRBitmap> Read(const std::string& bytes)
{
    std::string copy = bytes;
    copy.reserve(1);
    KRMemoryFile* file = KROpenMemoryFile(copy.data(), uint32_t(copy.size()));
    return std::unique_ptr<KRBitmap>(KRLoadLayeredTexture(file));
}

std::unique_ptr<KRBitmap> Read(const krt::Stream& stream)
{
    return Read(krt::Write(stream).bytes);
}

std::vector<uint32_t> PixelsOf(KRBitmap& bitmap)
{
    const uint32_t* p = bitmap.ReadPixels();
    return p ? std::vector<uint32_t>(p, p + size_t(bitmap.GetWidth()) * size_t(bitmap.GetHeight()))
             : std::vector<uint32_t>();
}

// Every pixel of a w × h picture whose column x satisfies left(x) gets a, the others b.
std::vector<uint32_t> Columns(int w, int h, int split, uint32_t a, uint32_t b)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            out.push_back(x < split ? a : b);
    }
    return out;
}

krt::Stream Layered(std::vector<krt::Layer> layers, uint32_t background = 0)
{
    krt::Stream s;
    s.background = background;
    s.layers = std::move(layers);
    return s;
}

TEST(KRLayeredTexture, ZeroLayersGiveThePictureInTheBackgroundColour)
{
    krt::Stream s;
    s.width = 3;
    s.height = 2;
    s.background = 0x80112233;
    const std::string plain = krt::Write(s).bytes;
    for (const std::string& bytes : {plain, krt::Container(plain)}) {
        auto bitmap = Read(bytes);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->GetWidth(), 3);
        EXPECT_EQ(bitmap->GetHeight(), 2);
        EXPECT_EQ(PixelsOf(*bitmap), std::vector<uint32_t>(6, 0x80112233u));
    }
}

// Only the low two bits of the kind count: 5 is a single picture, 3 nothing readable.
TEST(KRLayeredTexture, KindsByTheirLowTwoBits)
{
    const std::vector<uint32_t> picture = {kRed, kGreen, kBlue, 0x40302010};
    struct Row {
        int32_t kind;
        bool readable;
    } rows[] = {{1, true}, {5, true}, {3, false}, {0, false}, {4, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        krt::Stream s;
        s.kind = row.kind;
        s.width = s.height = 2;
        s.picture = krt::Argb32(2, 2, picture);
        auto bitmap = Read(s);
        ASSERT_EQ(bitmap != nullptr, row.readable);
        if (bitmap) {
            EXPECT_EQ(PixelsOf(*bitmap), picture);
        }
    }
    krt::Stream negative;
    negative.overrideLayerCount = true;
    negative.layerCount = -1;
    EXPECT_FALSE(Read(negative));
}

// Each field of a layer record at the last value it may take, and one past it.
TEST(KRLayeredTexture, LayerRecordFieldsAreHeldToTheirRanges)
{
    struct Row {
        const char* field;
        void (*set)(krt::Layer&, int32_t);
        int32_t accepted;
        int32_t refused;
    } rows[] = {
        {"blend", [](krt::Layer& l, int32_t v) { l.blend = v; }, 13, 14},
        {"blend below 0", [](krt::Layer& l, int32_t v) { l.blend = v; }, 0, -1},
        {"opacity", [](krt::Layer& l, int32_t v) { l.opacity = v; }, 100, 101},
        {"pixel type", [](krt::Layer& l, int32_t v) { l.pixelType = v; }, 14, 15},
        {"pixel type below a group", [](krt::Layer& l, int32_t v) { l.pixelType = v; }, -1, -2},
        {"colour count", [](krt::Layer& l, int32_t v) { l.colourCount = v; }, 256, 257},
        {"name length", [](krt::Layer& l, int32_t v) { l.name.assign(size_t(v), 'n'); }, 60, 61},
        {"child count", [](krt::Layer& l, int32_t v) { l.overrideChildCount = true, l.childCount = v; }, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        krt::Layer layer = krt::Picture("layer", 0, 0, 4, 4, krt::Solid(4, 4, kRed));
        row.set(layer, row.accepted);
        EXPECT_TRUE(Read(Layered({layer})));
        row.set(layer, row.refused);
        EXPECT_FALSE(Read(Layered({layer})));
    }
}

// No pixel data follows a layer whose rectangle is empty, whatever its pixel type: its children
// come straight after the name.
TEST(KRLayeredTexture, AnEmptyRectangleCarriesNoPixels)
{
    krt::Layer empty;
    empty.name = "empty";
    empty.pixelType = 14;
    empty.left = empty.right = 2;
    empty.top = 0;
    empty.bottom = 4;
    empty.pixels = "never written";
    empty.children = {krt::Picture("child", 0, 0, 4, 4, krt::Solid(4, 4, kGreen))};
    auto bitmap = Read(Layered({empty}));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(PixelsOf(*bitmap), std::vector<uint32_t>(16, kGreen));
}

TEST(KRLayeredTexture, LayersFlattenTopFirstWithVisibilityAndClipping)
{
    const krt::Layer blueWhole = krt::Picture("blue", 0, 0, 4, 4, krt::Solid(4, 4, kBlue));
    const krt::Layer redLeft = krt::Picture("red", 0, 0, 2, 4, krt::Solid(2, 4, kRed));
    krt::Layer clipping = blueWhole;
    clipping.flags |= 1u << 14;
    krt::Layer hidden;
    hidden.name = "hidden group";
    hidden.flags = 0;
    hidden.children = {krt::Picture("under a hidden group", 0, 0, 4, 4, krt::Solid(4, 4, kGreen))};
    krt::Layer placed = krt::Picture("placed", 3, 1, 1, 1, krt::Solid(1, 1, kGreen));

    std::vector<uint32_t> placedPicture(16, 0);
    placedPicture[1 * 4 + 3] = kGreen;
    struct Row {
        const char* what;
        std::vector<krt::Layer> layers;
        std::vector<uint32_t> expected;
    } rows[] = {
        {"index 0 on top", {redLeft, blueWhole}, Columns(4, 4, 2, kRed, kBlue)},
        {"index 0 on top, reversed", {blueWhole, redLeft}, std::vector<uint32_t>(16, kBlue)},
        {"a clipped layer only over the layer below", {clipping, redLeft}, Columns(4, 4, 2, kBlue, 0)},
        {"an invisible layer skipped with its children", {hidden}, std::vector<uint32_t>(16, 0)},
        {"a picture at its rectangle's corner", {placed}, placedPicture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto bitmap = Read(Layered(row.layers));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(PixelsOf(*bitmap), row.expected);
    }
}

// Sizes, nesting and layer counts come from the file and are bounded before anything is made for
// them; the old reader took them as they came.
TEST(KRLayeredTexture, SizesNestingAndLayerCountsAreBounded)
{
    struct Size {
        int32_t width, height;
        bool readable;
    } sizes[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}, {0, 4, false},
                 {4, -1, false},  {INT_MIN, 4, false}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        krt::Stream s;
        s.width = size.width;
        s.height = size.height;
        EXPECT_EQ(Read(s) != nullptr, size.readable);
    }

    // A rectangle wider than any picture, also one whose width overflows the i32 range.
    struct Rectangle {
        int32_t left, right;
        bool readable;
    } rectangles[] = {{0, 8192, true}, {-100, 8092, true}, {0, 8193, false}, {INT_MIN, INT_MAX, false}};
    for (const Rectangle& r : rectangles) {
        SCOPED_TRACE(testing::Message() << r.left << " to " << r.right);
        const int64_t width = int64_t(r.right) - r.left;
        krt::Layer wide = krt::Picture("wide", r.left, 0, 1, 1, krt::Solid(width <= 8192 ? int(width) : 1, 1, kRed));
        wide.right = r.right;
        EXPECT_EQ(Read(Layered({wide})) != nullptr, r.readable);
    }

    for (int depth : {64, 65}) {
        SCOPED_TRACE(depth);
        krt::Layer chain = krt::Picture("deepest", 0, 0, 1, 1, krt::Solid(1, 1, kGreen));
        for (int level = 1; level < depth; level++) {
            krt::Layer parent;
            parent.name = "level";
            parent.children = {chain};
            chain = parent;
        }
        auto bitmap = Read(Layered({chain}));
        ASSERT_EQ(bitmap != nullptr, depth == 64);
        if (bitmap) {
            EXPECT_EQ(PixelsOf(*bitmap)[0], kGreen);
        }
    }

    for (int count : {65536, 65537}) {
        SCOPED_TRACE(count);
        krt::Stream s = Layered(std::vector<krt::Layer>(size_t(count), krt::Layer()));
        EXPECT_EQ(Read(s) != nullptr, count == 65536);
    }
    // Counts no stream could hold are refused before any record is read.
    krt::Stream many;
    many.overrideLayerCount = true;
    many.layerCount = INT_MAX;
    EXPECT_FALSE(Read(many));
}

// The container is checked when the reader closes it: a stream whose every byte decodes but whose
// check value differs used to give a picture.
TEST(KRLayeredTexture, ADamagedContainerGivesNothing)
{
    krt::Stream s = Layered({krt::Picture("blue", 0, 0, 4, 4, krt::Solid(4, 4, kBlue))});
    const std::string container = krt::Container(krt::Write(s).bytes);
    ASSERT_TRUE(Read(container));

    std::string wrongCheck = container;
    wrongCheck[krt::kContainerCrcAt] ^= 1;
    EXPECT_FALSE(Read(wrongCheck));

    // Bytes after the picture are covered by the check too.
    const std::string trailing = krt::Container(krt::Write(s).bytes + "trailing bytes");
    ASSERT_TRUE(Read(trailing));
    std::string wrongTrailing = trailing;
    wrongTrailing[krt::kContainerCrcAt] ^= 1;
    EXPECT_FALSE(Read(wrongTrailing));

    // A flipped body byte gives nothing, or (where it lands in bits the decoder never reads) the
    // same picture.
    const std::vector<uint32_t> original = PixelsOf(*Read(container));
    int refused = 0;
    for (size_t at = 16; at < container.size(); at++) {
        std::string flipped = container;
        flipped[at] ^= 0x10;
        auto bitmap = Read(flipped);
        if (bitmap) {
            EXPECT_EQ(PixelsOf(*bitmap), original) << "body byte " << at;
        } else {
            refused++;
        }
    }
    EXPECT_GT(refused, int(container.size() - 16) / 2);
}

// A stream that uses every kind of record: a picture, a group with a clipped child, an empty
// rectangle, a paletted picture and a hidden layer.
krt::Stream Rich()
{
    krt::Pixels indexed;
    indexed.pixelType = 3;
    indexed.colourCount = 2;
    indexed.bytes = std::string("\x00\x00\xFF\xFF\xFF\x00\x00\xFF", 8) + std::string("\x00\x01\x01\x00", 4) +
                    std::string("\x01\x00\x00\x01", 4);
    krt::Layer group;
    group.name = "group";
    group.opacity = 60;
    group.children = {krt::Picture("clipped", 0, 0, 4, 4, krt::Solid(4, 4, kBlue)),
                      krt::Picture("base", 1, 1, 2, 2, krt::Solid(2, 2, kRed))};
    group.children[0].flags |= 1u << 14;
    krt::Layer empty;
    empty.name = "empty";
    empty.pixelType = 11;
    krt::Layer hidden = krt::Picture("hidden", 0, 0, 1, 1, krt::Solid(1, 1, kGreen));
    hidden.flags = 0;
    return Layered({group, krt::Picture("indexed", 0, 2, 4, 2, indexed), empty, hidden}, 0xFF808080);
}

class KrtMutationTest : public testing::Test {
protected:
    // A bitmap or null, nothing left behind either way.
    bool Exercise(const std::string& bytes)
    {
        const int64_t before = LiveAllocations();
        const bool read = Read(bytes) != nullptr;
        EXPECT_EQ(LiveAllocations(), before);
        return read;
    }
};

// A container cut anywhere but in its closing empty block lacks bytes its check covers. A plain
// stream has no check: a cut inside a picture's pixels leaves that layer without a picture.
TEST_F(KrtMutationTest, EveryTruncationFailsCleanly)
{
    const std::string plain = krt::Write(Rich()).bytes;
    const std::string container = krt::Container(plain);
    for (const std::string* whole : {&plain, &container}) {
        ASSERT_TRUE(Exercise(*whole));
        for (size_t length = 0; length < whole->size(); length++) {
            const bool read = Exercise(whole->substr(0, length));
            if (whole == &container && length + 5 < whole->size()) {
                EXPECT_FALSE(read) << "container cut at " << length;
            }
            if (HasFailure()) {
                ADD_FAILURE() << "cut at " << length;
                return;
            }
        }
    }
}

TEST_F(KrtMutationTest, EdgeAndRandomFieldValuesReadOrFailCleanly)
{
    const krt::Written written = krt::Write(Rich());
    std::mt19937 random(0x6b7274);
    int read = 0, refused = 0;
    for (size_t at : written.fields) {
        int32_t original = 0;
        std::memcpy(&original, &written.bytes[at], 4);
        const int32_t values[] = {0, 1, -1, 2, 13, 14, 100, 101, 256, 257, 8192, 8193, INT_MAX, INT_MIN,
                                  original + 1, original - 1, int32_t(uint32_t(original) * 2u), int32_t(random())};
        for (int32_t value : values) {
            std::string bytes = written.bytes;
            std::memcpy(&bytes[at], &value, 4);
            (Exercise(bytes) ? read : refused)++;
            if (HasFailure()) {
                ADD_FAILURE() << "field at " << at << " set to " << value;
                return;
            }
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(KrtMutationTest, FlippedBytesReadOrFailCleanly)
{
    const std::string plain = krt::Write(Rich()).bytes;
    const std::string container = krt::Container(plain);
    std::mt19937 random(0x666c6970);
    for (const std::string* whole : {&plain, &container}) {
        for (int round = 0; round < 2000; round++) {
            std::string bytes = *whole;
            const int flips = 1 + int(random() % 3);
            for (int f = 0; f < flips; f++)
                bytes[random() % bytes.size()] ^= char(1 << (random() % 8));
            Exercise(bytes);
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round;
                return;
            }
        }
    }
}

} // namespace
