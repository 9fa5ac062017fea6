#include "app/render3d/KRRenderVanishingData.h"

#include <cmath>
#include <cstring>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderMath.h"
#include "foundation/core/KRFile.h"

namespace {

const KRVector3Dbl kAxes[kAxisCount] = {{0.0, 0.0, -1.0}, {1.0, 0.0, 0.0},  {0.0, 0.0, 1.0},
                                         {-1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}};

// Axes 0 to 3 run along the horizon.
bool IsHorizontal(int axis)
{
    return axis >= kAxisMinusZ && axis <= kAxisMinusX;
}

KRVector2Dbl Offset(const KRVector2Dbl& p, double dx, double dy)
{
    return {p.x + dx, p.y + dy};
}

// The unit vector, or (0, 0) for one shorter than the geometry's epsilon.
KRVector2Dbl Unit(double x, double y)
{
    const double length = std::sqrt(x * x + y * y);
    if (length < kKRVectorEpsilon)
        return {0.0, 0.0};
    return {x / length, y / length};
}

// The stored form is a flat run of little-endian values, which is the machine's order.
class Packer {
public:
    explicit Packer(uint8_t* bytes) : at(bytes) {}
    template <typename T> void Put(const T& value)
    {
        std::memcpy(at, &value, sizeof value);
        at += sizeof value;
    }
    template <typename T> void Take(T& value)
    {
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
    }

private:
    uint8_t* at;
};

// The doubles of the record in stored order, before and after the count, so that reading, writing and
// checking share one list.
template <typename Record, typename Visit> void VisitDoublesBeforeCount(Record& r, Visit visit)
{
    for (auto& d : r.directions) {
        visit(d.x);
        visit(d.y);
        visit(d.z);
    }
    visit(r.principalPoint.x);
    visit(r.principalPoint.y);
}

template <typename Record, typename Visit> void VisitDoublesAfterCount(Record& r, Visit visit)
{
    for (auto& p : r.points) {
        visit(p.x);
        visit(p.y);
    }
    for (auto& l : r.lines) {
        visit(l.a);
        visit(l.b);
        visit(l.c);
    }
    for (auto& s : r.segments) {
        for (auto& p : s) {
            visit(p.x);
            visit(p.y);
        }
    }
}

} // namespace

void KRRenderVanishingData::Clear()
{
    stamp = 0;
    for (KRVector3Dbl& d : directions)
        d = KRVector3Dbl();
    principalPoint = KRVector2Dbl();
    count = 0;
    for (int i = 0; i < 3; i++) {
        points[i] = KRVector2Dbl();
        lines[i] = KRLine2Dbl();
        segments[i][0] = segments[i][1] = KRVector2Dbl();
    }
}

