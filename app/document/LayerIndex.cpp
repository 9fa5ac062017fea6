/*
 * Resolves layer, sub-layer and point indexes against a layer list handed in on each call, and
 * answers questions about hits on paths. Lookups build on each other: the layer is found first,
 * then narrowed to an unrasterised path layer, then to a path, and a failure at one step comes
 * back as null, false or -1. The objects store only numbers, so a result holds just for the list
 * it was asked with. Hit queries add a part code and a segment parameter to turn an index into a
 * point or position.
 */
#include "app/document/LayerIndex.h"

#include "app/document/LayerObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

bool LayerIndex::IsEqual(const LayerIndex& other) const
{
    // IsValid is virtual, so a path index with subLayer -1 equals nothing, while a plain layer
    // index with -1 can match. Only this side is tested, as equal numbers make the other side pass
    // the same rule.
    return IsValid() && layer == other.layer && subLayer == other.subLayer;
}

bool LayerIndex::IsNotEqual(const LayerIndex& other) const
{
    // An invalid index therefore differs from everything, itself included.
    return !IsEqual(other);
}

bool LayerIndex::IsValid() const
{
    return layer >= 0 && subLayer >= -1;
}

void LayerIndex::Reset()
{
    layer = subLayer = -1;
}

LayerObject* LayerIndex::GetLayer(const KRArray<LayerObject*>& layers) const
{
    return layer >= 0 && layer < layers.GetCount() ? layers[layer] : nullptr;
}

LayerObject* LayerIndex::GetSubLayer(const KRArray<LayerObject*>& layers) const
{
    LayerObject* owner = GetLayer(layers);
    return owner ? owner->GetSubLayer(subLayer) : nullptr;
}

bool PathLayerIndex::IsValid() const
{
    return layer >= 0 && subLayer >= 0;
}

void PathLayerIndex::Reset()
{
    LayerIndex::Reset();
    point = -1;
}

bool PathLayerIndex::IsSamePath(const LayerIndex& other) const
{
    return IsEqual(other);
}

bool PathLayerIndex::IsOtherPath(const LayerIndex& other) const
{
    return IsNotEqual(other);
}

LayerObject* PathLayerIndex::GetPathLayer(const KRArray<LayerObject*>& layers) const
{
    LayerObject* owner = GetLayer(layers);
    return owner && owner->IsPathLayer(false) ? owner : nullptr;
}

namespace {

PathObject* PathAt(LayerObject* pathLayer, int32_t index, bool all)
{
    auto* layer = dynamic_cast<LayerObjectPath*>(pathLayer);
    return layer ? layer->GetPathAt(index, all) : nullptr;
}

} // namespace

PathObject* PathLayerIndex::GetPath(const KRArray<LayerObject*>& layers, bool all) const
{
    return PathAt(GetPathLayer(layers), subLayer, all);
}

bool PathLayerIndex::IsPathStart(const KRArray<LayerObject*>& layers) const
{
    PathObject* path = GetPath(layers, true);
    return path && point >= 0 && point < path->points.GetCount() &&
           path->points[point].point.handleMode == kPathHandleEnd;
}

bool PathLayerIndex::CanJoinEnd(const KRArray<LayerObject*>& layers, int32_t pointIndex, int32_t otherLayer,
                                int32_t otherSubLayer, int32_t otherPoint) const
{
    // Passing false for all restricts joining to visible paths, unlike the hit queries, which pass
    // true.
    PathObject* path = GetPath(layers, false);
    if (!path || !path->IsEndPoint(pointIndex))
        return false;
    // A negative otherLayer or otherSubLayer skips its test here, so a caller can ask about this
    // end before a target is known.
    if (otherLayer >= 0 && otherLayer != layer)
        return false;
    // Two ends of one path are refused here: with subLayer 2, an otherSubLayer of 2 fails.
    if (otherSubLayer >= 0 && otherSubLayer == subLayer)
        return false;
    // Without a target point the answer rests on this end alone, and the other path is not looked
    // up.
    if (otherPoint < 0)
        return true;
    if (otherLayer < 0 || otherSubLayer < 0)
        return false;
    // The temporary index only borrows the path layer check; its point of -1 is not used.
    PathObject* other = PathAt(PathLayerIndex(otherLayer, otherSubLayer, -1).GetPathLayer(layers), otherSubLayer, false);
    return other && other->IsEndPoint(otherPoint);
}

