#pragma once

#include "app/render3d/KRRenderModelObject.h"
#include "foundation/core/KRPtrArray.h"

struct KRRenderCamera;
class KRRenderLightSet;

// Fills the list with one render model per mesh of a krm model file, posed at the first keys of its
// first animation, with its embedded textures and its materials, and sets the camera and the lights
// from the file's "Camera", light-group and ambient objects. The list is emptied, the camera reset and
// the lights made the default set first. False only when the file cannot be loaded (the list then
// stays empty, camera and lights at their defaults); a file without meshes gives true and an empty
// list. The render models keep the model and its pose alive through their meshes.
bool BuildRenderModel(KRObjectArray<KRRenderModelObject*>& list, KRRenderCamera& camera, KRRenderLightSet& lights,
                      const char* path);