// The horizontal points are kept in their order along the horizon: axis 3 comes before axis 0, so
// when both show, the later-found 3 goes to the front. Two axes of one opposite pair are never both
// in front of the camera, so at most three points exist and two distinct directions never meet;
// those two stops only guard a degenerate view (a zero scale maps every point onto one).
void KRRenderVanishingData::Update(int width, int height, const double origin[2], const double scale[2],
                                   const KRRenderCamera& camera)
{
    if (camera.stamp == stamp)
        return;
    primaryAxis = nextAxis = previousAxis = firstHorizontalAxis = -1;
    stamp = 0;
    count = 0;
    for (KRLine2Dbl& line : lines)
        line = KRLine2Dbl();
    horizontalFound = verticalFound = 0;

    principalPoint = {camera.viewOffsetX * scale[0] + origin[0], camera.viewOffsetY * scale[1] + origin[1]};
    KRMatrix4 rotation;
    camera.GetViewRotation(&rotation);
    for (int j = 0; j < kAxisCount; j++)
        kAxes[j].Transform(&directions[j], rotation);
    KRMatrix4 projection;
    camera.GetProjection(&projection, width, height, 0.0);

    int found = 0;
    for (int j = 0; j < kAxisCount; j++) {
        if (directions[j].z >= -kKRVectorEpsilon)
            continue;
        if (found == 3)
            return;
        KRVector3Dbl projected;
        directions[j].Transform(&projected, projection);
        const KRVector2Dbl point = {(projected.x + camera.viewOffsetX) * scale[0] + origin[0],
                                    (projected.y + camera.viewOffsetY) * scale[1] + origin[1]};
        for (int i = 0; i < found; i++) {
            if (std::fabs(points[i].x - point.x) < kKRVectorEpsilon &&
                std::fabs(points[i].y - point.y) < kKRVectorEpsilon)
                return;
        }
        const bool horizontal = IsHorizontal(j);
        if (j == kAxisMinusX && firstHorizontalAxis == kAxisMinusZ) {
            for (int i = found; i > 0; i--)
                points[i] = points[i - 1];
            points[0] = point;
            firstHorizontalAxis = kAxisMinusX;
        } else {
            points[found] = point;
            if (horizontal && firstHorizontalAxis < 0)
                firstHorizontalAxis = j;
        }
        found++;
        if (horizontal)
            horizontalFound = 1;
        else
            verticalFound = 1;
        const bool ahead = primaryAxis < 0 || directions[j].z < directions[primaryAxis].z;
        if (ahead && (horizontal || !horizontalFound))
            primaryAxis = j;
    }
    count = found;
    if (count == 0)
        return;

    if (horizontalFound) {
        nextAxis = primaryAxis == kAxisMinusX ? kAxisMinusZ : primaryAxis + 1;
        previousAxis = primaryAxis == kAxisMinusZ ? kAxisMinusX : primaryAxis - 1;
    } else {
        nextAxis = kAxisPlusX;
        previousAxis = kAxisMinusX;
    }
    // The next axis's direction on the canvas: its projection without the division by w.
    const KRVector3Dbl& d = directions[nextAxis];
    const double* m = projection.m;
    const KRVector2Dbl screen = Unit((d.x * m[0] + d.y * m[4] + d.z * m[8] + m[12]) * scale[0],
                                     (d.x * m[1] + d.y * m[5] + d.z * m[9] + m[13]) * scale[1]);
    const double dx = screen.x, dy = screen.y;

    const KRVector2Dbl& v0 = points[0];
    const KRVector2Dbl& v1 = points[1];
    bool made[3] = {false, false, false};
    if (count == 1 && verticalFound) {
        segments[1][0] = v0;
        segments[1][1] = Offset(v0, dy, -dx);
        segments[2][0] = v0;
        segments[2][1] = Offset(v0, dx, dy);
        made[1] = made[2] = true;
    } else if (count == 1) {
        segments[0][0] = v0;
        segments[0][1] = Offset(v0, dx, dy);
        segments[1][0] = v0;
        segments[1][1] = Offset(v0, dy, -dx);
        made[0] = made[1] = true;
    } else if (count == 2 && verticalFound) {
        segments[0][0] = v0;
        segments[0][1] = Offset(v0, dx, dy);
        segments[1][0] = v0;
        segments[1][1] = v1;
        segments[2][0] = v1;
        segments[2][1] = Offset(v1, dx, dy);
        made[0] = made[1] = made[2] = true;
    } else if (count == 2) {
        const KRVector2Dbl u = Unit(v1.x - v0.x, v1.y - v0.y);
        segments[0][0] = v0;
        segments[0][1] = v1;
        segments[1][0] = v0;
        segments[1][1] = Offset(v0, u.y, -u.x);
        segments[2][0] = v1;
        segments[2][1] = Offset(v1, u.y, -u.x);
        made[0] = made[1] = made[2] = true;
    } else {
        segments[0][0] = v0;
        segments[0][1] = v1;
        segments[1][0] = v0;
        segments[1][1] = points[2];
        segments[2][0] = v1;
        segments[2][1] = points[2];
        made[0] = made[1] = made[2] = true;
    }
    for (int i = 0; i < 3; i++) {
        if (made[i])
            lines[i].SetPoints(segments[i][0], segments[i][1], false, kKRVectorEpsilon);
    }
}

// The axis fields index the six directions and the count the three points, and every double feeds
// the drawing's arithmetic: a record outside those bounds is refused whole rather than taken apart.
bool KRRenderVanishingData::Read(KRFile* file)
{
    uint8_t stored[kStoredSize];
    if (!KRRenderReadTaggedForm(file, kTag, stored, kStoredSize))
        return false;
    KRRenderVanishingData read;
    Packer in(stored + 4);
    in.Take(read.stamp);
    in.Take(read.primaryAxis);
    in.Take(read.nextAxis);
    in.Take(read.previousAxis);
    in.Take(read.firstHorizontalAxis);
    bool valid = true;
    auto take = [&](double& v) {
        in.Take(v);
        valid = valid && std::isfinite(v);
    };
    VisitDoublesBeforeCount(read, take);
    in.Take(read.count);
    VisitDoublesAfterCount(read, take);
    in.Take(read.horizontalFound);
    in.Take(read.verticalFound);
    for (int32_t axis : {read.primaryAxis, read.nextAxis, read.previousAxis, read.firstHorizontalAxis})
        valid = valid && axis >= -1 && axis < kAxisCount;
    valid = valid && read.count >= 0 && read.count <= 3;
    if (!valid) {
        file->ok = 0;
        return false;
    }
    *this = read;
    return true;
}

bool KRRenderVanishingData::Write(KRFile* file) const
{
    if (!file)
        return false;
    uint8_t stored[kStoredSize];
    Packer out(stored);
    out.Put(kTag);
    out.Put(stamp);
    out.Put(primaryAxis);
    out.Put(nextAxis);
    out.Put(previousAxis);
    out.Put(firstHorizontalAxis);
    auto put = [&](const double& v) { out.Put(v); };
    VisitDoublesBeforeCount(*this, put);
    out.Put(count);
    VisitDoublesAfterCount(*this, put);
    out.Put(horizontalFound);
    out.Put(verticalFound);
    return file->Write(stored, 0, kStoredSize);
}
