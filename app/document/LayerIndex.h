#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

class LayerObject;
class PathObject;

// Hit part codes of a PathSelectStatus.
enum PathHitPart : int32_t {
    kPathHitNone = -1,
    kPathHitPoint = 0,
    kPathHitInHandle = 1,
    kPathHitOutHandle = 2,
    kPathHitInHandleLine = 3,
    kPathHitOutHandleLine = 4,
    kPathHitSegment = 5,
    kPathHitPath = 6,
    kPathHitPending = 7, // no hit: a path the tools made or picked, to become current on release
};

// A layer and one of its sub-layers named by index, so the name survives undo, redo and re-reading
// of the layer list. Every lookup checks the indexes against the list it is given.
class LayerIndex {
public:
    LayerIndex() = default;
    LayerIndex(int32_t layerIndex, int32_t subLayerIndex) : layer(layerIndex), subLayer(subLayerIndex) {}
    virtual ~LayerIndex() = default;

    // This index valid (by its own rule) and naming the same layer and sub-layer.
    virtual bool IsEqual(const LayerIndex& other) const;
    virtual bool IsNotEqual(const LayerIndex& other) const;
    virtual bool IsValid() const;
    virtual void Reset();
    virtual LayerObject* GetLayer(const KRArray<LayerObject*>& layers) const;
    virtual LayerObject* GetSubLayer(const KRArray<LayerObject*>& layers) const;

    int32_t layer = -1;    // -1 none
    int32_t subLayer = -1; // -1 the layer itself
};

// A control point of a path sub-layer.
class PathLayerIndex : public LayerIndex {
public:
    PathLayerIndex() = default;
    PathLayerIndex(int32_t layerIndex, int32_t subLayerIndex, int32_t pointIndex)
        : LayerIndex(layerIndex, subLayerIndex), point(pointIndex)
    {
    }

    bool IsValid() const override;
    void Reset() override;
    virtual bool IsSamePath(const LayerIndex& other) const;
    virtual bool IsOtherPath(const LayerIndex& other) const;
    // The layer when it is a path layer that is not rasterised.
    virtual LayerObject* GetPathLayer(const KRArray<LayerObject*>& layers) const;
    // The unrasterised path at the sub-layer index, visible unless all is set.
    virtual PathObject* GetPath(const KRArray<LayerObject*>& layers, bool all) const;
    virtual bool IsPathStart(const KRArray<LayerObject*>& layers) const;
    // Whether an end of this open path may be joined to an end of another path.
    virtual bool CanJoinEnd(const KRArray<LayerObject*>& layers, int32_t pointIndex, int32_t otherLayer,
                            int32_t otherSubLayer, int32_t otherPoint) const;

    int32_t point = -1;
};

// A hit on a path: which part and where on a segment.
class PathSelectStatus : public PathLayerIndex {
public:
    PathSelectStatus() = default;

    virtual bool IsSameHit(const PathSelectStatus& other, bool pathOnly) const;
    virtual bool IsSamePoint(const PathSelectStatus& other) const;
    virtual bool IsDifferentHit(const PathSelectStatus& other) const;
    // The control point the hit stands for, its position in x and y; -1 when there is none.
    virtual int32_t GetPointIndex(const KRArray<LayerObject*>& layers, double& x, double& y) const;
    // The place of the hit; false (x and y untouched) when there is none.
    virtual bool GetPosition(const KRArray<LayerObject*>& layers, double& x, double& y) const;
    virtual bool IsPointHit() const;
    virtual bool IsSegmentHit() const;
    virtual bool IsPathHit() const;

    int32_t part = kPathHitNone;
    double parameter = 0.0; // 0 to 1 along a hit segment
};
