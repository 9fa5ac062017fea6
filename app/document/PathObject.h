#pragma once

#include <cstdint>

#include "app/document/LayerObjectDraw.h"
#include "app/document/PathCP.h"
#include "foundation/core/KRArray.h"

class PathBrushObject;
class PathSelectStatus;

// Fill modes of a path.
enum PathFillMode : int32_t {
    kPathFillNone = 0,
    kPathFillColour = 1,
    kPathFillBrush = 2,
    kPathFillGradation = 3,
};

// The gradation type that blends by distance from the outline.
constexpr int32_t kPathGradationOutline = 4;

// One vector path, a sub-layer of a path layer. Its tiles hold the path as last rendered, so it
// composites like a raster layer while its control points stay editable. Holds a reference to its
// fill brush.
class PathObject : public LayerObjectDraw {
public:
    explicit PathObject(DocumentWindow* owner);
    PathObject(DocumentWindow* owner, const char* name, int width, int height);
    ~PathObject() override;

    void Clear() override;
    uint32_t GetTypeTag() override;
    int GetKind() override;
    KRString GetDisplayName() override;
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    bool IsPath(bool evenIfRasterised) override;
    bool IsUnrasterisedPath() override;
    void SetRasterised(bool rasterised) override;
    // Reads with the owner document's path-brush table.
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;
    void Move(int dx, int dy) override;
    bool CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width,
                int height) override;

    virtual bool IsClosed();
    virtual bool IsEndPoint(int index);
    // scale: canvas pixels per screen pixel. status may be null.
    virtual bool HitTest(float px, float py, double scale, PathSelectStatus* status, bool closedOnly,
                         bool allowPathHit, bool testPoints, bool skipSelected, int excludedPoint,
                         int excludedSegment);
    virtual double GetNearestPoint(float px, float py, float& nearestX, float& nearestY, PathSelectStatus* status);
    // The crossings of the line a x + b y + c = 0 with the flattened path.
    virtual bool IntersectLine(double a, double b, double c, KRArray<KRVector2Dbl>& points);
    virtual bool HasFill();
    virtual PathBrushObject* GetBrush();
    virtual void SetBrush(PathBrushObject* brush);
    virtual void UpdateBounds(VMRect& rect);
    // scale: display zoom as a factor; 0 for no display. False when the geometry of a segment could
    // not be stored (out of memory); that segment is left empty.
    virtual bool Rebuild(double scale, bool force);
    virtual void ResetPoints();
    virtual int SelectAllPoints(bool select);
    virtual void RecountSelected();

    bool ReadBodyWithBrushes(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion,
                             PathBrushObject* const* table, int count);
    bool CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width,
                int height, bool withPoints);

    uint8_t rasterised = 0;
    KRArray<PathCPData> points;
    double length = 0.0;
    int32_t selectedCount = 0;
    int32_t fillMode = kPathFillNone;
    int32_t fillArea = 2;
    int32_t fillSeed = 0;
    uint32_t fillColor = 0;
    int32_t gradationType = 0;
    KRVector2 gradationStart; // canvas pixels
    KRVector2 gradationEnd;
    float contourOffset = 0.0f; // the contour gradation's distance offset and scale (thirds of a pixel)
    float contourScale = 0.0f;
    int32_t gradationAlpha = 100; // percent
    uint32_t gradationColor2 = 0;
    int32_t gradationAlpha2 = 100;
    uint8_t gradationReverse = 0;
    double lastScale = 0.0;
    PathBrushObject* fillBrush = nullptr; // referenced

private:
    // Distance from p to segment i and the parameter there; false when the segment cannot be measured.
    bool MeasureSegment(int i, float px, float py, double& distance, double& t, float* nearX, float* nearY);
    bool RebuildSegment(int i, int j, bool polyline, bool screen, double scale);
};

// One step of a flattened segment in single precision, as a segment's length sums them: steps
// shorter than 1e-4 count 0.
float PathEdgeLength(const KRVector2& a, const KRVector2& b);

// Highest fill area and gradation type codes.
constexpr int32_t kPathFillAreaMax = 5;
constexpr int32_t kPathGradationMax = 4;

// The document's path-brush list as a table: count entries, or none without a document.
void GetDocumentPathBrushes(DocumentWindow* document, PathBrushObject* const*& table, int& count);
