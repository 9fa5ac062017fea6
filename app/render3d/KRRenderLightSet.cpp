/*
 * Fills and empties a scene's light arrays; a new set starts with the default lights, not empty.
 */
#include "app/render3d/KRRenderLightSet.h"

KRRenderLightSet::KRRenderLightSet()
{
    SetDefault();
}

void KRRenderLightSet::SetDefault()
{
    Clear();
    KRRenderDirLight light;
    // The squares sum to about 1, so the diffuse peaks near 1.
    light.direction = {-0.4082, 0.8165, 0.4082};
    light.red = light.green = light.blue = 1.0;
    dirLights.Add(light);
    KRRenderAmbLight ambient;
    ambient.red = ambient.green = ambient.blue = 0.25;
    ambLights.Add(ambient);
}

void KRRenderLightSet::Clear()
{
    dirLights.RemoveAll();
    pointLights.RemoveAll();
    lineLights.RemoveAll();
    ambLights.RemoveAll();
}
