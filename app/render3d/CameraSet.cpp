#include "app/render3d/CameraSet.h"

#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/VMStringChars.h"

namespace {

// A vanishing point farther out than this on either axis is of no use to the solve.
constexpr double kUsableRange = 500000.0;
// A pair crossing this close to the centre on both axes gives no vanishing point.
constexpr double kCentreMargin = 6.0;
constexpr int kInitialRecordCapacity = 8192;

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

double Distance(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return Length(b.x - a.x, b.y - a.y);
}

bool Usable(const KRVector2Dbl& p)
{
    return std::fabs(p.x) <= kUsableRange && std::fabs(p.y) <= kUsableRange;
}

// acos of a unit vector's component, which rounding may carry a hair past 1.
double SafeAcos(double v)
{
    return std::acos(v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v));
}

// The roll that turns the direction from one horizontal point to the other onto the canvas x axis.
double RollAlong(const KRVector2Dbl& from, const KRVector2Dbl& to)
{
    const double length = Distance(from, to);
    const double dx = length < kKRVectorEpsilon ? 0.0 : (to.x - from.x) / length;
    const double dy = length < kKRVectorEpsilon ? 0.0 : (to.y - from.y) / length;
    return dy < 0.0 ? SafeAcos(dx) : -SafeAcos(dx);
}

// Where two lines a x + b y + c = 0 cross; false when their normals are parallel.
bool Intersect(const KRLine2Dbl& p, const KRLine2Dbl& q, KRVector2Dbl& out)
{
    const double det = p.a * q.b - q.a * p.b;
    if (std::fabs(det) <= kKRVectorEpsilon)
        return false;
    out = {(p.b * q.c - q.b * p.c) / det, (q.a * p.c - p.a * q.c) / det};
    return true;
}

// The longest start of the name, on a character boundary, that the reader takes back.
int32_t StoredNameLength(const KRString& name)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.GetData());
    const int32_t length = bytes ? name.GetLength() : 0;
    int32_t kept = 0;
    while (kept < length) {
        const int32_t step = VMStringChars::CharLength(bytes, kept, length);
        if (kept + step > CameraSet::kMaxNameLength)
            break;
        kept += step;
    }
    return kept;
}

// Reads values one after another and remembers the first failure: a short stream, a boolean byte
// other than 0 or 1, or a value its check refuses. Each read of KRFile sets ok anew, so the reader
// keeps its own state and stops reading once it has failed.
class RecordReader {
public:
    explicit RecordReader(KRFile* source) : file(source), good(source != nullptr) {}

    bool Int(int32_t& value)
    {
        if (good) {
            value = file->ReadInt32(0);
            good = file->ok != 0;
        }
        return good;
    }
    bool Int(int32_t& value, int32_t low, int32_t high)
    {
        if (Int(value))
            good = value >= low && value <= high;
        return good;
    }
    bool Bool(uint8_t& value)
    {
        if (good) {
            value = file->ReadBool(false) ? 1 : 0;
            good = file->ok != 0;
        }
        return good;
    }
    // Every stored double is finite: the solve and the grid compute with them unchecked.
    bool Double(double& value)
    {
        if (good) {
            value = file->ReadDouble(0.0);
            good = file->ok != 0 && std::isfinite(value);
        }
        return good;
    }
    // Written so that NaN fails as well as a value out of range.
    bool Double(double& value, double low, double high)
    {
        if (Double(value))
            good = value >= low && value <= high;
        return good;
    }
    bool Point(KRVector2Dbl& p) { return Double(p.x) && Double(p.y); }
    bool Point(KRVector3Dbl& p) { return Double(p.x) && Double(p.y) && Double(p.z); }
    bool Tag(uint32_t expected)
    {
        if (good) {
            const uint32_t tag = file->ReadUInt32(0);
            good = file->ok != 0 && tag == expected;
        }
        return good;
    }
    bool Bytes(char* buffer, int32_t count)
    {
        if (good && count > 0)
            good = file->Read(buffer, 0, count) == count;
        return good;
    }
    bool Camera(KRRenderCamera& camera) { return good && (good = camera.Read(file)); }
    bool Vanishing(KRRenderVanishingData& data) { return good && (good = data.Read(file)); }
    // The stream's state becomes the reader's: a refused value fails the stream too.
    bool Finish()
    {
        if (!good && file)
            file->ok = 0;
        return good;
    }

private:
    KRFile* file;
    bool good;
};

