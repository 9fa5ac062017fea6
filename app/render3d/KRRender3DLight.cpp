/*
 * Shades one surface point per call. The material overload of Light copies the material into a
 * surface and hands over to the other overload, which drives KRRenderLighting in a fixed order:
 * Prepare, Directional, the lamps, Finish. Directional zeroes the diffuse and specular sums and
 * yields the mirrored eye direction, so PointLight can add to them only afterwards. Finish turns
 * the sums into the colour and clamps it.
 */
#include <cmath>

#include "app/render3d/KRRender3D.h"
#include "app/render3d/KRRenderModelMaterial.h"
#include "foundation/value/KRVector.h"

// The light on a surface point: ambient, then the directional lights (each one's diffuse part capped
// at 1 per channel), then for LightPoint the point and line lights; the material's colour scales the
// diffuse sum, the specular and ambient parts are added as they are, and the emission last.

namespace {

// A distance below 1e-6 counts as 0.
inline double Distance(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The exact 0 fails the "> 0.0" tests in PointLight, so a point on the lamp is not divided by
    // a tiny length.
    return d < 1e-6 ? 0.0 : d;
}

// Gathered once per shaded point and shared by its PointLight calls; p and n are borrowed and must
// outlive it.
struct Surface {
    const double* p;
    const double* n;
    double r[3]; // the eye direction mirrored about the normal
    double ks;
    double power;
};

// A light at lp with the point light's fields, adding to diffuse d and specular s: the direct term
// when attenuated distance is above 0, and the floor's reflection, which adds no specular.
void PointLight(const Surface& at, const double lp[3], double k, const double spotVector[3], double spotOffset,
                const double colour[3], double floorHeight, double floorReflection, double d[3], double& s)
{
    const double dist = Distance(lp, at.p);
    const double a = dist * k;
    // Also false for zero attenuation, so both divisions below have a nonzero divisor.
    if (a > 0.0) {
        const double l[3] = {(lp[0] - at.p[0]) / dist, (lp[1] - at.p[1]) / dist, (lp[2] - at.p[2]) / dist};
        const double spot = KRRenderClamp01(KRRenderDot(l, spotVector) + spotOffset);
        // Falls with the square of the scaled distance: at k 0.5, distance 2 gives a = 1 and full
        // strength, distance 4 gives a = 2 and a quarter. Nothing caps it here; Finish clamps the
        // total.
        const double f = KRRenderClamp01(KRRenderDot(l, at.n)) * spot * spot / (a * a);
        for (int c = 0; c < 3; c++)
            d[c] += f * colour[c];
        const double rl = KRRenderDot(at.r, l);
        // A negative base with a fractional exponent would give NaN, hence the floor at 0.
        // Distance, spot and light colour do not dim or tint this term.
        s += at.ks * KRRenderPower(rl > 0.0 ? rl : 0.0, at.power);
    }
    // The bounce point lies on the floor plane, halfway between lamp and surface in x and z
    // whatever their heights.
    const double m[3] = {lp[0] + (at.p[0] - lp[0]) / 2.0, floorHeight, lp[2] + (at.p[2] - lp[2]) / 2.0};
    const double a2 = (Distance(m, lp) + Distance(m, at.p)) * k;
    if (a2 > 0.0) {
        // The lamp's ray to the bounce point with its y component flipped, so it leads away from
        // the floor when the lamp is above it. The surface is lit where its normal faces against
        // this direction.
        double t[3] = {(at.p[0] - lp[0]) / 2.0, lp[1] - floorHeight, (at.p[2] - lp[2]) / 2.0};
        KRRenderNormalize(t);
        const double spot2 = KRRenderClamp01(KRRenderDot(spotVector, t) + spotOffset);
        const double g = spot2 * floorReflection * KRRenderClamp01(-KRRenderDot(t, at.n)) / (a2 * a2);
        for (int c = 0; c < 3; c++)
            d[c] += g * colour[c];
    }
}

} // namespace

void KRRenderSurface::Read(KRRenderModelMaterialObject* material)
{
    *this = KRRenderSurface();
    // The reset above has already run, so a reused surface keeps nothing of its previous material.
    if (!material)
        return;
    material->GetColour(colour);
    diffuse = material->GetDiffuse();
    specular = material->GetSpecular();
    power = material->GetSpecularPower();
    ambient = material->GetAmbient();
    emissive = material->GetEmissive();
}

void KRRender3D::Light(KRColorDbl* out, const double position[3], const double normal[3],
                       KRRenderModelMaterialObject* material, bool points) const
{
    KRRenderSurface surface;
    surface.Read(material);
    Light(out, position, normal, surface, points);
}

