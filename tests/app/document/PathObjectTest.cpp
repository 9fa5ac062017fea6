/*
 * Tests a whole path: flattening its segments, hit testing, crossing it with lines, and reading
 * and writing its record in old and new versions. Paths are built point by point or read from
 * bytes assembled in memory, and Rebuild has to run before geometry is queried, because it fills
 * the polylines, lengths and screen caches the queries rely on. Several tests compare the pixel
 * heap's usage before and after, which shows that large polylines are counted and given back. The
 * last test covers the indexes and selection states that name a point through the layer list.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "RecordBytes.h"
#include "app/document/BrushObject.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// The base is given this type as its parameter, so its appends return Bytes and the helpers below
// can stand anywhere in a chain.
struct Bytes : RecordBytesOf<Bytes> {
    Bytes& Pixels(int count) { return RecordBytesOf<Bytes>::Pixels(count, 0x40); }
    // An empty raster body of tag version '2'.
    Bytes& EmptyRaster() { return I32(0).U8(0).F32(0).F32(0); }
    // A newest-form control point at (x, y) with no brush and no profile.
    Bytes& Point(float x, float y, uint8_t mode)
    {
        // The position is written three times because both handles sit on the point itself.
        F32(x).F32(y).F32(x).F32(y).F32(x).F32(y).I32(0).I32(0);
        return U8(mode).U8(0).U8(0).U8(0).U8(0).U8(1).U8(0).I32(0).I32(0);
    }
};

// Only appends. The caller still has to set the end modes for an open path and call Rebuild before
// using polylines or lengths.
void AddPoint(PathObject& path, float x, float y, bool straight, uint8_t mode = kPathHandleCorner)
{
    PathCPData data;
    PathCP& p = data.point;
    p.x = p.inX = p.outX = x;
    p.y = p.inY = p.outY = y;
    p.straight = straight;
    p.handleMode = mode;
    data.dirty = 1;
    path.points.Add(data);
}

// An open polyline path through the given points, straight segments.
void MakeOpen(PathObject& path, std::initializer_list<std::pair<float, float>> xy)
{
    for (const auto& p : xy)
        AddPoint(path, p.first, p.second, true);
    // End handles on the first and last point are what makes the path open; with corner modes left
    // there it would close back to its start. At least one point is required, since index 0 is
    // used unchecked.
    path.points[0].point.handleMode = kPathHandleEnd;
    path.points[path.points.GetCount() - 1].point.handleMode = kPathHandleEnd;
    path.Rebuild(1.0, true);
}

class PathObjectTest : public DocumentTest {
protected:
    // The bytes hold the body only, and the tag and version are passed beside it. Without a table
    // the count is 0, so such a record must not name a brush.
    bool Read(PathObject& path, Bytes& b, int version, PathBrushObject* const* table = nullptr, int count = 0)
    {
        KRMemoryFile* file = KROpenMemoryFile(b.data.data(), uint32_t(b.data.size()));
        const bool ok = path.ReadBodyWithBrushes(&document, file, kLayerTagPath, version, table, count);
        delete file;
        return ok;
    }
};

TEST_F(PathObjectTest, OnePointOpenPathHasNoSegment)
{
    PathObject path(&document, "p", 100, 100);
    AddPoint(path, 10, 10, false, kPathHandleEnd);
    // A stale polyline, planted so that the test shows Rebuild clearing it. A lone point has no
    // segment that could replace it.
    path.points[0].polyline.Add(KRVector2{1, 1});
    path.Rebuild(1.0, true);
    EXPECT_EQ(path.points[0].polyline.GetCount(), 0);
    EXPECT_FALSE(path.IsClosed());
    PathSelectStatus status;
    // The two calls differ only in the third flag, which lets points be hit. Without it the click
    // half a pixel away finds nothing, as there is no segment either.
    EXPECT_FALSE(path.HitTest(10.5f, 10.0f, 1.0, &status, false, true, false, false, -1, -1));
    EXPECT_TRUE(path.HitTest(10.5f, 10.0f, 1.0, &status, false, true, true, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitPoint);
    EXPECT_EQ(status.point, 0);
}

TEST_F(PathObjectTest, PointsAreHitWithinSixScreenPixels)
{
    // At 200 % one screen pixel is half a canvas pixel: 3 canvas pixels reach, 3.5 do not.
    PathObject path(&document, "p", 100, 100);
    MakeOpen(path, {{50, 50}, {90, 90}});
    PathSelectStatus status;
    EXPECT_TRUE(path.HitTest(53.0f, 50.0f, 0.5, &status, false, false, true, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitPoint);
    // A miss also resets the part in the status, which still held the point hit from the call
    // above.
    EXPECT_FALSE(path.HitTest(46.5f, 50.0f, 0.5, &status, false, false, true, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitNone);
}

TEST_F(PathObjectTest, NearlyCoincidentCurveStillFlattensIntoThreeEdges)
{
    PathObject path(&document, "p", 100, 100);
    AddPoint(path, 10, 10, false);
    AddPoint(path, 12, 10, false);
    path.points[0].point.handleMode = kPathHandleEnd;
    path.points[1].point.handleMode = kPathHandleEnd;
    // P0, P1 (out-handle of 0) and P2 (in-handle of 1) at (10, 10), P3 at (12, 10).
    path.points[1].point.inX = 10;
    // Three of the four control points coincide, so the curve runs along y = 10 from x = 10 to 12
    // and its length is exactly the chord, 2. Four polyline points make the three edges a curve
    // gets at least. The last point of an open path starts no segment, so its polyline stays
    // empty.
    path.Rebuild(1.0, true);
    EXPECT_EQ(path.points[0].polyline.GetCount(), 4);
    EXPECT_NEAR(path.length, 2.0, 1e-4);
    EXPECT_EQ(path.points[1].polyline.GetCount(), 0);
}

// A curve between clamped corners is millions of pixels long: it is cut into at most a million steps
// on the canvas and on screen, its polyline counts against the pixel heap, and a heap that cannot
// hold it fails the rebuild, leaving the segment empty and dirty for the next one.
TEST_F(PathObjectTest, AHugeCurveTakesAtMostAMillionStepsFromThePixelHeap)
{
    PathObject path(&document, "p", 100, 100);
    AddPoint(path, -500000, -500000, false, kPathHandleEnd);
    AddPoint(path, 500000, -500000, false, kPathHandleEnd);
    path.points[0].point.outX = 500000;
    path.points[0].point.outY = 500000;
    path.points[1].point.inX = -500000;
    path.points[1].point.inY = 500000;
    // Taken after the points are added and before the first rebuild, so the difference later is
    // what flattening costs.
    const int64_t start = heap->GetUsed();
    ASSERT_TRUE(path.Rebuild(1.0, true));
    // One million steps need one point more than that, for the end of the last step.
    EXPECT_EQ(path.points[0].polyline.GetCount(), 1000001);
    EXPECT_LE(path.points[0].screenPoints.count, 1000001);
    EXPECT_GT(path.points[0].screenPoints.count, 1000);
    EXPECT_GE(heap->GetUsed() - start, int64_t(1000001) * int64_t(sizeof(KRVector2)));
    // Kept to show that the rebuild after the failure gives the same curve again.
    const float x = path.points[0].polyline[500000].x;
    const double length = path.length;
    EXPECT_GT(length, 1e6);

    // Room for a megabyte besides what the path held before.
    path.points[0].dirty = 1;
    // A million points of two floats need about 8 MB, so one megabyte above the starting level
    // cannot hold them.
    heap->SetLimit(start + (1 << 20));
    EXPECT_FALSE(path.Rebuild(0.0, false));
    // Zero lifts the limit, and the rebuild further down needs that to succeed.
    heap->SetLimit(0);
    EXPECT_EQ(path.points[0].polyline.GetCount(), 0);
    EXPECT_EQ(path.points[0].dirty, 1);
    EXPECT_FALSE(path.points[0].bounds.IsSet());
    EXPECT_EQ(path.length, 0.0);
    // A failed rebuild gives back all it had taken, the earlier polyline and screen points
    // included.
    EXPECT_EQ(heap->GetUsed(), start);
    // No flag is set by hand here: the segment was left dirty by the failure, and that alone makes
    // it flatten again. A scale of 0 does not keep the canvas polyline from being built.
    ASSERT_TRUE(path.Rebuild(0.0, false));
    EXPECT_EQ(path.points[0].polyline[500000].x, x);
    EXPECT_EQ(path.length, length);
}

TEST_F(PathObjectTest, MoveRebuildsPolylinesAndLeavesScreenCachesForTheNextScale)
{
    PathObject path(&document, "p", 100, 100);
    MakeOpen(path, {{10, 10}, {20, 10}});
    ASSERT_EQ(path.points[0].screenPoints.count, 2);
    path.Move(5, 1);
    EXPECT_EQ(path.points[0].polyline[0].x, 15.0f);
    EXPECT_EQ(path.points[0].polyline[1].y, 11.0f);
    // The screen cache still holds the old position, 10 and not 15. The last scale is set to 0,
    // which matches no real zoom, so the next Rebuild refreshes the cache without being forced.
    EXPECT_EQ(path.points[0].screenPoints.GetData()[0].x, 10);
    EXPECT_EQ(path.lastScale, 0.0);
    // The scale here is screen pixels per canvas pixel, the inverse of what HitTest takes. The
    // moved x = 15 lands on 30 and y = 11 on 22.
    path.Rebuild(2.0, false);
    EXPECT_EQ(path.points[0].screenPoints.GetData()[0].x, 30);
    EXPECT_EQ(path.points[0].screenPoints.GetData()[1].y, 22);
}

TEST_F(PathObjectTest, PixelsNearTheClickDecideStrokeAndFillHits)
{
    // Segments at y = 10 and y = 40; the click at (20, 38) is beyond the tolerance of both (no brush:
    // 1 + 3 + 1), and the tile's opaque pixel sits right under it.
    auto make = [&](PathObject& path, int mode) {
        // All four points keep corner handles, so the path is closed and the left side from point
        // 3 back to point 0 is a segment too.
        AddPoint(path, 0, 10, true);
        AddPoint(path, 50, 10, true);
        AddPoint(path, 50, 46, true);
        AddPoint(path, 0, 46, true);
        path.fillMode = mode;
        path.Rebuild(1.0, true);
        // The rectangle covers the click at (20, 38). The index is checked before the tile is
        // fetched, because a negative one names no tile.
        const int index = path.GetBlock(VMRect(19, 37, 22, 40));
        ASSERT_GE(index, 0);
        path.GetTile(index)->Fill(0xFF000000);
    };
    PathObject stroke(&document, "s", 100, 100);
    make(stroke, kPathFillNone);
    PathSelectStatus status;
    // The painted pixel under the click shows that something was drawn there, and the hit then
    // goes to the nearest segment. That is the bottom one, at y = 46, which starts at point 2.
    EXPECT_TRUE(stroke.HitTest(20.0f, 38.0f, 1.0, &status, false, false, false, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitSegment);
    EXPECT_EQ(status.point, 2); // the right side (x = 50) is 30 away, the bottom 8
    // Here no painted pixel is near and the bottom side is 24 away, so neither way of hitting
    // applies.
    EXPECT_FALSE(stroke.HitTest(20.0f, 70.0f, 1.0, &status, false, false, false, false, -1, -1));

    PathObject filled(&document, "f", 100, 100);
    make(filled, kPathFillColour);
    // On a filled path the pixel may belong to the fill, so it no longer counts as a stroke hit.
    // With the second flag set the same click selects the path as a whole, and the point is -1
    // because no segment was meant.
    EXPECT_FALSE(filled.HitTest(20.0f, 38.0f, 1.0, &status, false, false, false, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitNone);
    EXPECT_TRUE(filled.HitTest(20.0f, 38.0f, 1.0, &status, false, true, false, false, -1, -1));
    EXPECT_EQ(status.part, kPathHitPath);
    EXPECT_EQ(status.point, -1);
}

TEST_F(PathObjectTest, IntersectLineOnAnOpenPath)
{
    // An open V from (0, 0) down to (10, 10) and up to (20, 0); the closing gap runs along y = 0.
    PathObject path(&document, "p", 100, 100);
    MakeOpen(path, {{0, 0}, {10, 10}, {20, 0}});
    KRArray<KRVector2Dbl> points;
    // The line is given as a, b, c of ax + by + c = 0, so (0, 1, -5) is y = 5. The result list is
    // replaced on each call: the counts below go 2, 2, 1, 0 without the test clearing it.
    EXPECT_TRUE(path.IntersectLine(0, 1, -5, points)); // y = 5
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_NEAR(points[0].x, 5.0, 1e-6);
    EXPECT_NEAR(points[1].x, 15.0, 1e-6);
    // y = 0: leaving the line at the first vertex counts, and so does arriving on it at the last
    // vertex, which no later vertex could confirm.
    EXPECT_TRUE(path.IntersectLine(0, 1, 0, points));
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_NEAR(points[0].x, 0.0, 1e-6);
    EXPECT_NEAR(points[1].x, 20.0, 1e-6);
    // x = 5 crosses the left arm only, not the gap from the last point back to the first.
    EXPECT_TRUE(path.IntersectLine(1, 0, -5, points));
    ASSERT_EQ(points.GetCount(), 1);
    EXPECT_NEAR(points[0].y, 5.0, 1e-6);
    // x = 25 lies beyond the path: nothing, and the gap back to the start is never crossed.
    EXPECT_FALSE(path.IntersectLine(1, 0, -25, points));
    EXPECT_EQ(points.GetCount(), 0);

    float nx = 0, ny = 0;
    PathSelectStatus status;
    // Both arms are equally far from (10, 0): the feet are (5, 5) and (15, 5), each at the root of
    // 50. The tie goes to the first segment, hence point 0.
    EXPECT_NEAR(path.GetNearestPoint(10.0f, 0.0f, nx, ny, &status), std::sqrt(50.0), 1e-4);
    EXPECT_EQ(status.point, 0);
    EXPECT_EQ(status.part, kPathHitSegment);
}

TEST_F(PathObjectTest, OldRecordsAndTheirFillForms)
{
    auto* brush = new PathBrushObject();
    brush->AddRef();
    brush->legacyA = 5;
    brush->legacyB = 0x7F00FF00;
    PathBrushObject* table[1] = {brush};
    {
        SCOPED_TRACE("version 4, colour fill, reads as a tile fill with the brush's seed and colour");
        Bytes b;
        // In this version the point count follows the raster part directly, without the single
        // byte that newer records have between them. Then come fill mode 1, fill area 2 and brush
        // index 1.
        b.EmptyRaster().I32(0).I32(1).I32(2).I32(1);
        PathObject path(&document);
        ASSERT_TRUE(Read(path, b, 4, table, 1));
        EXPECT_EQ(path.fillMode, kPathFillBrush);
        EXPECT_EQ(path.fillSeed, 5);
        EXPECT_EQ(path.fillColor, 0x7F00FF00u);
        EXPECT_EQ(path.GetBrush(), brush);
        EXPECT_EQ(std::string(path.name.GetData(), path.name.GetLength()), "自由パス");
    }
    struct Row {
        int version;
        uint8_t reverse;
        int32_t type;
        // For gradation type 4 the flag is read the other way round in version 11: 0 becomes
        // reversed and 1 becomes not reversed. Version 12 and type 1 take the byte as it stands.
        bool reversed;
    } rows[] = {{11, 0, 4, true}, {12, 0, 4, false}, {11, 1, 4, false}, {11, 0, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "version " << row.version << " type " << row.type);
        Bytes b;
        b.EmptyRaster().U8(0).I32(0).I32(3).I32(2).I32(0).I32(0).I32(row.type);
        // The sixth float is the contour scale, which the check for 6 below picks out.
        b.F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).I32(80).I32(0xFF123456).I32(20).U8(row.reverse);
        PathObject path(&document, "keep", 10, 10);
        ASSERT_TRUE(Read(path, b, row.version));
        EXPECT_EQ(path.gradationReverse, row.reversed);
        EXPECT_EQ(path.contourScale, 6.0f);
        // A path that was given a name keeps it through the read, whereas the unnamed one above
        // ends up with the default name.
        EXPECT_EQ(std::string(path.name.GetData(), path.name.GetLength()), "keep");
    }
    struct Bad {
        const char* what;
        // One number serves two fields: a negative value is the fill area with its sign turned,
        // and a positive one is the brush index. So -6 writes area 6, and 2 asks for the second
        // brush of a table that has one.
        int32_t mode, extra;
    } bad[] = {{"fill mode 4", 4, 0}, {"fill mode -1", -1, 0}, {"fill brush beyond the table", 2, 2},
               {"fill area 6", 1, -6}};
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.what);
        Bytes b;
        b.EmptyRaster().U8(0).I32(0).I32(row.mode).I32(row.extra < 0 ? -row.extra : 0).I32(0).I32(0);
        b.I32(row.extra > 0 ? row.extra : 0);
        PathObject path(&document);
        EXPECT_FALSE(Read(path, b, 14, table, 1));
    }
    // Released last, once the inner scopes have destroyed the paths that use the brush.
    brush->Release();
}

TEST_F(PathObjectTest, RecordsRoundTripInEveryFillMode)
{
    auto* brush = new PathBrushObject();
    brush->AddRef();
    // Must equal the one-based index in the record, otherwise the brush fill would not come back
    // byte for byte.
    brush->tableNumber = 1;
    PathBrushObject* table[1] = {brush};
    for (int mode = 0; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        Bytes b;
        b.I32(1).I32(2).I32(3).I32(4).I32(4);
        // Sixteen different byte values, so that swapped, shifted or lost pixel data would show in
        // the comparison.
        for (int i = 0; i < 2 * 8; i++)
            b.U8(uint8_t(i + 1));
        b.U8(1).F32(3.5f).F32(4.5f).U8(0).I32(2).Point(1, 2, kPathHandleEnd).Point(8, 9, kPathHandleEnd);
        b.I32(mode);
        // The record grows with the mode. Mode 0 ends after the mode itself, the others add area,
        // seed and colour, then mode 2 adds a brush index and mode 3 the gradation block. A field
        // written in the wrong mode would break the match.
        if (mode > 0)
            b.I32(3).I32(99).I32(int32_t(0xFF0000FF));
        if (mode == 2)
            b.I32(1);
        if (mode == 3)
            b.I32(2).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).I32(50).I32(0xFF00FF00).I32(60).U8(1);
        PathObject path(&document, "p", 100, 100);
        ASSERT_TRUE(Read(path, b, 14, table, 1));
        KRMemoryFile* out = KRCreateMemoryFile(64);
        ASSERT_TRUE(path.WriteBody(out));
        EXPECT_EQ(WrittenBytes(out), b.data);
        delete out;
    }
    // A tile fill read without a brush (index 0) is written back with index 0.
    Bytes b;
    b.EmptyRaster().U8(0).I32(0).I32(2).I32(0).I32(0).I32(0).I32(0);
    PathObject path(&document, "p", 100, 100);
    ASSERT_TRUE(Read(path, b, 14, table, 1));
    KRMemoryFile* out = KRCreateMemoryFile(64);
    ASSERT_TRUE(path.WriteBody(out));
    EXPECT_EQ(WrittenBytes(out), b.data);
    delete out;
    brush->Release();
}

TEST_F(PathObjectTest, DisplayNameFollowsKindAndFill)
{
    PathObject path(&document, "p", 10, 10);
    AddPoint(path, 0, 0, true);
    const std::string normal = [&] {
        // The returned string is held in a variable because its characters are copied through a
        // pointer into it.
        KRString n = path.GetDisplayName();
        return std::string(n.GetData(), n.GetLength());
    }();
    EXPECT_NE(normal.find("【線】"), std::string::npos);
    path.fillMode = kPathFillColour;
    KRString filled = path.GetDisplayName();
    EXPECT_NE(std::string(filled.GetData(), filled.GetLength()).find("【塗り】"), std::string::npos);
    // The fill mode is still set to colour here, so this also shows that being rasterised takes
    // precedence over the fill in the name.
    path.rasterised = 1;
    KRString drawn = path.GetDisplayName();
    EXPECT_NE(std::string(drawn.GetData(), drawn.GetLength()).find("【描画】"), std::string::npos);
}

TEST_F(PathObjectTest, CraftedCountsFailAndTheDeletedPathGivesBackItsMemory)
{
    Bytes points;
    // A complete tile of 8 by 8 with its 64 pixels comes first, so the path already holds pixel
    // data when the point count fails.
    points.I32(1).I32(0).I32(0).I32(8).I32(8).Pixels(64);
    // The count claims 2^31 - 1 points, but the bytes end after one. The read has to fail at the
    // missing data, and the path must still be fit to delete.
    points.U8(0).F32(0).F32(0).U8(0).I32(INT32_MAX).Point(1, 1, 0);
    const int64_t start = heap->GetUsed();
    auto* path = new PathObject(&document, "p", 100, 100);
    EXPECT_FALSE(Read(*path, points, 14));
    delete path;
    EXPECT_EQ(heap->GetUsed(), start);
}

TEST_F(PathObjectTest, IndexesCheckTheirPartsAndTheLayerList)
{
    // A layer index may leave the sub-layer at -1 to mean the layer itself. A path index needs a
    // sub-layer, so the same numbers are invalid there.
    EXPECT_TRUE(LayerIndex(3, -1).IsValid());
    EXPECT_FALSE(PathLayerIndex(3, -1, 0).IsValid());
    const PathLayerIndex invalid(3, -1, 0);
    // An invalid index equals nothing, not even itself, so two unset selections never count as the
    // same place.
    EXPECT_FALSE(invalid.IsEqual(invalid));
    EXPECT_TRUE(invalid.IsNotEqual(invalid));
    EXPECT_TRUE(PathLayerIndex(1, 2, 0).IsSamePath(PathLayerIndex(1, 2, 5)));

    PathSelectStatus a, b;
    a.layer = b.layer = 0;
    a.subLayer = b.subLayer = 0;
    a.point = b.point = 1;
    // Selections of the same point with different parts are different things. With equal parts,
    // the position along the segment, 0.7 against the default, plays no role.
    a.part = 0;
    b.part = 1;
    EXPECT_FALSE(a.IsSamePoint(b));
    b.part = 0;
    b.parameter = 0.7;
    EXPECT_TRUE(a.IsSamePoint(b));

    LayerObjectPath layer(&document, "L", 10, 10);
    auto* open = new PathObject(&document, "o", 10, 10);
    MakeOpen(*open, {{0, 0}, {10, 0}, {10, 10}});
    auto* closed = new PathObject(&document, "c", 10, 10);
    AddPoint(*closed, 0, 0, true);
    AddPoint(*closed, 4, 0, true);
    AddPoint(*closed, 4, 4, true);
    closed->Rebuild(1.0, true);
    layer.SetSubLayer(0, open);
    layer.SetSubLayer(1, closed);
    KRArray<LayerObject*> layers;
    layers.Add(&layer);

    PathSelectStatus hit;
    hit.layer = 0;
    hit.subLayer = 0;
    hit.point = 2;
    hit.part = kPathHitSegment;
    hit.parameter = 0.7;
    double x = -1, y = -1;
    // Point 2 is the last of the open path and starts no segment, so there is no position to give.
    // The outputs are left untouched on failure, which the -1 check confirms.
    EXPECT_EQ(hit.GetPointIndex(layers, x, y), -1);
    EXPECT_FALSE(hit.GetPosition(layers, x, y));
    EXPECT_EQ(x, -1.0);
    hit.subLayer = 1;
    hit.parameter = 0.5;
    // On the closed path the segment of point 2 runs from (4, 4) back to (0, 0). Halfway along is
    // (2, 2), and the index wraps round to point 0.
    EXPECT_EQ(hit.GetPointIndex(layers, x, y), 0);
    EXPECT_TRUE(hit.GetPosition(layers, x, y));
    EXPECT_DOUBLE_EQ(x, 2.0);
    EXPECT_DOUBLE_EQ(y, 2.0);

    const PathLayerIndex onOpen(0, 0, -1), onClosed(0, 1, -1);
    // The point is the end to be joined, and the last three arguments name the layer, sub-layer
    // and point at the other side, with -1 for none. Points 0 and 2 are free ends of the open
    // path; point 1 is inside it, and a closed path has no ends.
    EXPECT_TRUE(onOpen.CanJoinEnd(layers, 0, -1, -1, -1));
    EXPECT_TRUE(onOpen.CanJoinEnd(layers, 2, -1, -1, -1));
    EXPECT_FALSE(onOpen.CanJoinEnd(layers, 1, -1, -1, -1));
    EXPECT_FALSE(onClosed.CanJoinEnd(layers, 0, -1, -1, -1));
    EXPECT_FALSE(onOpen.CanJoinEnd(layers, 0, 0, 0, 2)); // a path never joins itself
    open->visible = 0;
    // Hiding the path rules out joining at an end that was accepted before.
    EXPECT_FALSE(onOpen.CanJoinEnd(layers, 0, -1, -1, -1));
    // Still true while the path is hidden: being the start depends on the point alone, not on
    // visibility.
    EXPECT_TRUE(PathLayerIndex(0, 0, 0).IsPathStart(layers));
    // Layer 1 is past the end of a list with one entry, and the lookup answers with null instead
    // of reading beyond it.
    EXPECT_EQ(PathLayerIndex(1, 0, 0).GetPath(layers, true), nullptr);
}

} // namespace