// The grid fields of a record, as one group that a record is read into before it is taken.
struct GridFields {
    int32_t planes = 0;
    uint8_t linked = 0;
    KRVector3Dbl origins[3];
    int32_t lineCounts[3] = {};
    double spacing = 0.0;
};

bool ReadGridFields(RecordReader& in, GridFields& grid)
{
    if (!in.Int(grid.planes) || !in.Bool(grid.linked))
        return false;
    for (KRVector3Dbl& origin : grid.origins) {
        if (!in.Point(origin))
            return false;
    }
    for (int32_t& count : grid.lineCounts) {
        if (!in.Int(count, CameraSet::kMinLineCount, CameraSet::kMaxLineCount))
            return false;
    }
    return in.Double(grid.spacing, CameraSet::kMinSpacing, CameraSet::kMaxSpacing);
}

void TakeGridFields(CameraSet& set, const GridFields& grid)
{
    set.gridPlanes = grid.planes;
    set.gridLinked = grid.linked;
    for (int i = 0; i < 3; i++) {
        set.gridOrigins[i] = grid.origins[i];
        set.gridLineCounts[i] = grid.lineCounts[i];
    }
    set.gridSpacing = grid.spacing;
}

bool WriteGridFields(KRFile* file, const CameraSet& set)
{
    if (!file->WriteInt32(set.gridPlanes) || !file->WriteBool(set.gridLinked != 0))
        return false;
    for (const KRVector3Dbl& origin : set.gridOrigins) {
        if (!file->WriteDouble(origin.x) || !file->WriteDouble(origin.y) || !file->WriteDouble(origin.z))
            return false;
    }
    for (int32_t count : set.gridLineCounts) {
        if (!file->WriteInt32(count))
            return false;
    }
    return file->WriteDouble(set.gridSpacing);
}

bool WriteGuidePoints(KRFile* file, const CameraSet& set)
{
    for (const KRVector2Dbl& p : set.guidePoints) {
        if (!file->WriteDouble(p.x) || !file->WriteDouble(p.y))
            return false;
    }
    return file->WriteDouble(set.position.x) && file->WriteDouble(set.position.y) &&
           file->WriteDouble(set.position.z);
}

bool ReadGuidePoints(RecordReader& in, KRVector2Dbl (&points)[CameraSet::kGuidePointCount], KRVector3Dbl& position)
{
    for (KRVector2Dbl& p : points) {
        if (!in.Point(p))
            return false;
    }
    return in.Point(position);
}

void TakeGuidePoints(CameraSet& set, const KRVector2Dbl (&points)[CameraSet::kGuidePointCount],
                     const KRVector3Dbl& position)
{
    for (int i = 0; i < CameraSet::kGuidePointCount; i++)
        set.guidePoints[i] = points[i];
    set.position = position;
}

// A record written into memory and copied into a MainHeap block of exactly its size.
template <typename Write> void* SaveRecordToBlock(Write write)
{
    KRMemoryFile* stream = KRCreateMemoryFile(kInitialRecordCapacity);
    if (!stream)
        return nullptr;
    void* block = nullptr;
    const int64_t size = write(stream) ? stream->Tell() : 0;
    if (size > 0 && size <= INT32_MAX) {
        block = AllocPixelMemory(static_cast<size_t>(size));
        if (block)
            std::memcpy(block, stream->GetBuffer(), static_cast<size_t>(size));
    }
    delete stream;
    return block;
}

} // namespace

CameraSet::CameraSet(DocumentWindow* document, const char* text) : KRObject(text ? text : ""), owner(document)
{
    camera.mode = kCameraLookFrom;
    camera.Init();
    ResetGrid(-1);
    for (int line = 0; line < kGuidePointCount / 2; line++)
        ResetGuideLine(line);
    Solve(0, 0);
}

CameraSet::CameraSet(const CameraSet& other)
    : KRObject(other.name), owner(other.owner), mode(other.mode), camera(other.camera), vanishing(other.vanishing),
      gridPlanes(other.gridPlanes), gridLinked(other.gridLinked), gridSpacing(other.gridSpacing),
      position(other.position), originsMoved(other.originsMoved), freeEdited(other.freeEdited)
{
    for (int i = 0; i < 3; i++) {
        gridOrigins[i] = other.gridOrigins[i];
        gridLineCounts[i] = other.gridLineCounts[i];
        vpValid[i] = other.vpValid[i];
        vanishingPoints[i] = other.vanishingPoints[i];
        axisMatch[i] = other.axisMatch[i];
    }
    for (int i = 0; i < kGuidePointCount; i++)
        guidePoints[i] = other.guidePoints[i];
}

