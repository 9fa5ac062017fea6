#pragma once

#include <cmath>

#include "app/render3d/KRRenderLightSet.h"

class KRRenderModelMaterialObject;

// What the lighting of one material reads, gathered once: the eye, the directional lights, the
// ambient sum and the material's values. The span fills keep one per lit layer for a whole call;
// LightVertex and LightPoint make one per point. Both evaluate the same operations in the same order.

// A vector made unit length in place; zero below a length of 1e-6.
inline void KRRenderNormalize(double v[3])
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length < 1e-6) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// What the lighting reads of a material: its colour (0 to 1) and its five coefficients.
struct KRRenderSurface {
    double colour[4] = {1.0, 1.0, 1.0, 1.0};
    double diffuse = 0.6;
    double specular = 0.5;
    double power = 5.0;
    double ambient = 0.3;
    double emissive = 0.1;

    // The material's values; the defaults for null.
    void Read(KRRenderModelMaterialObject* material);
};

inline double KRRenderClamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// x^n; 0 to a positive power is 0 without asking pow.
inline double KRRenderPower(double x, double n)
{
    return x == 0.0 && n > 0.0 ? 0.0 : std::pow(x, n);
}

// x^n for a positive finite x and a whole n of 1 to 64 by repeated squaring, the way the runtime's
// pow takes a whole exponent (a test holds the two equal); no library call in the span fills.
inline double KRRenderIntegerPower(double x, int n)
{
    double result = (n & 1) ? x : 1.0;
    for (unsigned u = unsigned(n) >> 1; u != 0; u >>= 1) {
        x *= x;
        if (u & 1)
            result *= x;
    }
    return result;
}

// The whole exponent that KRRenderIntegerPower takes for n, or 0 when n is not one.
inline int KRRenderWholePower(double n)
{
    return n >= 1.0 && n <= 64.0 && n == double(int(n)) ? int(n) : 0;
}

inline double KRRenderDot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct KRRenderLighting {
    double eye[3] = {0.0, 0.0, 0.0};
    const KRRenderDirLight* directional = nullptr;
    int directionalCount = 0;
    double ambient[3] = {0.0, 0.0, 0.0}; // the ambient lights times the material's ambient factor
    KRRenderSurface surface;
    int wholePower = 0;

    void Prepare(const KRRenderLightSet& lights, const double eyePosition[3], const KRRenderSurface& material)
    {
        surface = material;
        wholePower = KRRenderWholePower(surface.power);
        eye[0] = eyePosition[0], eye[1] = eyePosition[1], eye[2] = eyePosition[2];
        directional = lights.dirLights.GetData();
        directionalCount = lights.dirLights.GetCount();
        ambient[0] = ambient[1] = ambient[2] = 0.0;
        for (int i = 0; i < lights.ambLights.GetCount(); i++) {
            const KRRenderAmbLight& light = lights.ambLights[i];
            ambient[0] += surface.ambient * light.red;
            ambient[1] += surface.ambient * light.green;
            ambient[2] += surface.ambient * light.blue;
        }
    }

    // The specular power of a value of 0 or more.
    double Power(double x) const
    {
        if (wholePower > 0 && x > 0.0 && x <= 1.0e300)
            return KRRenderIntegerPower(x, wholePower);
        return KRRenderPower(x, surface.power);
    }

    // The eye direction mirrored about the normal, and the directional lights' diffuse and specular
    // sums (each light's diffuse part capped at 1 per channel).
    void Directional(const double position[3], const double normal[3], double mirrored[3], double diffuse[3],
                     double& specular) const
    {
        double view[3] = {eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]};
        KRRenderNormalize(view);
        const double nv = KRRenderDot(normal, view);
        mirrored[0] = 2.0 * nv * normal[0] - view[0];
        mirrored[1] = 2.0 * nv * normal[1] - view[1];
        mirrored[2] = 2.0 * nv * normal[2] - view[2];
        diffuse[0] = diffuse[1] = diffuse[2] = 0.0;
        specular = 0.0;
        for (int i = 0; i < directionalCount; i++) {
            const KRRenderDirLight& light = directional[i];
            const double direction[3] = {light.direction.x, light.direction.y, light.direction.z};
            const double d = KRRenderDot(direction, normal);
            diffuse[0] += KRRenderClamp01(d * light.red);
            diffuse[1] += KRRenderClamp01(d * light.green);
            diffuse[2] += KRRenderClamp01(d * light.blue);
            const double rd = KRRenderDot(mirrored, direction);
            specular += surface.specular * Power(rd > 0.0 ? rd : 0.0);
        }
    }

    // The material's colour scales the diffuse sum; ambient, specular and emission are added.
    void Finish(double out[4], const double diffuse[3], double specular) const
    {
        const double* cm = surface.colour;
        const double kd = surface.diffuse, ke = surface.emissive;
        out[0] = KRRenderClamp01(diffuse[0] * kd * cm[0] + ambient[0] + specular + ke * cm[0]);
        out[1] = KRRenderClamp01(diffuse[1] * kd * cm[1] + ambient[1] + specular + ke * cm[1]);
        out[2] = KRRenderClamp01(diffuse[2] * kd * cm[2] + ambient[2] + specular + ke * cm[2]);
        out[3] = KRRenderClamp01(cm[3]);
    }

    // The directional and ambient light at a point (LightVertex).
    void Vertex(double out[4], const double position[3], const double normal[3]) const
    {
        double mirrored[3], diffuse[3], specular;
        Directional(position, normal, mirrored, diffuse, specular);
        Finish(out, diffuse, specular);
    }
};