void KRRender3D::Light(KRColorDbl* out, const double position[3], const double normal[3],
                       const KRRenderSurface& surface, bool points) const
{
    KRRenderLighting lighting;
    const double eye[3] = {eyeX, eyeY, eyeZ};
    lighting.Prepare(lights, eye, surface);
    double mirrored[3], diffuse[3], specular;
    lighting.Directional(position, normal, mirrored, diffuse, specular);
    const Surface at{position, normal, {mirrored[0], mirrored[1], mirrored[2]}, surface.specular, surface.power};
    if (points) {
        for (int i = 0; i < lights.pointLights.GetCount(); i++) {
            const KRRenderPointLight& light = lights.pointLights[i];
            const double lp[3] = {light.position.x, light.position.y, light.position.z};
            const double spot[3] = {light.spot.x, light.spot.y, light.spot.z};
            const double colour[3] = {light.red, light.green, light.blue};
            PointLight(at, lp, light.attenuation, spot, light.spotOffset, colour, light.floorHeight,
                       light.floorReflection, diffuse, specular);
        }
        for (int i = 0; i < lights.lineLights.GetCount(); i++) {
            const KRRenderLineLight& light = lights.lineLights[i];
            const double axis[3] = {light.axis.x, light.axis.y, light.axis.z};
            const double origin[3] = {light.origin.x, light.origin.y, light.origin.z};
            const double rel[3] = {position[0] - origin[0], position[1] - origin[1], position[2] - origin[2]};
            // With axis (2, 0, 0), scale 0.25 and a point 4.5 along x from the origin, t is 9 *
            // 0.25 = 2.25, between the lamps at steps 2 and 3.
            double t = KRRenderDot(rel, axis) * light.parameterScale;
            t = t > 0.0 ? t : 0.0;
            t = light.parameterLimit < t ? light.parameterLimit : t;
            const double t0 = std::floor(t), t1 = t0 + 1.0;
            const double spot[3] = {light.spot.x, light.spot.y, light.spot.z};
            const double colour[3] = {light.red, light.green, light.blue};
            // PointLight adds to what it is given, so each lamp needs its own zeroed sums to be
            // blended rather than added in full.
            double dA[3] = {0.0, 0.0, 0.0}, dB[3] = {0.0, 0.0, 0.0}, sA = 0.0, sB = 0.0;
            const double pa[3] = {origin[0] + axis[0] * t0, origin[1] + axis[1] * t0, origin[2] + axis[2] * t0};
            const double pb[3] = {origin[0] + axis[0] * t1, origin[1] + axis[1] * t1, origin[2] + axis[2] * t1};
            PointLight(at, pa, light.attenuation, spot, light.spotOffset, colour, light.floorHeight,
                       light.floorReflection, dA, sA);
            PointLight(at, pb, light.attenuation, spot, light.spotOffset, colour, light.floorHeight,
                       light.floorReflection, dB, sB);
            double s = 0.0;
            // For a t so large that adding 1 no longer changes it, the difference is 0; s then
            // stays 0 and the division is skipped.
            if (t1 - t0 > 1e-6 && t >= t0) {
                if (t > t1) {
                    s = 1.0;
                } else {
                    const double u = (t - t0) / (t1 - t0);
                    // Smooth blend with zero slope at both ends, so brightness does not kink where
                    // one pair of lamps gives way to the next: u = 0.25 gives 0.1875 - 0.03125 =
                    // 0.15625. At a whole t the second lamp has no weight, even if it lies past
                    // the limit.
                    s = 3.0 * u * u - 2.0 * u * u * u;
                }
            }
            for (int c = 0; c < 3; c++)
                diffuse[c] += dA[c] + (dB[c] - dA[c]) * s;
            specular += sA + (sB - sA) * s;
        }
    }
    double result[4];
    lighting.Finish(result, diffuse, specular);
    *out = {result[0], result[1], result[2], result[3]};
}

KRColorDbl* KRRender3D::LightVertex(KRColorDbl* out, const double position[3], const double normal[3],
                                    KRRenderModelMaterialObject* material)
{
    if (out)
        Light(out, position, normal, material, false);
    return out;
}

// The two integers are ignored; a null out is returned without any lighting work.
KRColorDbl* KRRender3D::LightPoint(int, int, KRColorDbl* out, const double position[3], const double normal[3],
                                   KRRenderModelMaterialObject* material)
{
    if (out)
        Light(out, position, normal, material, true);
    return out;
}
