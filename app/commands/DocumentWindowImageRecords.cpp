#include "app/commands/DocumentWindowImageRecords.h"

#include <cstring>

#include "app/document/BrushObject.h"
#include "app/document/PathCP.h"
#include "app/document/PathObject.h"

namespace {

float AsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int32_t AsInt(uint32_t bits)
{
    return static_cast<int32_t>(bits);
}

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// Brush number n of a record: 0 none, else entry n - 1; false when n lies beyond the list.
bool ResolveBrush(uint32_t number, PathBrushObject* const* brushes, int count, PathBrushObject*& brush)
{
    const int32_t n = AsInt(number);
    brush = nullptr;
    if (n <= 0)
        return true;
    if (n > count || !brushes)
        return false;
    brush = brushes[n - 1];
    return true;
}

uint32_t BrushNumber(const PathBrushObject* brush)
{
    return brush && brush->tableNumber > 0 ? static_cast<uint32_t>(brush->tableNumber) : 0;
}

} // namespace

void PathBrushFromRecord(const PluginPathBrushRecord& record, PathBrushObject& brush)
{
    const uint32_t* v = record.values;
    brush.minSize = AsFloat(v[0]);
    brush.size = AsFloat(v[1]);
    brush.sizeJitter = AsInt(v[2]);
    brush.minDensity = AsInt(v[3]);
    brush.density = AsInt(v[4]);
    brush.interval = AsInt(v[5]);
    brush.pressureSize = v[6] != 0;
    brush.pressureDensity = v[7] != 0;
    brush.buildUp = v[8] != 0;
    brush.smooth = v[9] != 0;
    brush.blur = AsInt(v[10]);
    brush.angle = AsInt(v[11]);
    brush.angleJitter = AsInt(v[12]);
    brush.followDirection = v[13] != 0;
    brush.kind = AsInt(v[14]);
    brush.textureId = v[15];
    brush.textureScale = AsInt(v[16]);
    // Kinds the tip engine does not know draw as the plain circle.
    if (!InRange(brush.kind, kBrushCircle, kBrushTile))
        brush.kind = kBrushCircle;
}

void PathBrushToRecord(const PathBrushObject& brush, PluginPathBrushRecord& record)
{
    uint32_t* v = record.values;
    v[0] = FloatBits(brush.minSize);
    v[1] = FloatBits(brush.size);
    v[2] = static_cast<uint32_t>(brush.sizeJitter);
    v[3] = static_cast<uint32_t>(brush.minDensity);
    v[4] = static_cast<uint32_t>(brush.density);
    v[5] = static_cast<uint32_t>(brush.interval);
    v[6] = brush.pressureSize != 0;
    v[7] = brush.pressureDensity != 0;
    v[8] = brush.buildUp != 0;
    v[9] = brush.smooth != 0;
    v[10] = static_cast<uint32_t>(brush.blur);
    v[11] = static_cast<uint32_t>(brush.angle);
    v[12] = static_cast<uint32_t>(brush.angleJitter);
    v[13] = brush.followDirection != 0;
    v[14] = static_cast<uint32_t>(brush.kind);
    v[15] = brush.textureId;
    v[16] = static_cast<uint32_t>(brush.textureScale);
}

// The five codes index the renderer's tables, so a value out of range fails the whole load rather
// than being clamped into a shape the author never chose.
bool PathCpFromRecord(const PluginPathCpRecord& record, PathCPData& point, PathBrushObject* const* brushes,
                      int brushCount)
{
    const uint32_t* v = record.values;
    const int32_t mode = AsInt(v[8]);
    const int32_t inShape = AsInt(v[9]);
    const int32_t inRange = AsInt(v[10]);
    const int32_t outShape = AsInt(v[11]);
    const int32_t outRange = AsInt(v[12]);
    if (!InRange(mode, 0, kPathHandleEnd) || !InRange(inShape, 0, kPathTaperShapeMax) ||
        !InRange(inRange, 0, kPathTaperRangeMax) || !InRange(outShape, 0, kPathTaperShapeMax) ||
        !InRange(outRange, 0, kPathTaperRangeMax))
        return false;
    PathBrushObject* brush = nullptr;
    if (!ResolveBrush(v[15], brushes, brushCount, brush))
        return false;
    PathCP& p = point.point;
    p.x = AsFloat(v[0]);
    p.y = AsFloat(v[1]);
    p.inX = AsFloat(v[2]);
    p.inY = AsFloat(v[3]);
    p.outX = AsFloat(v[4]);
    p.outY = AsFloat(v[5]);
    p.seed = AsInt(v[6]);
    p.colour = v[7];
    p.handleMode = static_cast<uint8_t>(mode);
    p.inTaperShape = static_cast<uint8_t>(inShape);
    p.inTaperRange = static_cast<uint8_t>(inRange);
    p.outTaperShape = static_cast<uint8_t>(outShape);
    p.outTaperRange = static_cast<uint8_t>(outRange);
    p.straight = v[13] != 0;
    p.hidden = v[14] != 0;
    p.SetBrush(brush);
    point.dirty = 1;
    return true;
}

