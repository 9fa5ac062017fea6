#pragma once

#include <cstdint>

#include "app/document/LayerObjectDraw.h"
#include "foundation/core/KRArray.h"

class PathBrushObject;
class PathObject;
class PathSelectStatus;

// The path layer: an ordered list of sub-layers (paths, raster layers and text layers), one current
// sub-layer for the tools and running counts of the control points of its paths. Its own tiles hold
// the composite of the sub-layers, so to the compositor it is a raster layer. Each entry of the list
// holds one reference to its sub-layer; an entry may be empty. Wherever a sub-layer index is taken,
// a negative one stands for the current sub-layer (GetPathAt excepted).
class LayerObjectPath : public LayerObjectDraw {
public:
    explicit LayerObjectPath(DocumentWindow* owner);
    LayerObjectPath(DocumentWindow* owner, const char* name, int width, int height);
    ~LayerObjectPath() override;

    void Clear() override;
    uint32_t GetTypeTag() override;
    int GetKind() override;
    KRString GetDisplayName() override;
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    bool IsPathLayer(bool evenIfRasterised) override;
    bool HasSubLayers(bool evenIfRasterised) override;
    void SetRasterised(bool on) override { rasterised = on ? 1 : 0; }
    int GetSubLayerCount() override;
    LayerObject* GetSubLayer(int index) override;
    void SetSubLayer(int index, LayerObject* layer) override;
    int InsertSubLayer(int index, LayerObject* layer) override;
    bool RemoveSubLayer(int index) override;
    int GetCurrentSubLayer() override;
    void SetCurrentSubLayer(int index) override;
    // The self-contained body, with its own path-brush table.
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;
    int ReadSubLayers(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteSubLayers(KRFile* stream, const KRArray<int>* indexes) override;
    bool CanSetBlendMode() override;
    bool CanSetOpacity() override;
    bool CanMaskWithBelow() override;
    bool IsPixelEditable() override;
    void SetSize(int width, int height, bool render) override;
    void Move(int dx, int dy) override;
    bool CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width,
                int height) override;

    virtual bool IsCurrentSubLayerPath(int index);
    // Releases every sub-layer; the counts and the current index stay as they are.
    virtual void ReleaseSubLayers();
    virtual void AssignSubLayers(LayerObjectPath* other);
    // The unrasterised path at index (a negative index gives null), visible unless all is set.
    virtual PathObject* GetPathAt(int index, bool all);
    // The first path hit at (px, py); scale is canvas pixels per screen pixel. The exclusions apply to
    // the excluded sub-layer only; with both -1 that sub-layer is not tested.
    virtual bool HitTestPaths(float px, float py, double scale, PathSelectStatus* status, bool closedOnly,
                              bool allowPathHit, bool testPoints, bool skipSelected, int excludedSubLayer,
                              int excludedPoint, int excludedSegment, int start, bool wrap);
    virtual void DeselectAllPoints();
    virtual void RecountPoints();
    // The selected count of the path at index after adding its counts; 0 without a path.
    virtual int32_t AddPointCounts(int index, bool recount);
    virtual void SubtractPointCounts(int index);
    // Sets the rasterised flag of the sub-layer at index and counts the totals again: they hold the
    // points of the live paths only. Nothing without a sub-layer there.
    void SetPathRasterised(int index, bool on);

    // The body as hdi stores it: no brush table of its own, brush indexes into table.
    bool ReadBodyWithBrushes(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion,
                             PathBrushObject* const* table, int count);
    // A new sub-layer from its framed record, or null.
    LayerObject* ReadSubLayer(DocumentWindow* document, KRFile* stream, int documentVersion,
                              PathBrushObject* const* table, int count);
    bool WriteSubLayer(KRFile* stream, int index);
    // The body as hdi stores it, which LayerObjectDraw::WriteToSaver hands to the saver.
    bool WriteBodyWithoutBrushes(KRFile* stream);

    uint8_t rasterised = 0;
    int32_t pointCount = 0;    // control points of the unrasterised paths
    int32_t selectedCount = 0; // selected control points of those paths
    int32_t currentSubLayer = -1;
    KRArray<LayerObject*> subLayers; // one reference each; entries may be null

private:
    // Replaces a negative index by the current one.
    int Resolve(int index) const { return index < 0 ? currentSubLayer : index; }
    // The current index clamped to the list, so that a stored index never points past it.
    void ClampCurrent();
    // The body shared by both stored forms; the table is read (and written) only when asked.
    bool ReadOwnBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion, bool withTable,
                     PathBrushObject* const* table, int count);
    bool WriteOwnBody(KRFile* stream, bool withTable);
    // n sub-layer records (or bare path bodies before version 8), each put in by place (see the
    // definition).
    bool ReadSubLayerEntries(DocumentWindow* document, KRFile* stream, int documentVersion, char pathVersion,
                             PathBrushObject* const* table, int count, int32_t n, bool insert);
};

// A path layer that comes (back) into the stack shares its sub-layers with the layers the history
// keeps, and a selection made on those since may have changed their selected points: its totals are
// counted again. Other layers are left alone.
inline void RecountPathLayerPoints(LayerObject* layer)
{
    if (layer && layer->IsPathLayer(true))
        static_cast<LayerObjectPath*>(layer)->RecountPoints();
}
