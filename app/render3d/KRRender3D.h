#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderLighting.h"
#include "foundation/imaging/KRColorDbl.h"
#include "foundation/value/KRCellWalker.h"

class KRRenderModelMaterialObject;
class KRRenderModelObject;
struct KRRenderHomoPolygon;
struct KRRenderModelFaceOrder;
struct KRRenderTransform;

// Texture layers a polygon carries; a mesh with more materials draws its first eight.
constexpr int kRenderMaxLayers = 8;
// A triangle cut by the six planes of the view volume has at most this many vertices.
constexpr int kRenderMaxPolygon = 9;
// Workers a draw uses at most.
constexpr int kRenderMaxThreads = 64;
// Fan triangles of the largest polygon.
constexpr int kRenderMaxFan = kRenderMaxPolygon - 2;

// One clipped polygon in pixels, every attribute already multiplied by q = 1 / w.
struct KRRenderPolygon {
    double screen[kRenderMaxPolygon][4]; // X, Y in pixels, z' (0 near to 1 far), q
    double position[kRenderMaxPolygon][3];
    double normal[kRenderMaxPolygon][3];
    KRColorDbl colour[kRenderMaxPolygon];
    double texCoord[kRenderMaxPolygon][kRenderMaxLayers][2];
};

// An attribute over a fan triangle: its value at the base (middle) vertex and its changes toward the
// top and the bottom vertex.
struct KRRenderPlane {
    double base = 0.0;
    double top = 0.0;
    double bottom = 0.0;

    double At(double q, double p) const { return base + q * top + p * bottom; }
};

// One fan triangle prepared for the span fill.
struct KRRenderTriangle {
    double m00, m01, m10, m11; // inverse edge matrix: (dx, dy) to (Q, P)
    KRRenderPlane depth;
    KRRenderPlane q;
    double baseX, baseY, baseZ, baseQ;
    KRRenderPlane position[3];
    KRRenderPlane normal[3];
    KRRenderPlane colour[4];
    KRRenderPlane texCoord[kRenderMaxLayers][2];
    KRColorDbl flatColour;
    KRColorDbl flatLight[kRenderMaxLayers];
    int32_t left, top, right, bottom; // inclusive, inside the target
    KRCellWalker walks[3];            // top to bottom, top to middle, middle to bottom

    void Clear();
};

// The software renderer: draws render models into a caller's colour buffer (0xAARRGGBB) and depth
// buffer (a smaller value is nearer), both width × height, row after row from the top.
class KRRenderWorkers;

class KRRender3D {
public:
    KRRender3D();
    virtual ~KRRender3D();
    KRRender3D(const KRRender3D&) = delete;
    KRRender3D& operator=(const KRRender3D&) = delete;

    virtual bool HasTarget();
    // A null buffer or a size of 0 or less gives no target (nothing is drawn or cleared).
    virtual void SetTarget(int32_t width, int32_t height, uint32_t* colour, int32_t* depth);
    // Null resets the camera (its mode stays).
    virtual void SetCamera(const KRRenderCamera* newCamera);
    // Null empties the lights: only the materials' emission lights a surface.
    virtual void SetLights(const KRRenderLightSet* newLights);
    // Every colour pixel the colour, every depth the farthest.
    virtual void Clear(uint32_t colour);
    // Draws the model in a mode 0 to 5 (any other computes the face order and draws nothing). True
    // when done; false when cancelled or a filler failed.
    virtual bool Render(KRRenderModelObject* model, const KRRenderTransform* transform, int32_t mode);

    virtual bool FillPolygonMode5(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials);
    virtual int SetupEdgesMode5(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials);
    virtual bool FillSpansMode5(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset);
    virtual bool FillPolygonMode4(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials);
    virtual int SetupEdgesMode4(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials);
    virtual bool FillSpansMode4(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset);
    virtual bool FillPolygonMode2(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials, bool unlit);
    virtual int SetupEdgesMode2(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials, bool unlit);
    virtual bool FillSpansMode2(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset);
    virtual bool FillPolygonMode1(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials);
    virtual int SetupEdgesMode1(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials);
    virtual bool FillSpansMode1(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset);
    // Directional and ambient light at a point: four channels 0 to 1.
    virtual KRColorDbl* LightVertex(KRColorDbl* out, const double position[3], const double normal[3],
                                    KRRenderModelMaterialObject* material);
    virtual bool FillPolygonMode0(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials);
    virtual bool FillSpansMode0(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset);
    // All four kinds of light at a point; the pixel's column and row do not enter the result.
    virtual KRColorDbl* LightPoint(int column, int row, KRColorDbl* out, const double position[3],
                                   const double normal[3], KRRenderModelMaterialObject* material);

