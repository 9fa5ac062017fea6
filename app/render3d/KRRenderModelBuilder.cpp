/*
 * Turns a loaded model file into render models, a camera and lights. BuildRenderModel loads the
 * file, poses one shared instance, then makes textures, materials and render models in that order,
 * because each step looks up the previous step's results by index. The slots of the texture and
 * material lists match the record numbers of the file, with null where something could not be
 * made. Once loading has succeeded, running out of memory costs parts of the scene but not the
 * return value. The instance is reference counted and outlives the build through the meshes that
 * hold it.
 */
#include "app/render3d/KRRenderModelBuilder.h"

#include <cstring>
#include <new>

#include "app/render3d/KRLayeredTexture.h"
#include "app/render3d/KRModelInstance.h"
#include "app/render3d/KRModelObject.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderModelKRMMesh.h"
#include "app/render3d/KRRenderModelMaterial.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRImageFileType.h"

namespace {

using TextureList = KRObjectArray<KRRenderModelTextureObject*>;
using MaterialList = KRObjectArray<KRRenderModelMaterialObject*>;

// Light colours of the model file: alpha (intensity) in bits 24 to 31, then red, green and blue. Each
// channel scaled by the intensity, on the scale 0 to 1.
void LightColour(uint32_t colour, double& red, double& green, double& blue)
{
    // The divisor is 255 × 255, one 255 for the channel and one for the intensity: 0x80FF0000
    // gives red 255 × 128 / 65025, about 0.502, and zero green and blue.
    const double alpha = double(colour >> 24);
    red = double((colour >> 16) & 0xFF) * alpha / 65025.0;
    green = double((colour >> 8) & 0xFF) * alpha / 65025.0;
    blue = double(colour & 0xFF) * alpha / 65025.0;
}

// The picture of an embedded file: the platform decodes the common image formats, the layered
// texture reader its own streams; anything else has none.
KRBitmap* DecodeEmbedded(const uint8_t* bytes, int32_t size)
{
    const int type = KRGetImageFileType(bytes, uint32_t(size));
    // The range test relies on the image type constants from BMP to PNG being consecutive and all
    // meant for the platform decoder.
    const bool platform = type >= kImageTypeBmp && type <= kImageTypePng;
    if (!platform && type != kImageTypeKrt)
        return nullptr;
    KRMemoryFile* file = KROpenMemoryFile(const_cast<uint8_t*>(bytes), uint32_t(size));
    if (!file)
        return nullptr;
    // This branch hands the memory file on and does not delete it, while the platform branch below
    // deletes its own once decoding is done.
    if (!platform)
        return KRLoadLayeredTexture(file);
    KRBitmap* bitmap = KRGdiplusLoadBitmap(file);
    delete file;
    return bitmap;
}

// One texture per embedded file, null where the file gives no picture.
void MakeTextures(KRModelObject& model, TextureList& textures)
{
    if (!textures.SetSize(model.GetEmbeddedFileCount()))
        return;
    for (int i = 0; i < model.GetEmbeddedFileCount(); i++) {
        const KRModelEmbeddedFile* file = model.GetEmbeddedFile(i);
        KRBitmap* bitmap = DecodeEmbedded(model.GetFileData(file->offset), file->size);
        if (!bitmap)
            continue;
        auto* texture = new (std::nothrow) KRRenderModelBitmapTextureObject(bitmap);
        if (!texture) {
            // The texture object that would have taken the bitmap does not exist, so the bitmap is
            // still owned here.
            delete bitmap;
            continue;
        }
        // Stored by file number and not appended, so a file without a picture leaves a gap and
        // later texture numbers still match.
        textures.SetAt(i, texture);
    }
}

// One material per record at the record's own index, so a part's material number can be used
// directly as a list index.
void MakeMaterials(KRModelObject& model, const TextureList& textures, MaterialList& materials)
{
    if (!materials.SetSize(model.GetMaterialCount()))
        return;
    for (int i = 0; i < model.GetMaterialCount(); i++) {
        const KRModelMaterial* record = model.GetMaterial(i);
        auto* material =
            new (std::nothrow) KRRenderModelTextureMaterialObject(model.GetRecordName(record->nameOffset, record->nameLength));
        if (!material)
            continue;
        // Red is in the lowest byte here, the reverse of the light colours: 0x80FF4000 gives red
        // 0, green 64 / 255, blue 1 and alpha 128 / 255.
        material->red = double(record->colour & 0xFF) / 255.0;
        material->green = double((record->colour >> 8) & 0xFF) / 255.0;
        material->blue = double((record->colour >> 16) & 0xFF) / 255.0;
        material->alpha = double(record->colour >> 24) / 255.0;
        material->diffuse = record->diffuse;
        material->specular = record->specular;
        material->specularPower = record->specularPower;
        material->ambient = record->ambient;
        material->emissive = record->emissive;
        material->blendFunction = kRenderBlendDefault;
        material->wrapU = material->wrapV = kRenderWrapRepeat;
        material->twoSided = 0;
        material->lit = 1;
        // A negative number, or one past the end of the list, leaves the material untextured. The
        // list may also be empty after a failed SetSize, which this test covers too.
        const bool textured = record->texture >= 0 && record->texture < textures.GetCount();
        material->SetTexture(textured ? textures[record->texture] : nullptr);
        materials.SetAt(i, material);
    }
}

// The render model of mesh m: one shape of one render mesh per part, placed by a fresh transform.
// Null when memory runs out before the model exists; a later failure leaves what was made in it.
KRRenderModelObject* MakeRenderModel(KRModelObject& model, KRModelInstance* instance, int m,
                                     const MaterialList& materials)
{
    const KRModelMesh* mesh = model.GetMesh(m);
    const KRString meshName = model.GetRecordName(mesh->nameOffset, mesh->nameLength);
    auto* renderModel = new (std::nothrow) KRRenderModelObject(meshName);
    if (!renderModel)
        return nullptr;
    // Visibility is copied once, so the instance must have been updated before this runs.
    renderModel->visible = instance->visibility.Get(m) ? 1 : 0;
    auto* shape = new (std::nothrow) KRRenderModelShapeObject(meshName);
    if (!shape)
        return renderModel;
    // Holds the shape while its meshes are added and the shape data is constructed. The Release
    // that follows drops this reference, whether or not the data could be made.
    shape->AddRef();
    for (int j = 0; j < mesh->partCount; j++) {
        auto* renderMesh = new (std::nothrow)
            KRRenderModelKRMMeshObject(instance, m, j, KRFormatString("%s Mesh%d", model.GetText(mesh->nameOffset), j));
        // A mesh that was made but not stored is still owned here. The parts added before it stay
        // in the shape.
        if (!renderMesh || !shape->meshes.SetAtGrow(-1, renderMesh)) {
            delete renderMesh;
            break;
        }
        const int material = model.GetPart(m, j)->material;
        if (material >= 0 && material < materials.GetCount())
            renderMesh->AddMaterial(materials[material]);
    }
    auto* data = new (std::nothrow) KRRenderModelShapeData(shape, shape->GetName());
    shape->Release();
    if (!data)
        return renderModel;
    data->AddRef();
    // If building fails, the data is not attached and the render model is returned without it; the
    // Release below gives up the local reference either way.
    if (data->Build())
        renderModel->AddShapeData(data);
    data->Release();
    return renderModel;
}

// The first object named "Camera" (any letter case) of the camera type with an element.
void TakeCamera(KRModelObject& model, KRRenderCamera& camera)
{
    // The search resumes at o + 1, so an object with the right name but the wrong type or no
    // element is passed over.
    for (int o = model.FindObject("Camera", 0); o >= 0; o = model.FindObject("Camera", o + 1)) {
        const KRModelSceneObject* object = model.GetSceneObject(o);
        if (object->type != kModelObjectCamera || object->elementCount < 1)
            continue;
        KRModelCameraElement element;
        std::memcpy(&element, model.GetDescriptionData(object->dataOffset), sizeof(element));
        const KRVector3Dbl eye{element.position[0], element.position[1], element.position[2]};
        // The file gives a direction and a distance, while the camera wants a point to look at:
        // eye (0, 0, 10), direction (0, 0, -1) and distance 10 give the target (0, 0, 0).
        const KRVector3Dbl target{eye.x + double(element.distance) * element.direction[0],
                                  eye.y + double(element.distance) * element.direction[1],
                                  eye.z + double(element.distance) * element.direction[2]};
        const KRVector3Dbl up{element.up[0], element.up[1], element.up[2]};
        camera.SetLookAt(eye, target, up);
        return;
    }
}

// The first object of a type with at least one element, or null.
const KRModelSceneObject* FirstObjectOfType(KRModelObject& model, int type)
{
    for (int o = model.FindObjectByType(type, 0); o >= 0; o = model.FindObjectByType(type, o + 1)) {
        const KRModelSceneObject* object = model.GetSceneObject(o);
        if (object->elementCount >= 1)
            return object;
    }
    return nullptr;
}

// A light group replaces every light of the set; an ambient colour then replaces the ambient light.
void TakeLights(KRModelObject& model, KRRenderLightSet& lights)
{
    if (const KRModelSceneObject* group = FirstObjectOfType(model, kModelObjectDirLights)) {
        KRModelDirLightsElement element;
        std::memcpy(&element, model.GetDescriptionData(group->dataOffset), sizeof(element));
        // The old lights go before the count is looked at, so a group with a count of 0 leaves no
        // directional light.
        lights.Clear();
        // Keeps the loop to the four lights read from an element: a stored count of 9 uses 4, and
        // -1 uses none.
        const int count = element.count < 0 ? 0 : (element.count > 4 ? 4 : element.count);
        for (int i = 0; i < count; i++) {
            KRRenderDirLight light;
            // The light set takes the opposite of the stored direction, so a stored (0, 0, -1)
            // becomes (0, 0, 1).
            light.direction = {-double(element.direction[i][0]), -double(element.direction[i][1]),
                               -double(element.direction[i][2])};
            LightColour(element.colour[i], light.red, light.green, light.blue);
            lights.dirLights.Add(light);
        }
    }
    if (const KRModelSceneObject* ambient = FirstObjectOfType(model, kModelObjectAmbient)) {
        uint32_t colour;
        std::memcpy(&colour, model.GetDescriptionData(ambient->dataOffset), sizeof(colour));
        KRRenderAmbLight light;
        LightColour(colour, light.red, light.green, light.blue);
        // Just the ambient list is emptied, so the directional lights, whether default or from the
        // group above, remain.
        lights.ambLights.RemoveAll();
        lights.ambLights.Add(light);
    }
}

} // namespace

