#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRPixel64.h"

// Everything of a document that undo and redo must give back, taken as values: per layer its kind,
// identity, name, flags, blend mode, opacity, group, pivot and its pixels (colour under alpha 0
// included) as hashes of canvas blocks; the selection mask as block hashes with its count and bounds;
// the canvas colour; per sub-layer a hash of its identity, name, flags, pixels and, for a path, its
// control points (the brush and profile by identity), with a path layer's point totals. Hashes keep a snapshot small enough to keep one per history entry, and the blocks
// that differ still tell where two snapshots part.
struct SubLayerSnapshot {
    uint64_t attributes = 0;
    uint64_t points = 0;
    uint64_t selection = 0; // a path's selected flags and count, which selecting changes unrecorded
    std::vector<uint64_t> pixels;
};

struct LayerSnapshot {
    uint32_t tag = 0;
    int32_t id = 0;
    std::string name;
    int32_t flags = 0;
    int32_t blend = 0;
    int32_t opacity = 0;
    int32_t group = 0;
    uint8_t vectorLive = 0;
    uint8_t pivotSet = 0;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    uint64_t body = 0; // an extension layer's body record
    int32_t subLayers = 0;
    int32_t points = 0;
    int32_t selectedPoints = 0;
    std::vector<uint64_t> blocks;
    std::vector<SubLayerSnapshot> subLayerStates;
};

struct DocumentSnapshot {
    std::vector<LayerSnapshot> layers;
    std::vector<uint64_t> selectionBlocks;
    int32_t selectedCount = 0;
    VMRect selectionBounds;
    uint32_t canvasColor = 0;
};

// The side of the square blocks a snapshot hashes.
constexpr int kSnapshotBlock = 32;

inline uint64_t SnapshotMix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    hash *= 0xFF51AFD7ED558CCDull;
    return hash ^ (hash >> 33);
}

// Block hashes of a canvas-sized plane of elements of type T, row-major blocks.
template <class T>
std::vector<uint64_t> SnapshotBlocks(const T* plane, int width, int height)
{
    const int across = (width + kSnapshotBlock - 1) / kSnapshotBlock;
    const int down = (height + kSnapshotBlock - 1) / kSnapshotBlock;
    std::vector<uint64_t> blocks(static_cast<size_t>(across) * down, 0x5EEDull);
    for (int y = 0; y < height; y++) {
        const T* row = plane + static_cast<size_t>(y) * width;
        for (int bx = 0; bx < across; bx++) {
            uint64_t& hash = blocks[static_cast<size_t>(y / kSnapshotBlock) * across + bx];
            const int end = std::min(width, (bx + 1) * kSnapshotBlock);
            for (int x = bx * kSnapshotBlock; x < end; x++) {
                uint64_t value = 0;
                std::memcpy(&value, row + x, sizeof(T));
                hash = SnapshotMix(hash, value);
            }
        }
    }
    return blocks;
}

template <class T> uint64_t SnapshotMixBytes(uint64_t hash, const T& value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, std::min(sizeof bits, sizeof value));
    return SnapshotMix(hash, bits);
}

