#pragma once

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

// A light that shines from one direction. The direction points from the surface towards the light
// and is not normalised by the lighting; colours are on the scale 0 to 1.
struct KRRenderDirLight {
    KRVector3Dbl direction;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

// A light at a point, dimmed by distance and a spot factor, with a reflection off a floor plane.
struct KRRenderPointLight {
    KRVector3Dbl position;
    double attenuation = 0.0;
    KRVector3Dbl spot;
    double spotOffset = 0.0;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double floorHeight = 0.0;
    double floorReflection = 0.0;
};

// A row of point lights at whole steps of a parameter along an axis from an origin.
struct KRRenderLineLight {
    KRVector3Dbl axis;
    double parameterScale = 0.0;
    KRVector3Dbl origin;
    double attenuation = 0.0;
    KRVector3Dbl spot;
    double spotOffset = 0.0;
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double floorHeight = 0.0;
    double floorReflection = 0.0;
    double parameterLimit = 0.0;
};

// Light that falls equally everywhere.
struct KRRenderAmbLight {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

static_assert(sizeof(KRRenderDirLight) == 6 * sizeof(double));
static_assert(sizeof(KRRenderPointLight) == 13 * sizeof(double));
static_assert(sizeof(KRRenderLineLight) == 18 * sizeof(double));
static_assert(sizeof(KRRenderAmbLight) == 3 * sizeof(double));

// The lights of a scene, by kind. Copies are deep (each array is copied).
class KRRenderLightSet {
public:
    KRRenderLightSet();

    // One white directional light from above, front and left of the view, and a dim ambient light.
    void SetDefault();
    // Empties all four arrays: nothing lights the scene but the materials' own emission.
    void Clear();

    KRArray<KRRenderDirLight> dirLights;
    KRArray<KRRenderPointLight> pointLights;
    KRArray<KRRenderLineLight> lineLights;
    KRArray<KRRenderAmbLight> ambLights;
};