// All three pairs of the defaults are parallel: a new set has no vanishing point.
void CameraSet::GetDefaultGuideLine(int line, int width, int height, KRVector2Dbl ends[2])
{
    const double w = width, h = height;
    const KRVector2Dbl table[6][2] = {
        {{0.0, h / 4.0}, {3.0 * w / 4.0, h}},       {{w / 4.0, 0.0}, {w, 3.0 * h / 4.0}},
        {{w, h / 4.0}, {w / 4.0, h}},               {{3.0 * w / 4.0, 0.0}, {0.0, 3.0 * h / 4.0}},
        {{w / 4.0, 0.0}, {w / 4.0, h}},             {{3.0 * w / 4.0, 0.0}, {3.0 * w / 4.0, h}},
    };
    if (line < 0 || line >= 6)
        return;
    ends[0] = table[line][0];
    ends[1] = table[line][1];
}

void CameraSet::ResetGuideLine(int line)
{
    GetDefaultGuideLine(line, owner ? owner->width : 0, owner ? owner->height : 0, &guidePoints[line * 2]);
}

// A given size is a target of its own; otherwise the owner's 3D viewport. Without either, or with a
// viewport of no extent, nothing can be solved: the solve divides by the scale and by the centre's y.
bool CameraSet::GetView(int width, int height, double centre[2], double scale[2], int& targetWidth,
                        int& targetHeight) const
{
    if (width >= 1 && height >= 1) {
        centre[0] = width / 2.0;
        centre[1] = height / 2.0;
        scale[0] = width / 2.0;
        scale[1] = -height / 2.0;
        targetWidth = width;
        targetHeight = height;
    } else if (owner) {
        centre[0] = owner->viewMapping[0];
        centre[1] = owner->viewMapping[1];
        scale[0] = owner->viewMapping[2];
        scale[1] = owner->viewMapping[3];
        targetWidth = owner->width;
        targetHeight = owner->height;
    } else {
        return false;
    }
    return std::fabs(scale[0]) >= kKRVectorEpsilon && std::fabs(scale[1]) >= kKRVectorEpsilon &&
           std::fabs(centre[1]) >= kKRVectorEpsilon;
}

void CameraSet::Solve(int width, int height)
{
    for (int p = 0; p < 3; p++) {
        vpValid[p] = 0;
        vanishingPoints[p] = KRVector2Dbl();
        axisMatch[p] = -1;
    }
    double centre[2] = {}, scale[2] = {};
    int targetWidth = 0, targetHeight = 0;
    const bool view = GetView(width, height, centre, scale, targetWidth, targetHeight);
    for (int p = 0; view && p < 3; p++) {
        KRLine2Dbl first, second;
        KRVector2Dbl crossing;
        if (!first.SetPoints(guidePoints[p * 4], guidePoints[p * 4 + 1], false, kKRVectorEpsilon) ||
            !second.SetPoints(guidePoints[p * 4 + 2], guidePoints[p * 4 + 3], false, kKRVectorEpsilon) ||
            !Intersect(first, second, crossing) || !Usable(crossing))
            continue;
        if (std::fabs(crossing.x - centre[0]) < kCentreMargin && std::fabs(crossing.y - centre[1]) < kCentreMargin)
            continue;
        vanishingPoints[p] = crossing;
        vpValid[p] = 1;
    }
    camera.Init();
    // The whole record starts again, axis fields and flags included: what a solve leaves depends on
    // the guide lines alone, so that undoing an edit gives back the bytes it had.
    vanishing = KRRenderVanishingData();
    if (view && SolveCamera(centre, scale)) {
        camera.eye = {camera.eye.x + position.x, camera.eye.y + position.y, camera.eye.z + position.z};
        camera.target = {camera.target.x + position.x, camera.target.y + position.y, camera.target.z + position.z};
        camera.ApplyAngles();
        vanishing.Update(targetWidth, targetHeight, centre, scale, camera);
        MatchAxes();
    }
    if (!originsMoved && owner)
        ResetGrid(-1);
}

