/*
 * Edits, copies, compares, loads and saves the control points of a path, and supplies the copy
 * rules of the point arrays and undo elements that hold them. Brushes, pressure profiles and undo
 * objects are shared by reference count, and each change of such a pointer goes through Replace so
 * that the counts stay balanced. Loading collects the fixed part of a record in locals and checks
 * it before touching the point, then reads the pressure samples; saving produces the layout that
 * loading expects from version 6 on. The taper function turns the checked shape and range codes
 * into a factor.
 */
#include "app/document/PathCP.h"

#include <cmath>

#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRFile.h"

namespace {

// Records of these versions keep the mode in a leading 32-bit word and have no separate taper bytes.
constexpr int kFirstVersionWithModeByte = 6;
// Records before this version have no seed and colour; old brush tables supply them.
constexpr int kFirstVersionWithSeed = 5;
// Vectors shorter than the first count as no direction; handles shorter than the second as absent.
constexpr double kHandleUnitEpsilon = 1e-6;
constexpr double kHandleLengthEpsilon = 1e-4;

// Takes the new reference before giving up the old one: when value is already the field's object
// and this is its last reference, releasing first would destroy it. Null for value just clears the
// field.
template <class T>
void Replace(T*& field, T* value)
{
    if (value)
        value->AddRef();
    if (field)
        field->Release();
    field = value;
}

// These limits also bound the arrays in PathTaperFactor, so raising a maximum means extending
// those arrays as well.
bool ValidCodes(uint8_t mode, uint8_t inShape, uint8_t inRange, uint8_t outShape, uint8_t outRange)
{
    return mode <= kPathHandleEnd && inShape <= kPathTaperShapeMax && outShape <= kPathTaperShapeMax &&
           inRange <= kPathTaperRangeMax && outRange <= kPathTaperRangeMax;
}

// The unit vector from (px, py) to (qx, qy) and the distance; a distance below the unit epsilon
// gives length 0 and direction (0, 0).
void Direction(double px, double py, double qx, double qy, double& dx, double& dy, double& length)
{
    dx = qx - px;
    dy = qy - py;
    length = std::sqrt(dx * dx + dy * dy);
    // Also keeps the divisions below from dividing by zero when the two points coincide.
    if (length < kHandleUnitEpsilon) {
        dx = dy = length = 0.0;
        return;
    }
    dx /= length;
    dy /= length;
}

} // namespace

PathCP::~PathCP()
{
    SetBrush(nullptr);
    SetPressure(nullptr);
}

void PathCP::SetBrush(PathBrushObject* value)
{
    Replace(brush, value);
}

void PathCP::SetPressure(BrushPressObject* value)
{
    Replace(pressure, value);
}

// The destination's own references are replaced only in the forward case; colour and handle mode
// are taken over both ways.
void PathCP::Copy(const PathCP& source, bool reversed)
{
    // A point copied from itself stays as it is, even with reversed set. Without this test the
    // swap would read in values it had just overwritten and leave both handles equal.
    if (&source == this)
        return;
    x = source.x;
    y = source.y;
    colour = source.colour;
    handleMode = source.handleMode;
    if (reversed) {
        inX = source.outX;
        inY = source.outY;
        outX = source.inX;
        outY = source.inY;
        inTaperShape = source.outTaperShape;
        inTaperRange = source.outTaperRange;
        outTaperShape = source.inTaperShape;
        outTaperRange = source.inTaperRange;
        // Seed, straight, hidden, brush and profile keep the destination's values here;
        // PathCPData::CopyStyle brings those over from whichever point now owns the segment.
        return;
    }
    inX = source.inX;
    inY = source.inY;
    outX = source.outX;
    outY = source.outY;
    inTaperShape = source.inTaperShape;
    inTaperRange = source.inTaperRange;
    outTaperShape = source.outTaperShape;
    outTaperRange = source.outTaperRange;
    seed = source.seed;
    straight = source.straight;
    hidden = source.hidden;
    SetBrush(source.brush);
    SetPressure(source.pressure);
}

