#pragma once

// What the overlays of camera and model layers project segments with: the camera's near plane (a
// point with w below it lies behind the camera) and the offset of the projected picture in the view
// volume's units.
// Stand-in: the camera of the 3D renderer (KRRender3D) hands these values over once it is built.
struct CameraProjection {
    double nearW = 0.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};