bool CameraSet::SolveCamera(const double centre[2], const double scale[2])
{
    int order[3];
    int count = 0;
    for (int p = 0; p < 3; p++) {
        if (vpValid[p])
            order[count++] = p;
    }
    if (count == 2)
        return SolveTwoPoints(order[0], order[1], centre, scale);
    if (count != 3)
        return false;
    // The principal point is the orthocentre: the crossing of the altitudes from points 0 and 1.
    const KRVector2Dbl& a = vanishingPoints[0];
    const KRVector2Dbl& b = vanishingPoints[1];
    const KRVector2Dbl& c = vanishingPoints[2];
    const double det = (b.x - c.x) * (a.y - c.y) - (b.y - c.y) * (a.x - c.x);
    if (std::fabs(det) <= kKRVectorEpsilon)
        return false;
    const double r0 = a.x * (b.x - c.x) + a.y * (b.y - c.y);
    const double r1 = b.x * (a.x - c.x) + b.y * (a.y - c.y);
    const KRVector2Dbl principal = {(r0 * (a.y - c.y) - r1 * (b.y - c.y)) / det,
                                    ((b.x - c.x) * r1 - (a.x - c.x) * r0) / det};
    return SolveThreePoints(principal, centre, scale);
}

// With the principal point at the centre C, two vanishing points A and B fix the third: C is the
// orthocentre of the three. When that third point is usable the three-point solution takes over;
// otherwise the two points alone give the focal length f and two of the angles.
bool CameraSet::SolveTwoPoints(int first, int second, const double centre[2], const double scale[2])
{
    const KRVector2Dbl a = vanishingPoints[first];
    const KRVector2Dbl b = vanishingPoints[second];
    const double span = Distance(a, b);
    if (span < kKRVectorEpsilon)
        return false;
    const double ux = (b.x - a.x) / span, uy = (b.y - a.y) / span;
    const double pa = ux * (a.x - centre[0]) + uy * (a.y - centre[1]);
    const double pb = ux * (b.x - centre[0]) + uy * (b.y - centre[1]);
    if (pa * pb >= 0.0)
        return false;

    const double toA = Length(centre[0] - a.x, centre[1] - a.y);
    const double toB = Length(centre[0] - b.x, centre[1] - b.y);
    if (toA < kKRVectorEpsilon || toB < kKRVectorEpsilon)
        return false;
    // Through B across C - A, and through A across C - B.
    const KRVector2Dbl n1 = {(centre[0] - a.x) / toA, (centre[1] - a.y) / toA};
    const KRVector2Dbl n2 = {(centre[0] - b.x) / toB, (centre[1] - b.y) / toB};
    const double det = n1.x * n2.y - n1.y * n2.x;
    if (std::fabs(det) > kKRVectorEpsilon) {
        const double d1 = n1.x * b.x + n1.y * b.y;
        const double d2 = n2.x * a.x + n2.y * a.y;
        const KRVector2Dbl third = {(d1 * n2.y - d2 * n1.y) / det, (n1.x * d2 - n2.x * d1) / det};
        if (Usable(third)) {
            const int missing = 3 - first - second;
            vanishingPoints[missing] = third;
            vpValid[missing] = 1;
            return SolveThreePoints({centre[0], centre[1]}, centre, scale);
        }
    }

    const double f = std::sqrt(std::fabs(pa) * std::fabs(pb));
    if (f < kKRVectorEpsilon)
        return false;
    if (second == 2) {
        camera.pitch = std::atan2(-pa, f);
        camera.roll = ux > 0.0 ? SafeAcos(uy) : -SafeAcos(uy);
    } else {
        const bool firstIsLeft = a.x <= b.x;
        const double left = std::fabs(firstIsLeft ? pa : pb);
        const double right = std::fabs(firstIsLeft ? pb : pa);
        camera.yaw = right >= left ? std::atan2(left, f) : -std::atan2(right, f);
        camera.roll = firstIsLeft ? RollAlong(a, b) : RollAlong(b, a);
    }
    camera.viewWidth = camera.viewHeight = f / centre[1];
    return true;
}

