#include "app/render3d/KRRenderCamera.h"

#include <cmath>
#include <cstring>

#include "app/render3d/KRRenderMath.h"
#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRFile.h"

namespace {

// The single-precision values the angle arithmetic has always used, as the doubles they widen to:
// a quarter turn, and the distance below which eye and target count as one point.
constexpr double kQuarterTurn = 1.5707963705062866;
constexpr double kMinDistance = 9.999999747378752e-05;

constexpr int kDoubleCount = 15;

double Clamp1(double v)
{
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

double Distance(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The fifteen doubles of the image in their order.
void GetDoubles(const KRRenderCamera& camera, double out[kDoubleCount])
{
    const double values[kDoubleCount] = {camera.eye.x,       camera.eye.y,     camera.eye.z,      camera.target.x,
                                         camera.target.y,    camera.target.z,  camera.pitch,      camera.yaw,
                                         camera.roll,        camera.viewWidth, camera.viewHeight, camera.viewOffsetX,
                                         camera.viewOffsetY, camera.nearPlane, camera.farPlane};
    std::memcpy(out, values, sizeof(values));
}

void SetDoubles(KRRenderCamera& camera, const double v[kDoubleCount])
{
    camera.eye = {v[0], v[1], v[2]};
    camera.target = {v[3], v[4], v[5]};
    camera.pitch = v[6];
    camera.yaw = v[7];
    camera.roll = v[8];
    camera.viewWidth = v[9];
    camera.viewHeight = v[10];
    camera.viewOffsetX = v[11];
    camera.viewOffsetY = v[12];
    camera.nearPlane = v[13];
    camera.farPlane = v[14];
}

// The image in little-endian order, which is the machine's.
void MakeImage(const KRRenderCamera& camera, uint8_t image[KRRenderCamera::kImageSize])
{
    const uint32_t tag = KRRenderCamera::kTag;
    double values[kDoubleCount];
    GetDoubles(camera, values);
    std::memcpy(image, &tag, 4);
    std::memcpy(image + 4, &camera.mode, 4);
    std::memcpy(image + 8, values, sizeof(values));
}

} // namespace

void KRRenderCamera::Init()
{
    eye = {0.0, 0.0, 0.0};
    target = {0.0, 0.0, -1.0};
    pitch = yaw = roll = 0.0;
    viewWidth = viewHeight = 2.0;
    viewOffsetX = viewOffsetY = 0.0;
    nearPlane = 0.1;
    farPlane = 1000.0;
    UpdateAngles();
}

// Straight above or below the target the yaw has no meaning, so it keeps its value; so do both
// angles when eye and target coincide.
void KRRenderCamera::UpdateAngles()
{
    if (mode == kCameraLookFrom || mode == kCameraOrbit) {
        KRVector3Dbl d = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
        double length = 0.0;
        d.Normalize(&length);
        if (length > kMinDistance) {
            double h = std::sqrt(d.x * d.x + d.z * d.z);
            if (h < kKRVectorEpsilon)
                h = 0.0;
            if (h > kKRVectorEpsilon) {
                pitch = std::atan(d.y / h);
                yaw = std::acos(Clamp1(d.z / h));
                if (d.x >= 0.0)
                    yaw = -yaw;
            } else {
                pitch = d.y > 0.0 ? kQuarterTurn : -kQuarterTurn;
            }
        }
    }
    UpdateStamp();
}

// The third row of Rx(-pitch) × Ry(-yaw) is the unit direction from the target to the eye.
void KRRenderCamera::ApplyAngles()
{
    const double r = Distance(eye, target);
    const KRMatrix4 m = KRRenderProduct(KRRenderRotationX(-pitch), KRRenderRotationY(-yaw));
    const KRVector3Dbl w = {m.m[8], m.m[9], m.m[10]};
    if (mode == kCameraLookFrom)
        target = {eye.x - r * w.x, eye.y - r * w.y, eye.z - r * w.z};
    else if (mode == kCameraOrbit)
        eye = {target.x + r * w.x, target.y + r * w.y, target.z + r * w.z};
    UpdateStamp();
}

// A turntable camera turns the scene; the orbit camera that shows the same picture stands where the
// inverse turn puts the eye and looks along the inverse turn's image of the view axis.
void KRRenderCamera::ConvertToOrbit()
{
    if (mode == kCameraOrbit)
        return;
    if (mode == kCameraLookFrom) {
        mode = kCameraOrbit;
        UpdateStamp();
        return;
    }
    const double r = Distance(eye, target);
    const KRMatrix4 n = KRRenderProduct(
        KRRenderProduct(KRRenderRotationZ(-roll), KRRenderRotationX(-pitch)), KRRenderRotationY(-yaw));
    KRVector3Dbl newEye, axis;
    eye.Transform(&newEye, n);
    const KRVector3Dbl back = {0.0, 0.0, -1.0};
    back.Transform(&axis, n);
    eye = newEye;
    target = {newEye.x + r * axis.x, newEye.y + r * axis.y, newEye.z + r * axis.z};
    mode = kCameraOrbit;
    UpdateAngles();
}

// The roll is measured on the up vector as the unrolled view turns it; up is not normalised, so
// only a unit up vector gives the exact angle.
void KRRenderCamera::SetLookAt(const KRVector3Dbl& newEye, const KRVector3Dbl& newTarget, const KRVector3Dbl& up)
{
    mode = kCameraLookFrom;
    eye = newEye;
    target = newTarget;
    UpdateAngles();
    roll = 0.0;
    KRMatrix4 rotation;
    GetViewRotation(&rotation);
    KRVector3Dbl u;
    up.Transform(&u, rotation);
    roll = std::acos(Clamp1(u.y));
    if (u.x < 0.0)
        roll = -roll;
    UpdateStamp();
}

KRMatrix4* KRRenderCamera::GetViewRotation(KRMatrix4* out) const
{
    if (!out)
        return out;
    *out = KRRenderProduct(KRRenderProduct(KRRenderRotationY(yaw), KRRenderRotationX(pitch)), KRRenderRotationZ(roll));
    return out;
}

// Depth runs from 0 at the near plane to 1 at the far plane after the division by w; x and y run
// from -1 to 1. The view offset is added by the callers after the projection.
KRMatrix4* KRRenderCamera::GetProjection(KRMatrix4* out, int32_t width, int32_t height, double xOffset) const
{
    if (!out)
        return out;
    *out = KRRenderIdentity();
    if (width <= 0 || height <= 0)
        return out;
    const double n = nearPlane, f = farPlane;
    const double r = width * n / (height * viewWidth);
    const double left = xOffset - r, right = xOffset + r;
    double* m = out->m;
    m[0] = 2.0 * n / (right - left);
    m[5] = viewHeight;
    m[8] = (left + right) / (right - left);
    m[9] = 0.0;
    m[10] = f / (n - f);
    m[11] = -1.0;
    m[14] = n * f / (n - f);
    m[15] = 0.0;
    return out;
}

KRString KRRenderCamera::Serialize() const
{
    uint8_t image[kImageSize];
    MakeImage(*this, image);
    KRString text;
    text.Resize(kImageSize);
    if (text.GetData() && text.GetLength() == kImageSize)
        std::memcpy(text.GetData(), image, kImageSize);
    return text;
}

void KRRenderCamera::UpdateStamp()
{
    uint8_t image[kImageSize];
    MakeImage(*this, image);
    stamp = ~KRCrc32Update(0xFFFFFFFFu, image, kImageSize);
}

// The record is taken whole or not at all: a camera that cannot project (a mode it does not know,
// a value that is not finite, a near plane not in front of the eye or a far plane not beyond it)
// would spoil every picture drawn from it.
bool KRRenderCamera::Read(KRFile* file)
{
    uint8_t stored[kStoredSize];
    if (!KRRenderReadTaggedForm(file, kTag, stored, kStoredSize))
        return false;
    KRRenderCamera read;
    double values[kDoubleCount];
    std::memcpy(&read.mode, stored + 4, 4);
    std::memcpy(values, stored + 8, sizeof(values));
    std::memcpy(&read.stamp, stored + kImageSize, 4);
    SetDoubles(read, values);
    bool valid = read.mode >= kCameraTurntable && read.mode <= kCameraOrbit;
    for (double v : values)
        valid = valid && std::isfinite(v);
    valid = valid && read.nearPlane > 0.0 && read.farPlane > read.nearPlane;
    if (!valid) {
        file->ok = 0;
        return false;
    }
    *this = read;
    return true;
}

bool KRRenderCamera::Write(KRFile* file) const
{
    if (!file)
        return false;
    uint8_t stored[kStoredSize];
    MakeImage(*this, stored);
    std::memcpy(stored + kImageSize, &stamp, 4);
    return file->Write(stored, 0, kStoredSize);
}