    // The factors of a blend-function code: R, G, B from the colour column (A untouched).
    static void BlendFactor(KRColorDbl* factor, const KRColorDbl& source, const KRColorDbl& destination, int code);
    // The alpha column of the same table.
    static double BlendAlphaFactor(const KRColorDbl& source, const KRColorDbl& destination, int code);
    static void BlendEquation(KRColorDbl* out, const KRColorDbl& source, const KRColorDbl& destination,
                              int colourEquation, int alphaEquation);
    // Factor blending of source into destination by a blend function with bit 31 set, clamped.
    static void BlendFactors(KRColorDbl* destination, const KRColorDbl& source, uint32_t function);

    // Workers for the fill: 0 (the default) one per core. The pictures are the same for any count.
    void SetThreadCount(int count) { threadCount = count < 0 ? 0 : count; }

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    const KRRenderCamera& GetCamera() const { return camera; }
    const KRRenderLightSet& GetLights() const { return lights; }
    // Where the last Render put the eye, in world space.
    void GetEye(double eye[3]) const
    {
        eye[0] = eyeX, eye[1] = eyeY, eye[2] = eyeZ;
    }

    // Set by a holder to stop a long draw; Render then returns false with the target partly drawn.
    volatile uint8_t cancel = 0;

    // The light of LightVertex (points false) or LightPoint (points true), as the span fills reach it.
    void Light(KRColorDbl* out, const double position[3], const double normal[3],
               KRRenderModelMaterialObject* material, bool points) const;
    // The same with the material's values read beforehand.
    void Light(KRColorDbl* out, const double position[3], const double normal[3], const KRRenderSurface& surface,
               bool points) const;

private:
    int SetupEdges(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                   KRRenderModelMaterialObject* const* materials, int setup, bool unlit);
    bool FillSpans(int mode, int count, const KRRenderTriangle* records, int layers,
                   KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset, int columnStep,
                   int columnOffset, int bandTop, int bandBottom);
    // Setup and span fill of one polygon within rows bandTop to bandBottom.
    bool FillBand(int mode, int n, const KRRenderPolygon& polygon, int layers,
                  KRRenderModelMaterialObject* const* materials, int bandTop, int bandBottom);
    int WorkerCount() const;
    KRRenderWorkers& Workers();
    int RangeCount(int vertexCount) const;
    bool DrawBands(KRRenderModelObject* model, int mode);
    bool SecondPass(KRRenderModelObject* model, int mode, int bandTop, int bandBottom, bool banded);
    bool MayReachRows(const KRRenderHomoPolygon& record, int bandTop, int bandBottom) const;
    bool DrawPolygon(int mode, int n, const KRRenderPolygon& polygon, int layers,
                     KRRenderModelMaterialObject* const* materials);

    int32_t width = 0;
    int32_t height = 0;
    uint32_t* colourBuffer = nullptr;
    int32_t* depthBuffer = nullptr;
    KRRenderCamera camera;
    KRRenderLightSet lights;
    double centreX = 0.0;
    double centreY = 0.0;
    double scaleX = 0.0;
    double scaleY = 0.0;
    double eyeX = 0.0;
    double eyeY = 0.0;
    double eyeZ = 0.0;
    int threadCount = 0;
    // The threads of the first pass's ranges and the second pass's bands, made on first need.
    std::unique_ptr<KRRenderWorkers> pool;
    // Each triangle's facing in the first pass, kept for the next draw.
    std::vector<uint8_t> facing;
    // The draw under way (a number unique among all renderers' draws), and whether its second pass
    // runs, when the fills may keep what they read of the materials from one polygon to the next.
    uint64_t drawSerial = 0;
    bool drawing = false;
};

// Orders face-order elements [first, last] by ascending depth key exactly as a selection sort that
// swaps the first smallest of the rest into each place would, in O(n log n). False when memory for
// the tree runs out (the range is then sorted by the selection sort itself).
bool KRSortFaceOrder(KRRenderModelFaceOrder* elements, int first, int last);