// A sub-layer as hashes of its identity, name and attributes, of its pixels and of a path's control
// points; scratch is a canvas-sized plane.
inline SubLayerSnapshot SnapshotSubLayer(LayerObject* sub, std::vector<KRPixel64>& scratch, int w, int h)
{
    SubLayerSnapshot out;
    if (!sub)
        return out;
    uint64_t& hash = out.attributes;
    hash = SnapshotMix(0x5EB1ull, uint64_t(uint32_t(sub->uniqueId)));
    const KRString name = sub->GetName();
    for (const char* c = name.GetData(); c && *c; c++)
        hash = SnapshotMix(hash, uint8_t(*c));
    hash = SnapshotMix(hash, uint64_t(uint32_t(sub->GetFlagsWord())));
    hash = SnapshotMix(hash, uint64_t(uint32_t(sub->blendMode)) << 32 | uint32_t(sub->opacity));
    hash = SnapshotMix(hash, uint64_t(uint32_t(sub->GetGroup())));
    if (auto* draw = dynamic_cast<LayerObjectDraw*>(sub)) {
        std::fill(scratch.begin(), scratch.end(), KRPixel64{0, 0, 0, 0});
        draw->CopyPixels(scratch.data(), VMRect(0, 0, w, h), VMRect(0, 0, w, h));
        out.pixels = SnapshotBlocks(scratch.data(), w, h);
    }
    if (auto* path = dynamic_cast<PathObject*>(sub)) {
        uint64_t& points = out.points;
        for (int i = 0; i < path->points.GetCount(); i++) {
            const PathCP& p = path->points[i].point;
            for (float f : {p.x, p.y, p.inX, p.inY, p.outX, p.outY})
                points = SnapshotMixBytes(points, f);
            points = SnapshotMix(points, uint64_t(uint32_t(p.seed)) << 32 | p.colour);
            const uint8_t bytes[] = {p.handleMode,    p.inTaperShape, p.inTaperRange, p.outTaperShape,
                                     p.outTaperRange, p.straight,     p.hidden};
            points = SnapshotMixBytes(points, bytes);
            points = SnapshotMixBytes(points, p.brush);
            points = SnapshotMixBytes(points, p.pressure);
            out.selection = SnapshotMix(out.selection, path->points[i].selected);
        }
        out.selection = SnapshotMix(out.selection, uint64_t(uint32_t(path->selectedCount)));
        // The fill settings, which the fill commands and tools change without touching a point.
        const int32_t fill[] = {path->fillMode, path->fillArea, path->fillSeed, int32_t(path->fillColor),
                                path->gradationType, path->gradationAlpha, int32_t(path->gradationColor2),
                                path->gradationAlpha2, path->gradationReverse};
        for (int32_t value : fill)
            points = SnapshotMix(points, uint64_t(uint32_t(value)));
        for (float f : {path->gradationStart.x, path->gradationStart.y, path->gradationEnd.x, path->gradationEnd.y,
                        path->contourOffset, path->contourScale})
            points = SnapshotMixBytes(points, f);
        points = SnapshotMixBytes(points, path->fillBrush);
    }
    return out;
}

// scratch is a canvas-sized plane the caller keeps between snapshots.
inline DocumentSnapshot TakeSnapshot(DocumentWindow& document, std::vector<KRPixel64>& scratch)
{
    DocumentSnapshot s;
    const int w = document.width;
    const int h = document.height;
    scratch.resize(static_cast<size_t>(w) * h);
    for (int i = 0; i < document.layers.GetCount(); i++) {
        LayerObject* layer = document.layers[i];
        LayerSnapshot l;
        l.tag = layer->GetTypeTag();
        l.id = layer->uniqueId;
        const KRString name = layer->GetName();
        l.name = name.GetData() ? name.GetData() : "";
        l.flags = layer->GetFlagsWord();
        l.blend = layer->blendMode;
        l.opacity = layer->opacity;
        l.group = layer->GetGroup();
        l.vectorLive = layer->IsVector(false) ? 1 : 0;
        l.subLayers = layer->GetSubLayerCount();
        if (auto* pathLayer = dynamic_cast<LayerObjectPath*>(layer)) {
            l.points = pathLayer->pointCount;
            l.selectedPoints = pathLayer->selectedCount;
        }
        for (int j = 0; j < l.subLayers; j++)
            l.subLayerStates.push_back(SnapshotSubLayer(layer->GetSubLayer(j), scratch, w, h));
        if (layer->IsExLayer(false)) {
            KRMemoryFile* body = KRCreateMemoryFile(4096);
            if (body && layer->WriteBody(body)) {
                const auto* bytes = static_cast<const uint8_t*>(body->GetBuffer());
                l.body = 0x1234;
                for (int64_t k = 0; k < body->Tell(); k++)
                    l.body = SnapshotMix(l.body, bytes[k]);
            }
            delete body;
        }
        if (auto* draw = dynamic_cast<LayerObjectDraw*>(layer)) {
            l.pivotSet = draw->pivotSet;
            l.pivotX = draw->pivotX;
            l.pivotY = draw->pivotY;
            std::fill(scratch.begin(), scratch.end(), KRPixel64{0, 0, 0, 0});
            draw->CopyPixels(scratch.data(), VMRect(0, 0, w, h), VMRect(0, 0, w, h));
            l.blocks = SnapshotBlocks(scratch.data(), w, h);
        }
        s.layers.push_back(l);
    }
    if (document.selectionMask)
        s.selectionBlocks = SnapshotBlocks(document.selectionMask, w, h);
    s.selectedCount = document.selectedCount;
    s.selectionBounds = document.selectionBounds;
    s.canvasColor = document.canvasColor;
    return s;
}