bool PathCP::IsEqual(const PathCP& other) const
{
    const float a[6] = {x, y, inX, inY, outX, outY};
    const float b[6] = {other.x, other.y, other.inX, other.inY, other.outX, other.outY};
    for (int i = 0; i < 6; i++) {
        // Written as a negated less-than so that a NaN coordinate makes the points unequal.
        if (!(std::fabs(a[i] - b[i]) < kKRVectorEpsilonFloat))
            return false;
    }
    return seed == other.seed && colour == other.colour && handleMode == other.handleMode &&
           inTaperShape == other.inTaperShape && inTaperRange == other.inTaperRange &&
           outTaperShape == other.outTaperShape && outTaperRange == other.outTaperRange &&
           straight == other.straight && hidden == other.hidden;
}

// Symmetric handles are already coupled, and smooth ones stay valid for corner and end; a straight
// segment at the point pins its handles, so in those cases only the mode changes. Otherwise a handle
// of no length borrows the direction towards its neighbour, or the other handle's opposite.
void PathCP::SetHandleMode(uint8_t mode, const PathCP* previous, const PathCP* next)
{
    if (mode == handleMode)
        return;
    if (handleMode == kPathHandleSymmetric || (handleMode == kPathHandleSmooth && mode != kPathHandleSymmetric) ||
        straight || (previous && previous->straight)) {
        handleMode = mode;
        return;
    }
    // (ix, iy) and l are the direction and length of the in handle, (ox, oy) and u those of the
    // out handle.
    double ix, iy, l, ox, oy, u;
    Direction(x, y, inX, inY, ix, iy, l);
    Direction(x, y, outX, outY, ox, oy, u);
    // Borrowing from a neighbour takes the full distance to it as the length too. For a corner at
    // (0, 0) with no in handle, previous at (-30, 0) and out handle (10, 0), l becomes 30 and u
    // stays 10: smooth gives handles (-30, 0) and (10, 0), symmetric gives (-20, 0) and (20, 0).
    if (l < kHandleLengthEpsilon && previous)
        Direction(x, y, previous->x, previous->y, ix, iy, l);
    if (u < kHandleLengthEpsilon && next)
        Direction(x, y, next->x, next->y, ox, oy, u);
    // Only the direction is mirrored; the missing handle keeps its near-zero length. With l = 0
    // and u = 10, symmetric makes both handles 5 long, while smooth leaves the in handle on the
    // point.
    if (l < kHandleLengthEpsilon && u >= kHandleLengthEpsilon) {
        ix = -ox;
        iy = -oy;
    } else if (u < kHandleLengthEpsilon && l >= kHandleLengthEpsilon) {
        ox = -ix;
        oy = -iy;
    }
    const double half = (l + u) / 2.0;
    // Only the change from smooth to symmetric gets here, the others having returned above, so
    // each handle keeps its direction and just the lengths are evened out.
    if (handleMode == kPathHandleSmooth) {
        inX = float(x + half * ix);
        inY = float(y + half * iy);
        outX = float(x + half * ox);
        outY = float(y + half * oy);
    } else {
        // Half the difference of the unit directions gives one common line for both handles. In
        // (-1, 0) and out (0, 1) give about (-0.71, -0.71) for the in side and its opposite for
        // the out side.
        double dx = (ix - ox) / 2.0, dy = (iy - oy) / 2.0;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Directions that coincide cancel out, and so do two missing ones; both handles then land
        // on the point itself.
        if (d < kHandleUnitEpsilon) {
            dx = dy = 0.0;
        } else {
            dx /= d;
            dy /= d;
        }
        const double inLength = mode == kPathHandleSymmetric ? half : l;
        const double outLength = mode == kPathHandleSymmetric ? half : u;
        inX = float(x + inLength * dx);
        inY = float(y + inLength * dy);
        outX = float(x - outLength * dx);
        outY = float(y - outLength * dy);
    }
    handleMode = mode;
}

