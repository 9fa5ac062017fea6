#pragma once

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderVanishingData.h"

// An 800 x 600 target: normalised device coordinates map to the canvas about its centre, y up.
inline const double kViewOrigin[2] = {400.0, 300.0};
inline const double kViewScale[2] = {400.0, -300.0};

// A look-from camera at the origin turned by the angles.
inline KRRenderCamera TurnedCamera(double yaw, double pitch, double roll = 0.0)
{
    KRRenderCamera camera;
    camera.mode = kCameraLookFrom;
    camera.Init();
    camera.yaw = yaw;
    camera.pitch = pitch;
    camera.roll = roll;
    camera.ApplyAngles();
    return camera;
}

// What the camera shows of the axes on the 800 x 600 target.
inline KRRenderVanishingData Vanishing(const KRRenderCamera& camera)
{
    KRRenderVanishingData data;
    data.Update(800, 600, kViewOrigin, kViewScale, camera);
    return data;
}