bool BuildRenderModel(KRObjectArray<KRRenderModelObject*>& list, KRRenderCamera& camera, KRRenderLightSet& lights,
                      const char* path)
{
    list.RemoveAll();
    camera.Init();
    lights.SetDefault();

    auto* model = new (std::nothrow) KRModelObject("");
    if (!model)
        return false;
    if (!model->Load(path, nullptr)) {
        delete model;
        return false;
    }
    if (model->GetMeshCount() == 0) {
        delete model;
        return true;
    }

    // The instance holds the model from here on; the meshes hold the instance.
    model->ResolveBoneIndices();
    auto* instance = new (std::nothrow) KRModelInstance(model, path);
    // Nothing else owns the model yet, so it is deleted here. The file did load, so the result is
    // true with an empty list.
    if (!instance) {
        delete model;
        return true;
    }
    // The builder's own reference, which keeps the instance and its model usable even if no mesh
    // takes one. It is given back at the end.
    instance->AddRef();
    // The pose is settled before any render model is made, since MakeRenderModel reads the
    // visibility from the instance.
    instance->SetAnimation(0, -1.0f);
    instance->Advance(0.0f);
    instance->Update();

    {
        // The inner scope ends both lists as soon as the render models have been made, as nothing
        // after it looks up a texture or material by number.
        TextureList textures;
        MaterialList materials;
        MakeTextures(*model, textures);
        MakeMaterials(*model, textures, materials);
        for (int m = 0; m < model->GetMeshCount(); m++) {
            KRRenderModelObject* renderModel = MakeRenderModel(*model, instance, m, materials);
            // Stops at the first model that cannot be made or stored; those already in the list
            // are kept, and the camera and lights are still taken.
            if (!renderModel || !list.SetAtGrow(-1, renderModel)) {
                delete renderModel;
                break;
            }
        }
    }

    TakeCamera(*model, camera);
    TakeLights(*model, lights);
    // The embedded bytes were needed by MakeTextures, so they can go once the textures exist.
    model->FreeEmbeddedFiles();
    instance->Release();
    return true;
}