// Codes are checked before they are stored: later code indexes tables with them. The pressure
// samples are appended as they arrive, so a large count in a short record fails at the short read
// without allocating for the count.
bool PathCP::Read(KRFile* stream, int documentVersion, PathBrushObject* const* table, int count)
{
    if (!stream)
        return false;
    uint8_t codes[5] = {handleMode, inTaperShape, inTaperRange, outTaperShape, outTaperRange};
    if (documentVersion < kFirstVersionWithModeByte) {
        const uint32_t word = stream->ReadUInt32(0);
        if (!stream->ok)
            return false;
        // The word holds mode, in shape, in range and out shape from the low byte up: 0x02010301
        // is mode 1, in shape 3, in range 1, out shape 2. The out range is not in it and keeps the
        // point's current value.
        codes[0] = uint8_t(word);
        codes[1] = uint8_t(word >> 8);
        codes[2] = uint8_t(word >> 16);
        codes[3] = uint8_t(word >> 24);
    }
    float coords[6];
    if (stream->Read(coords, int32_t(sizeof coords)) != int32_t(sizeof coords))
        return false;
    int32_t newSeed = seed;
    uint32_t newColour = colour;
    if (documentVersion >= kFirstVersionWithSeed) {
        newSeed = stream->ReadInt32(0);
        newColour = stream->ReadUInt32(0);
        if (!stream->ok)
            return false;
    }
    if (documentVersion >= kFirstVersionWithModeByte) {
        if (stream->Read(codes, 5) != 5)
            return false;
    }
    if (!ValidCodes(codes[0], codes[1], codes[2], codes[3], codes[4]))
        return false;
    const uint8_t newStraight = stream->ReadByte(0);
    const uint8_t newHidden = stream->ReadByte(0);
    const int32_t brushIndex = stream->ReadInt32(0);
    if (!stream->ok)
        return false;
    // Index 3 needs a count of at least 3 and a non-null table[2]. Zero or a negative index refers
    // to no entry, so it passes without a table.
    if (brushIndex > 0 && (!table || brushIndex - 1 >= count || !table[brushIndex - 1]))
        return false;
    // Every failure above returns with the point unchanged; the fields are stored from here on.
    x = coords[0];
    y = coords[1];
    inX = coords[2];
    inY = coords[3];
    outX = coords[4];
    outY = coords[5];
    seed = newSeed;
    colour = newColour;
    handleMode = codes[0];
    inTaperShape = codes[1];
    inTaperRange = codes[2];
    outTaperShape = codes[3];
    outTaperRange = codes[4];
    straight = newStraight != 0;
    hidden = newHidden != 0;
    if (brushIndex > 0) {
        PathBrushObject* entry = table[brushIndex - 1];
        SetBrush(entry);
        // Records this old carry neither value, so both come from the brush entry; without a brush
        // index the point keeps the ones it had.
        if (documentVersion < kFirstVersionWithSeed) {
            seed = entry->legacyA;
            colour = uint32_t(entry->legacyB);
        }
    }
    const int32_t samples = stream->ReadInt32(0);
    if (!stream->ok)
        return false;
    if (samples <= 0) {
        SetPressure(nullptr);
        return true;
    }
    // The local reference holds the profile while it fills. SetPressure adds the point's own on
    // success, and the Release at the end gives up this one on either outcome.
    auto* profile = new BrushPressObject(0);
    profile->AddRef();
    bool read = true;
    for (int32_t i = 0; read && i < samples; i++) {
        const float position = stream->ReadFloat(0.0f);
        const float value = stream->ReadFloat(0.0f);
        read = stream->ok && profile->points.Add(BrushPressData(position, value)) >= 0;
    }
    if (read)
        SetPressure(profile);
    profile->Release();
    return read;
}

