#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMIntSeq.h"

class BrushPressObject;
class KRFile;
class KRObject;
class PathBrushObject;

// Handle modes of a control point; an open path carries kPathHandleEnd on its first and last points.
enum PathHandleMode : uint8_t {
    kPathHandleSymmetric = 0,
    kPathHandleSmooth = 1,
    kPathHandleCorner = 2,
    kPathHandleEnd = 3,
};

// One control point of a path as the user edits it: position, absolute handles, handle coupling,
// and the style of the segment that starts here. Holds one reference each to its brush and profile.
class PathCP {
public:
    PathCP() = default;
    virtual ~PathCP();
    PathCP(const PathCP&) = delete;
    PathCP& operator=(const PathCP&) = delete;

    // reversed: the point goes into a path that runs the other way, so handles and taper pairs swap
    // and the segment style stays (it belongs to another segment after the turn).
    void Copy(const PathCP& source, bool reversed);
    // Coordinates within 1e-4, everything else but brush and profile equal.
    bool IsEqual(const PathCP& other) const;
    void SetHandleMode(uint8_t mode, const PathCP* previous, const PathCP* next);
    // The brush index is 1-based into table (count entries); the record fails on any short read or
    // out-of-range code.
    bool Read(KRFile* stream, int documentVersion, PathBrushObject* const* table, int count);
    bool Write(KRFile* stream) const;

    void SetBrush(PathBrushObject* value);
    void SetPressure(BrushPressObject* value);

    float x = 0.0f, y = 0.0f;
    float inX = 0.0f, inY = 0.0f;
    float outX = 0.0f, outY = 0.0f;
    int32_t seed = 0;
    uint32_t colour = 0;
    uint8_t handleMode = kPathHandleSymmetric;
    uint8_t inTaperShape = 0;  // 0 none, 1 rounded, 2 thin, 3 sharp
    uint8_t inTaperRange = 0;  // 0 tip only, 1 from the middle, 2 whole segment
    uint8_t outTaperShape = 0;
    uint8_t outTaperRange = 0;
    uint8_t straight = 0;
    uint8_t hidden = 0;
    PathBrushObject* brush = nullptr;     // referenced; null none
    BrushPressObject* pressure = nullptr; // referenced; null full pressure
};

// Highest codes a record may carry.
constexpr uint8_t kPathTaperShapeMax = 3;
constexpr uint8_t kPathTaperRangeMax = 2;

// The taper factor of one side at u (0 at the tip): shape and range codes as PathCP keeps them.
double PathTaperFactor(uint8_t shape, uint8_t range, double u);

// The flattened points of one segment. They come from the pixel heap: a few huge curves in a file
// meet the memory budget as pixels do rather than exhaust the process.
class PathPolyline : public KRArray<KRVector2> {
public:
    PathPolyline() = default;
    PathPolyline(const PathPolyline& other) : KRArray<KRVector2>() { Copy(other); }
    ~PathPolyline() override { Release(); }
    PathPolyline& operator=(const PathPolyline& other)
    {
        Copy(other);
        return *this;
    }
    void* Alloc(int bytes) override;
    void Free(void* p) override;
};

// An element of a path's control-point array: the point and the cached geometry of the segment that
// starts at it.
class PathCPData {
public:
    PathCPData() = default;
    virtual ~PathCPData() = default;
    PathCPData(const PathCPData& other) { *this = other; }
    // Everything but the screen points; the copy is dirty.
    PathCPData& operator=(const PathCPData& source);
    // Seed, straight, hidden, brush and profile; reversed runs the profile backwards.
    void CopyStyle(const PathCPData& source, bool reversed);

    PathCP point;
    PathPolyline polyline;        // canvas coordinates, from this point to the next
    VMRect bounds{0, 0, -1, -1};
    uint8_t dirty = 0;
    uint8_t selected = 0;
    uint8_t markerDrawnSelected = 0;
    double length = 0.0;
    VMClassArray<VMPoint> screenPoints; // at the last display scale
    VMRect screenBounds{0, 0, -1, -1};
};

// History elements of the path-editing undo records.
class PathCPIndexHist {
public:
    virtual ~PathCPIndexHist() = default;
    int32_t index = -1;
};

class PathCPDataHist {
public:
    PathCPDataHist() = default;
    PathCPDataHist(const PathCPDataHist& other) { *this = other; }
    virtual ~PathCPDataHist() = default;
    PathCPDataHist& operator=(const PathCPDataHist& other);

    PathCP point;
    uint8_t selected = 0;
    int32_t index = -1;
};

class PathCPCommandHist {
public:
    PathCPCommandHist() = default;
    PathCPCommandHist(const PathCPCommandHist& other) { *this = other; }
    virtual ~PathCPCommandHist();
    PathCPCommandHist& operator=(const PathCPCommandHist& other);
    // Takes a reference to value and gives up the old one.
    void SetObject(KRObject* value);

    int32_t index = -1;
    int32_t kind = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    KRObject* object = nullptr; // referenced
};