inline std::string SnapshotRect(const VMRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// The canvas rectangle of the blocks whose hashes differ, as text.
inline std::string SnapshotBlockDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, int width)
{
    const int across = (width + kSnapshotBlock - 1) / kSnapshotBlock;
    VMRect r;
    int count = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); k++) {
        if (a[k] == b[k])
            continue;
        const int x = int(k % across) * kSnapshotBlock;
        const int y = int(k / across) * kSnapshotBlock;
        const VMRect block(x, y, x + kSnapshotBlock, y + kSnapshotBlock);
        r = count++ ? RectUnion(r, block) : block;
    }
    if (a.size() != b.size())
        return "a different number of blocks";
    return count ? std::to_string(count) + " blocks of " + std::to_string(kSnapshotBlock) + " px within " +
                       SnapshotRect(r)
                 : std::string();
}

// "" when the snapshots are equal, else what differs first (expected a, found b). Without
// pointSelection the selected flags of control points and their counts are left out.
inline std::string CompareSnapshots(const DocumentSnapshot& a, const DocumentSnapshot& b, int width,
                                    bool pointSelection = true)
{
    if (a.layers.size() != b.layers.size())
        return "layer count " + std::to_string(a.layers.size()) + ", found " + std::to_string(b.layers.size());
    for (size_t i = 0; i < a.layers.size(); i++) {
        const LayerSnapshot& x = a.layers[i];
        const LayerSnapshot& y = b.layers[i];
        const std::string at = "layer " + std::to_string(i) + ": ";
        if (x.tag != y.tag)
            return at + "kind";
        if (x.id != y.id)
            return at + "layer object " + std::to_string(x.id) + ", found " + std::to_string(y.id);
        if (x.name != y.name)
            return at + "name";
        if (x.flags != y.flags)
            return at + "flags " + std::to_string(x.flags) + ", found " + std::to_string(y.flags);
        if (x.blend != y.blend)
            return at + "blend mode " + std::to_string(x.blend) + ", found " + std::to_string(y.blend);
        if (x.opacity != y.opacity)
            return at + "opacity " + std::to_string(x.opacity) + ", found " + std::to_string(y.opacity);
        if (x.group != y.group)
            return at + "group " + std::to_string(x.group) + ", found " + std::to_string(y.group);
        if (x.vectorLive != y.vectorLive)
            return at + "drawn from its vector form " + std::to_string(x.vectorLive) + ", found " +
                   std::to_string(y.vectorLive);
        if (x.subLayers != y.subLayers)
            return at + "sub-layer count";
        if (x.points != y.points || (pointSelection && x.selectedPoints != y.selectedPoints))
            return at + "point totals " + std::to_string(x.points) + "/" + std::to_string(x.selectedPoints) +
                   ", found " + std::to_string(y.points) + "/" + std::to_string(y.selectedPoints);
        for (size_t j = 0; j < x.subLayerStates.size(); j++) {
            const SubLayerSnapshot& p = x.subLayerStates[j];
            const SubLayerSnapshot& q = y.subLayerStates[j];
            const std::string sub = at + "sub-layer " + std::to_string(j) + ": ";
            if (p.attributes != q.attributes)
                return sub + "object, name or attributes";
            if (p.points != q.points)
                return sub + "control points";
            if (pointSelection && p.selection != q.selection)
                return sub + "selected control points";
            const std::string pixels = SnapshotBlockDifference(p.pixels, q.pixels, width);
            if (!pixels.empty())
                return sub + "pixels differ in " + pixels;
        }
        if (x.pivotSet != y.pivotSet || x.pivotX != y.pivotX || x.pivotY != y.pivotY)
            return at + "pivot";
        if (x.body != y.body)
            return at + "extension layer body";
        const std::string pixels = SnapshotBlockDifference(x.blocks, y.blocks, width);
        if (!pixels.empty())
            return at + "pixels differ in " + pixels;
    }
    if (a.selectedCount != b.selectedCount)
        return "selected count " + std::to_string(a.selectedCount) + ", found " + std::to_string(b.selectedCount);
    const VMRect& p = a.selectionBounds;
    const VMRect& q = b.selectionBounds;
    const bool pSet = p.IsSet(), qSet = q.IsSet();
    if (pSet != qSet || (pSet && (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom)))
        return "selection bounds " + (pSet ? SnapshotRect(p) : std::string("none")) + ", found " +
               (qSet ? SnapshotRect(q) : std::string("none"));
    const std::string mask = SnapshotBlockDifference(a.selectionBlocks, b.selectionBlocks, width);
    if (!mask.empty())
        return "selection mask differs in " + mask;
    if (a.canvasColor != b.canvasColor)
        return "canvas colour";
    return std::string();
}
