/*
 * Copies brushes, path control points and path fills to and from the plain records exchanged with
 * plugins. Points and fills refer to a brush by its number in a list, counted from 1, so a load
 * needs the resolved brush list and a save needs brushes whose tableNumber is already set. Loading
 * a point or a fill checks every code and the brush number before the first write, so a refused
 * record leaves its target unchanged. Loading a brush cannot fail.
 */
#include "app/commands/DocumentWindowImageRecords.h"

#include "app/document/BrushObject.h"
#include "app/document/PathCP.h"
#include "app/document/PathObject.h"

namespace {

bool InRange(int32_t value, int32_t low, int32_t high)
{
    // Both ends are included.
    return value >= low && value <= high;
}

// Brush number n of a record: 0 none, else entry n - 1; false when n lies beyond the list.
bool ResolveBrush(int32_t n, PathBrushObject* const* brushes, int count, PathBrushObject*& brush)
{
    brush = nullptr;
    // Negative numbers count as no brush too. With three brushes, 3 gives brushes[2], while 4 is
    // refused.
    if (n <= 0)
        return true;
    if (n > count || !brushes)
        return false;
    brush = brushes[n - 1];
    return true;
}

// A brush without a positive table number is written as 0, and so comes back as no brush. The
// numbers must be assigned before points and fills are saved.
int32_t BrushNumber(const PathBrushObject* brush)
{
    return brush && brush->tableNumber > 0 ? brush->tableNumber : 0;
}

} // namespace

// Flags are folded to 0 or 1 and the kind is corrected at the end. The other numbers are taken
// over unchecked.
void PathBrushFromRecord(const PluginPathBrushRecord& record, PathBrushObject& brush)
{
    brush.minSize = record.minSize;
    brush.size = record.size;
    brush.sizeJitter = record.sizeJitter;
    brush.minDensity = record.minDensity;
    brush.density = record.density;
    brush.interval = record.interval;
    brush.pressureSize = record.pressureSize != 0;
    brush.pressureDensity = record.pressureDensity != 0;
    brush.buildUp = record.buildUp != 0;
    brush.smooth = record.smooth != 0;
    brush.blur = record.blur;
    brush.angle = record.angle;
    brush.angleJitter = record.angleJitter;
    brush.followDirection = record.followDirection != 0;
    brush.kind = record.kind;
    brush.textureId = record.textureId;
    brush.textureScale = record.textureScale;
    // Kinds the tip engine does not know draw as the plain circle.
    if (!InRange(brush.kind, kBrushCircle, kBrushTile))
        brush.kind = kBrushCircle;
}

// The counterpart of PathBrushFromRecord. It folds the flags in the same way but writes the kind
// as it stands.
void PathBrushToRecord(const PathBrushObject& brush, PluginPathBrushRecord& record)
{
    record.minSize = brush.minSize;
    record.size = brush.size;
    record.sizeJitter = brush.sizeJitter;
    record.minDensity = brush.minDensity;
    record.density = brush.density;
    record.interval = brush.interval;
    record.pressureSize = brush.pressureSize != 0;
    record.pressureDensity = brush.pressureDensity != 0;
    record.buildUp = brush.buildUp != 0;
    record.smooth = brush.smooth != 0;
    record.blur = brush.blur;
    record.angle = brush.angle;
    record.angleJitter = brush.angleJitter;
    record.followDirection = brush.followDirection != 0;
    record.kind = brush.kind;
    record.textureId = brush.textureId;
    record.textureScale = brush.textureScale;
}

// The five codes index the renderer's tables, so a value out of range fails the whole load rather
// than being clamped into a shape the author never chose.
bool PathCpFromRecord(const PluginPathCpRecord& record, PathCPData& point, PathBrushObject* const* brushes,
                      int brushCount)
{
    // The test runs on the full 32-bit values, before they are narrowed to bytes below. A code of
    // 256 would otherwise turn into 0 and pass as a valid one.
    if (!InRange(record.handleMode, 0, kPathHandleEnd) || !InRange(record.inTaperShape, 0, kPathTaperShapeMax) ||
        !InRange(record.inTaperRange, 0, kPathTaperRangeMax) ||
        !InRange(record.outTaperShape, 0, kPathTaperShapeMax) ||
        !InRange(record.outTaperRange, 0, kPathTaperRangeMax))
        return false;
    // Resolved before anything is written, so that an unknown brush number leaves the point as it
    // was.
    PathBrushObject* brush = nullptr;
    if (!ResolveBrush(record.brush, brushes, brushCount, brush))
        return false;
    PathCP& p = point.point;
    p.x = record.x;
    p.y = record.y;
    p.inX = record.inX;
    p.inY = record.inY;
    p.outX = record.outX;
    p.outY = record.outY;
    p.seed = record.seed;
    p.colour = record.colour;
    p.handleMode = static_cast<uint8_t>(record.handleMode);
    p.inTaperShape = static_cast<uint8_t>(record.inTaperShape);
    p.inTaperRange = static_cast<uint8_t>(record.inTaperRange);
    p.outTaperShape = static_cast<uint8_t>(record.outTaperShape);
    p.outTaperRange = static_cast<uint8_t>(record.outTaperRange);
    p.straight = record.straight != 0;
    p.hidden = record.hidden != 0;
    p.SetBrush(brush);
    // The record has no such field, so each loaded point is marked here.
    point.dirty = 1;
    return true;
}