// Points 0 and 1 lie on the horizon and point 2 on the vertical through the principal point P. A
// configuration that leaves the angles undetermined keeps the view offset and zero angles, and still
// counts as solved.
bool CameraSet::SolveThreePoints(const KRVector2Dbl& principal, const double centre[2], const double scale[2])
{
    camera.viewOffsetX = (principal.x - centre[0]) / scale[0];
    camera.viewOffsetY = (principal.y - centre[1]) / scale[1];
    const KRVector2Dbl& p0 = vanishingPoints[0];
    const KRVector2Dbl& p1 = vanishingPoints[1];
    const KRVector2Dbl& p2 = vanishingPoints[2];
    KRLine2Dbl horizon, vertical;
    if (!horizon.SetPoints(p0, p1, false, kKRVectorEpsilon) ||
        !vertical.SetPoints(p2, principal, false, kKRVectorEpsilon))
        return true;
    KRVector2Dbl foot;
    if (!Intersect(horizon, vertical, foot))
        return true;

    // Signed distances from the vertical, oriented from point 2 towards P: point k is the one on the
    // left of the picture whichever side of the horizon point 2 lies.
    const double d[2] = {vertical.a * p0.x + vertical.b * p0.y + vertical.c,
                         vertical.a * p1.x + vertical.b * p1.y + vertical.c};
    const double g = std::sqrt(std::fabs(d[0]) * std::fabs(d[1]));
    if (g >= kKRVectorEpsilon) {
        const int k = (d[0] <= 0.0) != (principal.y <= p2.y) ? 1 : 0;
        const double left = std::fabs(d[k]), right = std::fabs(d[1 - k]);
        camera.yaw = right >= left ? std::atan2(left, g) : -std::atan2(right, g);
        camera.roll = RollAlong(vanishingPoints[k], vanishingPoints[1 - k]);
    }
    double e = Distance(principal, foot);
    if (e < kKRVectorEpsilon)
        e = 0.0;
    const double f = std::sqrt(e * Distance(principal, p2));
    if (f >= kKRVectorEpsilon) {
        camera.pitch = principal.y > p2.y ? -std::atan2(e, f) : std::atan2(e, f);
        camera.viewWidth = camera.viewHeight = f / centre[1];
    }
    return true;
}

// Ties keep the earlier guide point.
void CameraSet::MatchAxes()
{
    for (int i = 0; i < vanishing.count && i < 3; i++) {
        int best = -1;
        double bestDistance = 0.0;
        for (int p = 0; p < 3; p++) {
            if (!vpValid[p])
                continue;
            double distance = Distance(vanishing.points[i], vanishingPoints[p]);
            if (distance < kKRVectorEpsilon)
                distance = 0.0;
            if (best < 0 || distance < bestDistance) {
                best = p;
                bestDistance = distance;
            }
        }
        axisMatch[i] = best;
    }
}

// The grid follows a camera that shows something: five units ahead of the eye and one below.
void CameraSet::ResetGrid(int plane)
{
    if (plane < -1 || plane > 2)
        return;
    KRVector3Dbl origin = {0.0, -1.0, -5.0};
    if ((mode == kCameraSetPerspective && vanishing.count > 0) || mode == kCameraSetFree) {
        const KRVector3Dbl& eye = camera.eye;
        const KRVector3Dbl& target = camera.target;
        origin = {eye.x + 5.0 * (target.x - eye.x), eye.y + 5.0 * (target.y - eye.y) - 1.0,
                  eye.z + 5.0 * (target.z - eye.z)};
    }
    if (plane >= 0) {
        gridOrigins[plane] = origin;
        return;
    }
    for (KRVector3Dbl& o : gridOrigins)
        o = origin;
    gridPlanes = 1;
    gridSpacing = 1.0;
    gridLinked = 1;
    for (int32_t& count : gridLineCounts)
        count = 5;
}

void CameraSet::ResetGuideLines(int handle, bool pair)
{
    const int point = handle - kFirstGuideHandle;
    if (point >= 0 && point < kGuidePointCount) {
        const int line = point / 2;
        if (pair) {
            ResetGuideLine(line & ~1);
            ResetGuideLine(line | 1);
        } else {
            ResetGuideLine(line);
        }
    } else {
        for (int line = 0; line < kGuidePointCount / 2; line++)
            ResetGuideLine(line);
        position = KRVector3Dbl();
        originsMoved = 0;
    }
    if (mode == kCameraSetPerspective)
        Solve(0, 0);
}