void PathCpToRecord(const PathCPData& point, PluginPathCpRecord& record)
{
    const PathCP& p = point.point;
    uint32_t* v = record.values;
    v[0] = FloatBits(p.x);
    v[1] = FloatBits(p.y);
    v[2] = FloatBits(p.inX);
    v[3] = FloatBits(p.inY);
    v[4] = FloatBits(p.outX);
    v[5] = FloatBits(p.outY);
    v[6] = static_cast<uint32_t>(p.seed);
    v[7] = p.colour;
    v[8] = p.handleMode;
    v[9] = p.inTaperShape;
    v[10] = p.inTaperRange;
    v[11] = p.outTaperShape;
    v[12] = p.outTaperRange;
    v[13] = p.straight != 0;
    v[14] = p.hidden != 0;
    v[15] = BrushNumber(p.brush);
}

bool PathFillFromRecord(const PluginPathFillRecord& record, PathObject& path, PathBrushObject* const* brushes,
                        int brushCount)
{
    const uint32_t* v = record.values;
    const int32_t mode = AsInt(v[0]);
    const int32_t area = AsInt(v[1]);
    const int32_t gradation = AsInt(v[4]);
    const int32_t firstOpacity = AsInt(v[11]);
    const int32_t secondOpacity = AsInt(v[13]);
    if (!InRange(mode, kPathFillNone, kPathFillGradation) || !InRange(area, -1, kPathFillAreaMax) ||
        !InRange(gradation, 0, kPathGradationMax) || !InRange(firstOpacity, 0, 100) ||
        !InRange(secondOpacity, 0, 100) || v[14] > 1)
        return false;
    PathBrushObject* brush = nullptr;
    if (!ResolveBrush(v[15], brushes, brushCount, brush))
        return false;
    path.fillMode = mode;
    path.fillArea = area;
    path.fillSeed = AsInt(v[2]);
    path.fillColor = v[3];
    path.gradationType = gradation;
    path.gradationStart.x = AsFloat(v[5]);
    path.gradationStart.y = AsFloat(v[6]);
    path.gradationEnd.x = AsFloat(v[7]);
    path.gradationEnd.y = AsFloat(v[8]);
    path.contourOffset = AsFloat(v[9]);
    path.contourScale = AsFloat(v[10]);
    path.gradationAlpha = firstOpacity;
    path.gradationColor2 = v[12];
    path.gradationAlpha2 = secondOpacity;
    path.gradationReverse = static_cast<uint8_t>(v[14]);
    path.SetBrush(brush);
    return true;
}

void PathFillToRecord(const PathObject& path, PluginPathFillRecord& record)
{
    uint32_t* v = record.values;
    v[0] = static_cast<uint32_t>(path.fillMode);
    v[1] = static_cast<uint32_t>(path.fillArea);
    v[2] = static_cast<uint32_t>(path.fillSeed);
    v[3] = path.fillColor;
    v[4] = static_cast<uint32_t>(path.gradationType);
    v[5] = FloatBits(path.gradationStart.x);
    v[6] = FloatBits(path.gradationStart.y);
    v[7] = FloatBits(path.gradationEnd.x);
    v[8] = FloatBits(path.gradationEnd.y);
    v[9] = FloatBits(path.contourOffset);
    v[10] = FloatBits(path.contourScale);
    v[11] = static_cast<uint32_t>(path.gradationAlpha);
    v[12] = path.gradationColor2;
    v[13] = static_cast<uint32_t>(path.gradationAlpha2);
    v[14] = path.gradationReverse != 0;
    v[15] = BrushNumber(path.fillBrush);
}