// Cannot fail: the byte codes widen without loss, and the dirty mark is not saved.
void PathCpToRecord(const PathCPData& point, PluginPathCpRecord& record)
{
    const PathCP& p = point.point;
    record.x = p.x;
    record.y = p.y;
    record.inX = p.inX;
    record.inY = p.inY;
    record.outX = p.outX;
    record.outY = p.outY;
    record.seed = p.seed;
    record.colour = p.colour;
    record.handleMode = p.handleMode;
    record.inTaperShape = p.inTaperShape;
    record.inTaperRange = p.inTaperRange;
    record.outTaperShape = p.outTaperShape;
    record.outTaperRange = p.outTaperRange;
    record.straight = p.straight != 0;
    record.hidden = p.hidden != 0;
    record.brush = BrushNumber(p.brush);
}

bool PathFillFromRecord(const PluginPathFillRecord& record, PathObject& path, PathBrushObject* const* brushes,
                        int brushCount)
{
    // An area of -1 is accepted as well as the codes from 0 up. Opacities are percentages from 0
    // to 100. The reverse flag must be exactly 0 or 1, whereas a point's flags take any non-zero
    // value as set.
    if (!InRange(record.mode, kPathFillNone, kPathFillGradation) || !InRange(record.area, -1, kPathFillAreaMax) ||
        !InRange(record.gradationType, 0, kPathGradationMax) || !InRange(record.firstOpacity, 0, 100) ||
        !InRange(record.secondOpacity, 0, 100) || !InRange(record.reverse, 0, 1))
        return false;
    PathBrushObject* brush = nullptr;
    if (!ResolveBrush(record.brush, brushes, brushCount, brush))
        return false;
    path.fillMode = record.mode;
    path.fillArea = record.area;
    path.fillSeed = record.seed;
    path.fillColor = record.colour;
    path.gradationType = record.gradationType;
    path.gradationStart.x = record.gradationStartX;
    path.gradationStart.y = record.gradationStartY;
    path.gradationEnd.x = record.gradationEndX;
    path.gradationEnd.y = record.gradationEndY;
    // The record's gradation offset and scale live in the contour fields of the path, and
    // PathFillToRecord reads them back from there.
    path.contourOffset = record.gradationOffset;
    path.contourScale = record.gradationScale;
    // The record's first opacity and second colour and opacity map to gradationAlpha,
    // gradationColor2 and gradationAlpha2, while the first colour is the plain fillColor above.
    path.gradationAlpha = record.firstOpacity;
    path.gradationColor2 = record.secondColour;
    path.gradationAlpha2 = record.secondOpacity;
    path.gradationReverse = static_cast<uint8_t>(record.reverse);
    path.SetBrush(brush);
    return true;
}

// Mirrors PathFillFromRecord field by field. The values are not checked here, so one outside the
// ranges tested there would be written and then refused on loading.
void PathFillToRecord(const PathObject& path, PluginPathFillRecord& record)
{
    record.mode = path.fillMode;
    record.area = path.fillArea;
    record.seed = path.fillSeed;
    record.colour = path.fillColor;
    record.gradationType = path.gradationType;
    record.gradationStartX = path.gradationStart.x;
    record.gradationStartY = path.gradationStart.y;
    record.gradationEndX = path.gradationEnd.x;
    record.gradationEndY = path.gradationEnd.y;
    record.gradationOffset = path.contourOffset;
    record.gradationScale = path.contourScale;
    record.firstOpacity = path.gradationAlpha;
    record.secondColour = path.gradationColor2;
    record.secondOpacity = path.gradationAlpha2;
    // Folded to 0 or 1 because the load refuses any other value.
    record.reverse = path.gradationReverse != 0;
    record.brush = BrushNumber(path.fillBrush);
}
