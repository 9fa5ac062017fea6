#pragma once

#include <cstdint>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderMeshTopology.h"
#include "app/render3d/KRRenderModelObject.h"
#include "app/render3d/LayerObjectEx.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRPtrArray.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"

class CameraSet;
class ModelToolWindow;

// The edit items a model layer acts on: a press picks a grid point and drags a rectangle on that
// grid plane (the release renders the models), or places a marker square on the plane under it.
enum ModelLayerEditMode : int32_t {
    kModelEditNone = -1,
    kModelEditPlane = 1,
    kModelEditMarker = 2,
};

// The extension layer that shows 3D models: a list of render models drawn by the document's renderer
// into a 32-bit picture of the canvas size, which the layer composites like the pixels of a raster
// layer. It keeps a free camera set of its own for documents without a camera layer. Its body holds
// no data: the models and the picture live only while the program runs.
class ModelLayerObject : public LayerObjectEx {
public:
    // A transparent picture of width x height (none when it cannot be had), the own set
    // "ローカルカメラ" with an orbit camera, and an empty model list.
    ModelLayerObject(DocumentWindow* owner, const char* name, int width, int height, ExLayerProcess* process);
    ~ModelLayerObject() override;

    void Clear() override;
    uint32_t GetTypeTag() override;
    KRString GetDisplayName() override;
    // A new model layer of the same owner, name and process with a transparent picture of width x
    // height (the owner's canvas at 0 or less); neither the models nor the picture come along.
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;
    // With whole, rect grows by the picture's rectangle; otherwise rect becomes the bounds of the
    // pixels that are not fully transparent (unset when there are none).
    void GetBounds(VMRect& rect, bool whole, bool inclusive) override;
    void RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over) override;
    void Composite(KRPixel64* dst, int width, int height, const VMRect& clip, uint8_t* mask, int flags,
                   uint8_t maskFlags, const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                   const VMRect& limitRect, bool protect) override;
    // Channel 0 red, 1 green, 3 alpha, any other blue.
    void GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& rect) override;

    // The pointer on the grid planes (ModelLayerEdit.cpp).
    bool OnPointerDown(TabletStatus& status, int source, int item, bool doubleClick) override;
    void OnPointerMove(const TabletStatus& status) override;
    int OnPointerUp(const TabletStatus& status) override;
    void OnEndEdit(const TabletStatus& status) override;
    KRString GetStatusText(const TabletStatus& status) override;
    bool OnToolCommand(int64_t command, int64_t index, const void* block, int blockLength, const void* data,
                       int dataLength, bool fromHistory) override;

    // The current set of the first camera layer of the document, else the layer's own set.
    CameraSet* GetCameraSet();
    // Gives the target this layer's owner.
    bool CopyTo(ModelLayerObject* target);
    // The rendered picture; null when its pixels could not be had (or after Clear).
    KRBitmap* GetPicture() const { return picture; }

    static constexpr uint32_t kTypeTag = 0x3386d84e;

    KRObjectArray<KRRenderModelObject*> models;
    KRRenderCamera camera;    // the models' camera, an output of the model builder
    KRRenderLightSet lights;  // likewise

    // Edit state.
    int32_t mode = kModelEditNone;
    CameraSet* editSet = nullptr; // the set picked on; not owned
    uint8_t snap = 1;
    double step = 0.001;
    int32_t plane = 0;
    KRVector3Dbl planeOrigin;
    KRVector3Dbl axisA;
    KRVector3Dbl axisB;
    KRVector3Dbl startPoint;
    KRVector3Dbl currentPoint;
    KRVector3Dbl markerPoint;
    uint8_t overlayShown = 0;

    // The marker square, built on each marker press.
    KRArray<KRVector3> markerVertices;
    KRArray<int> markerIndices;
    KRArray<KRRenderModelMeshEdge> markerEdges;
    KRArray<KRVector4> projectedVertices;

private:
    // The process's model tool window, or null.
    ModelToolWindow* GetToolWindow() const;
    // Canvas position of the pointer and the pick radius, both in canvas pixels at the owner's zoom.
    KRVector2Dbl CanvasPoint(const TabletStatus& status) const;
    double PickRadius() const;
    bool BeginPlane(const TabletStatus& status, CameraSet* set);
    bool BeginMarker(const TabletStatus& status, CameraSet* set);
    void DragPlane(const TabletStatus& status, bool release);
    void DragMarker(const TabletStatus& status, bool release);
    // Toggles the overlay of the current mode in the owner's frame buffer: drawn twice it is gone.
    void ToggleOverlay();
    void ToggleRectangle(const KRMatrix4& viewProjection);
    void ToggleMarker(const KRMatrix4& viewProjection);
    // One segment in clip coordinates of the edited set's camera, clipped, added to the frame buffer.
    void ToggleSegment(const KRVector4Dbl& from, const KRVector4Dbl& to);
    void EraseOverlay();
    // Renders the visible models into the owner's renderer and copies its colour buffer in.
    void RenderModels();
    void InvalidateOwner();

    KRBitmap* picture = nullptr; // owned; only ever one with pixels
    CameraSet* ownSet = nullptr; // owned (one reference)
};

// A grid of cellsX x cellsZ cells of sizeX x sizeZ on the XZ plane, from x = -sizeX to 0 and z = 0 to
// -sizeZ: vertices row by row along z, two triangles per cell and the welded edges. False when a
// count is below 1 or memory runs out.
bool KRBuildGridMesh(KRArray<KRVector3>& vertices, KRArray<int>& indices, KRArray<KRRenderModelMeshEdge>& edges,
                     int cellsX, int cellsZ, double sizeX, double sizeZ);