// Counts drive the grid's loops and the spacing divides, so both are held to the ranges the tool
// window offers; the name is bounded before a byte of it is read.
bool CameraSet::Read(KRFile* file)
{
    RecordReader in(file);
    int32_t nameLength = 0, readMode = 0;
    char text[kMaxNameLength] = {};
    KRRenderCamera readCamera = camera;
    KRRenderVanishingData readVanishing;
    GridFields grid;
    KRVector2Dbl points[kGuidePointCount];
    KRVector3Dbl readPosition;
    uint8_t moved = 0, edited = 0;
    const bool read = in.Tag(kTag) && in.Int(nameLength, 0, kMaxNameLength) && in.Bytes(text, nameLength) &&
                      in.Int(readMode, kCameraSetPerspective, kCameraSetFree) && in.Camera(readCamera) &&
                      in.Vanishing(readVanishing) && ReadGridFields(in, grid) &&
                      ReadGuidePoints(in, points, readPosition) && in.Bool(moved) && in.Bool(edited);
    if (!in.Finish() || !read)
        return false;
    KRString readName("");
    if (nameLength > 0 && readName.Resize(nameLength) && readName.GetData())
        std::memcpy(readName.GetData(), text, static_cast<size_t>(nameLength));
    SetName(readName);
    mode = readMode;
    camera = readCamera;
    vanishing = readVanishing;
    TakeGridFields(*this, grid);
    TakeGuidePoints(*this, points, readPosition);
    originsMoved = moved;
    freeEdited = edited;
    if (mode == kCameraSetPerspective) {
        // The solve puts unmoved origins back onto the camera it finds; the planes, spacing, link and
        // line counts are the file's and stay as read.
        Solve(0, 0);
        gridPlanes = grid.planes;
        gridLinked = grid.linked;
        gridSpacing = grid.spacing;
        for (int axis = 0; axis < 3; axis++)
            gridLineCounts[axis] = grid.lineCounts[axis];
    }
    return true;
}

bool CameraSet::Write(KRFile* file) const
{
    if (!file)
        return false;
    const int32_t nameLength = StoredNameLength(name);
    return file->WriteUInt32(kTag) && file->WriteInt32(nameLength) &&
           (nameLength == 0 || file->Write(name.GetData(), 0, nameLength)) && file->WriteInt32(mode) &&
           camera.Write(file) && vanishing.Write(file) && WriteGridFields(file, *this) &&
           WriteGuidePoints(file, *this) && file->WriteBool(originsMoved != 0) && file->WriteBool(freeEdited != 0);
}

bool CameraSet::ReadGrid(KRFile* file)
{
    RecordReader in(file);
    GridFields grid;
    const bool read = in.Tag(kGridTag) && ReadGridFields(in, grid);
    if (!in.Finish() || !read)
        return false;
    TakeGridFields(*this, grid);
    return true;
}

bool CameraSet::WriteGrid(KRFile* file) const
{
    return file && file->WriteUInt32(kGridTag) && WriteGridFields(file, *this);
}

bool CameraSet::ReadGuides(KRFile* file)
{
    RecordReader in(file);
    KRRenderVanishingData readVanishing;
    KRVector2Dbl points[kGuidePointCount];
    KRVector3Dbl readPosition;
    uint8_t moved = 0;
    const bool read = in.Tag(kGuideTag) && in.Vanishing(readVanishing) && ReadGuidePoints(in, points, readPosition) &&
                      in.Bool(moved);
    if (!in.Finish() || !read)
        return false;
    vanishing = readVanishing;
    TakeGuidePoints(*this, points, readPosition);
    originsMoved = moved;
    return true;
}

bool CameraSet::WriteGuides(KRFile* file) const
{
    return file && file->WriteUInt32(kGuideTag) && vanishing.Write(file) && WriteGuidePoints(file, *this) &&
           file->WriteBool(originsMoved != 0);
}

void* CameraSet::SaveToBlock() const
{
    return SaveRecordToBlock([this](KRFile* stream) { return Write(stream); });
}

void* CameraSet::SaveCameraBlock(const KRRenderCamera& camera)
{
    return SaveRecordToBlock([&camera](KRFile* stream) { return camera.Write(stream); });
}

void* CameraSet::SaveGridBlock() const
{
    return SaveRecordToBlock([this](KRFile* stream) { return WriteGrid(stream); });
}

void* CameraSet::SaveGuideBlock() const
{
    return SaveRecordToBlock([this](KRFile* stream) { return WriteGuides(stream); });
}

void* CameraSet::SaveGuideAndGridBlock() const
{
    return SaveRecordToBlock([this](KRFile* stream) { return WriteGuides(stream) && WriteGrid(stream); });
}

void* CameraSet::SaveCameraAndGridBlock() const
{
    return SaveRecordToBlock([this](KRFile* stream) { return camera.Write(stream) && WriteGrid(stream); });
}

void CameraSet::CopyGrid(const CameraSet& from)
{
    gridPlanes = from.gridPlanes;
    gridLinked = from.gridLinked;
    gridSpacing = from.gridSpacing;
    for (int i = 0; i < 3; i++) {
        gridOrigins[i] = from.gridOrigins[i];
        gridLineCounts[i] = from.gridLineCounts[i];
    }
}