bool PathCP::Write(KRFile* stream) const
{
    if (!stream)
        return false;
    const float coords[6] = {x, y, inX, inY, outX, outY};
    const uint8_t codes[7] = {handleMode, inTaperShape, inTaperRange, outTaperShape, outTaperRange,
                              uint8_t(straight ? 1 : 0), uint8_t(hidden ? 1 : 0)};
    // The order must match what Read takes for version 6 and later, where the seven bytes are read
    // as five codes and two single flags. The brush's tableNumber has to be assigned before this
    // runs, as it is written as the record's index.
    if (!stream->Write(coords, int32_t(sizeof coords)) || !stream->WriteInt32(seed) || !stream->WriteUInt32(colour) ||
        !stream->Write(codes, int32_t(sizeof codes)) || !stream->WriteInt32(brush ? brush->tableNumber : 0))
        return false;
    // A missing profile and an empty one are both written as 0, and Read turns either into a null
    // profile.
    const int32_t n = pressure ? pressure->GetCount() : 0;
    if (!stream->WriteInt32(n))
        return false;
    for (int32_t i = 0; i < n; i++) {
        const BrushPressData& sample = pressure->points[i];
        if (!stream->WriteFloat(sample.position) || !stream->WriteFloat(sample.pressure))
            return false;
    }
    return true;
}

// u runs from 0 at the tip of the taper. Range 2 tapers over the whole segment; ranges 0 and 1 over
// its first quarter or half, stretched so the factor reaches 1 where the taper ends.
double PathTaperFactor(uint8_t shape, uint8_t range, double u)
{
    static const double exponents[kPathTaperShapeMax + 1] = {0.0, 0.25, 0.5, 0.75};
    static const double ends[2] = {0.25, 0.5};
    static const double stretch[2] = {4.0, 2.0};
    // Besides shape 0, codes beyond the limits give full width, which keeps the array lookups
    // below in bounds.
    if (shape == 0 || shape > kPathTaperShapeMax || range > kPathTaperRangeMax)
        return 1.0;
    if (range == 2)
        return std::pow(u, exponents[shape]);
    // Shape 2 with range 1 at u = 0.125 gives 0.25 to the power 0.5, so 0.5; from u = 0.5 on the
    // factor is 1.
    if (u < ends[range])
        return std::pow(u * stretch[range], exponents[shape]);
    return 1.0;
}

PathCPData& PathCPData::operator=(const PathCPData& source)
{
    if (&source == this)
        return *this;
    point.Copy(source.point, false);
    polyline = source.polyline;
    bounds = source.bounds;
    length = source.length;
    selected = source.selected;
    markerDrawnSelected = source.markerDrawnSelected;
    // Set whatever the source's flag says, because the screen points and screen bounds held here
    // do not belong to the new geometry.
    dirty = 1;
    return *this;
}

void PathCPData::CopyStyle(const PathCPData& source, bool reversed)
{
    point.seed = source.point.seed;
    point.straight = source.point.straight;
    point.hidden = source.point.hidden;
    point.SetBrush(source.point.brush);
    // Run forwards, both points share one profile object. Reversing goes through CreateReversed
    // instead of turning the source's profile in place, since other points may refer to it.
    if (!reversed || !source.point.pressure) {
        point.SetPressure(source.point.pressure);
        return;
    }
    BrushPressObject* turned = source.point.pressure->CreateReversed();
    point.SetPressure(turned);
}

// Copy takes references of its own, so an undo element keeps its brush and profile alive after the
// edited point has moved on to others.
PathCPDataHist& PathCPDataHist::operator=(const PathCPDataHist& other)
{
    point.Copy(other.point, false);
    selected = other.selected;
    index = other.index;
    return *this;
}

PathCPCommandHist::~PathCPCommandHist()
{
    SetObject(nullptr);
}

// The copy constructor relies on this too: the member initialisers have already made object null,
// so Replace finds nothing to release.
PathCPCommandHist& PathCPCommandHist::operator=(const PathCPCommandHist& other)
{
    index = other.index;
    kind = other.kind;
    value1 = other.value1;
    value2 = other.value2;
    SetObject(other.object);
    return *this;
}

void PathCPCommandHist::SetObject(KRObject* value)
{
    Replace(object, value);
}

// A negative size is refused before the cast, which would turn -1 into the largest size_t. The
// memory comes back uncleared, and Free must return it to the same heap.
void* PathPolyline::Alloc(int bytes)
{
    return bytes < 0 ? nullptr : AllocPixelMemoryUncleared(static_cast<size_t>(bytes));
}

void PathPolyline::Free(void* p)
{
    FreePixelMemory(p);
}
