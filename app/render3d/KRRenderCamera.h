#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"

class KRFile;

// How a camera's angles act.
enum KRRenderCameraMode : int32_t {
    kCameraTurntable = 0, // the angles turn the scene about the origin
    kCameraLookFrom = 1,  // the target follows from the eye and the angles
    kCameraOrbit = 2,     // the eye follows from the target and the angles
};

// The camera of a 3D scene: where it stands and looks, how it projects, and a change stamp by which
// holders notice that it changed. A plain record, copied by value; a zero-filled record is a
// turntable camera and becomes usable through Init. Angles are radians; camera space looks down the
// negative z axis.
struct KRRenderCamera {
    int32_t mode = kCameraTurntable;
    KRVector3Dbl eye;
    KRVector3Dbl target;
    double pitch = 0.0; // elevation of the eye above the target (positive: eye above)
    double yaw = 0.0;   // turn about the vertical axis
    double roll = 0.0;  // turn about the line of sight
    double viewWidth = 0.0;
    double viewHeight = 0.0;
    double viewOffsetX = 0.0; // shift of the projected picture in normalised units
    double viewOffsetY = 0.0;
    double nearPlane = 0.0;
    double farPlane = 0.0;
    uint32_t stamp = 0; // CRC-32 of Serialize()

    // "CAi0": first field of the stamped image and of the stored form.
    static constexpr uint32_t kTag = 0x30694143;
    static constexpr int kImageSize = 128;
    static constexpr int kStoredSize = 132;

    // Eye at the origin looking at (0, 0, -1), no angles, view size 2 x 2, no offset, near 0.1 and
    // far 1000. The mode stays.
    void Init();
    // Pitch and yaw from eye and target (look-from and orbit cameras), then the stamp.
    void UpdateAngles();
    // The target (look-from) or the eye (orbit) from the angles at the present distance, then the
    // stamp.
    void ApplyAngles();
    // A turntable or look-from camera becomes the orbit camera that shows the same picture.
    void ConvertToOrbit();
    // A look-from camera at eye looking at target, rolled so that up points up the picture.
    void SetLookAt(const KRVector3Dbl& newEye, const KRVector3Dbl& newTarget, const KRVector3Dbl& up);

    // Ry(yaw) × Rx(pitch) × Rz(roll).
    KRMatrix4* GetViewRotation(KRMatrix4* out) const;
    // The projection for a target of width × height pixels shifted by xOffset; the identity for an
    // empty target.
    KRMatrix4* GetProjection(KRMatrix4* out, int32_t width, int32_t height, double xOffset) const;

    // The 128-byte image the stamp is computed from.
    KRString Serialize() const;
    // Recomputes the stamp; callers that set fields directly call it afterwards.
    void UpdateStamp();

    // The 132-byte stored form. Read changes nothing and clears the file's ok flag unless the whole
    // form is there with the tag and holds a camera that can project.
    bool Read(KRFile* file);
    bool Write(KRFile* file) const;
};