bool PathSelectStatus::IsSameHit(const PathSelectStatus& other, bool pathOnly) const
{
    // The qualified call bypasses the override, so subLayer -1 is accepted here.
    if (pathOnly)
        return LayerIndex::IsValid() && layer == other.layer && subLayer == other.subLayer;
    return part != kPathHitNone && layer == other.layer && subLayer == other.subLayer && point == other.point &&
           part == other.part;
}

bool PathSelectStatus::IsSamePoint(const PathSelectStatus& other) const
{
    return IsSameHit(other, false);
}

bool PathSelectStatus::IsDifferentHit(const PathSelectStatus& other) const
{
    return !IsSameHit(other, false);
}

bool PathSelectStatus::IsPointHit() const
{
    // Relies on the point, handle and handle line codes staying contiguous, 0 to 4.
    return part >= kPathHitPoint && part <= kPathHitOutHandleLine;
}

bool PathSelectStatus::IsSegmentHit() const
{
    return part == kPathHitSegment;
}

bool PathSelectStatus::IsPathHit() const
{
    return part == kPathHitPath;
}

namespace {

// The segment's far end: the next point, point 0 after the last of a closed path, -1 after the last
// of an open one.
int32_t NextPoint(PathObject* path, int32_t index)
{
    if (index + 1 < path->points.GetCount())
        return index + 1;
    return path->IsClosed() ? 0 : -1;
}

} // namespace

int32_t PathSelectStatus::GetPointIndex(const KRArray<LayerObject*>& layers, double& x, double& y) const
{
    if (!IsPointHit() && !IsSegmentHit())
        return -1;
    PathObject* path = GetPath(layers, true);
    if (!path || point < 0 || point > path->points.GetCount() - 1)
        return -1;
    int32_t chosen = point;
    // The nearer end by parameter wins, and 0.5 goes to the far one. On a closed path of four
    // points, segment 3 at 0.7 gives point 0.
    if (IsSegmentHit() && parameter >= 0.5)
        chosen = NextPoint(path, point);
    else if (IsSegmentHit() && NextPoint(path, point) < 0)
        chosen = -1;
    if (chosen < 0)
        return -1;
    x = path->points[chosen].point.x;
    y = path->points[chosen].point.y;
    return chosen;
}

bool PathSelectStatus::GetPosition(const KRArray<LayerObject*>& layers, double& x, double& y) const
{
    if (!IsPointHit() && !IsSegmentHit())
        return false;
    PathObject* path = GetPath(layers, true);
    if (!path || point < 0 || point > path->points.GetCount() - 1)
        return false;
    const PathCP& a = path->points[point].point;
    if (IsPointHit()) {
        // Handle and handle line hits also give the control point's own position.
        x = a.x;
        y = a.y;
        return true;
    }
    const int32_t next = NextPoint(path, point);
    if (next < 0)
        return false;
    const PathCP& b = path->points[next].point;
    const double t = parameter;
    if (a.straight) {
        const float ft = float(t);
        x = a.x + (b.x - a.x) * ft;
        y = a.y + (b.y - a.y) * ft;
        return true;
    }
    // Cubic Bezier weights, which sum to 1. At t 0.5 they are 0.125, 0.375, 0.375 and 0.125, so x
    // values 0, 0, 8 and 16 give 5.
    const double s = 1.0 - t;
    const double c0 = s * s * s, c1 = 3 * s * s * t, c2 = 3 * s * t * t, c3 = t * t * t;
    x = c0 * a.x + c1 * a.outX + c2 * b.inX + c3 * b.x;
    y = c0 * a.y + c1 * a.outY + c2 * b.inY + c3 * b.y;
    return true;
}
