#pragma once

#include <cstdint>

#include "app/document/ImageAccess.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/value/VMIntSeq.h"

class DocumentWindow;
class HdiImageLoader;
class LayerObject;
class LayerObjectPath;
class PathBrushObject;

// The attributes a source hands out for a layer or sub-layer. A value left at -1 (or out of range)
// keeps the layer's own; each is taken only where the layer's kind has it.
struct ImageLayerAttributes {
    int32_t blend = -1, opacity = -1, visible = -1, mask = -1, protect = -1, locked = -1, group = -1;

    void ApplyTo(LayerObject* layer) const;
};

// The tight rectangle (right and bottom exclusive) of the pixels whose alpha byte is not 0; unset
// when every pixel is transparent.
VMRect OpaqueARGB32Bounds(const uint32_t* pixels, int width, int height);

// The source's path brushes into the document's list, ahead of the layers that use them: through the
// hdi reader's own table, or from the generic records, which need path support. With a map (what each
// source brush became) a brush equal to one the document has is shared instead of added. 0, 3 when
// the source cannot give the brushes it claims (those taken over stay), 2 when the list cannot grow.
int TakePathBrushes(DocumentWindow& document, ImageAccess* source, HdiImageLoader* hdi, int32_t count,
                    KRArray<PathBrushObject*>* map);

// Turns the generic layers of an ImageAccess source (anything but the hdi reader, which hands out
// layer objects of its own) into layer objects of a document: raster layers from their pixels, path
// layers from their sub-layers, control points and fills. Both the loading of a document and the
// insertion of a file's layers read through it; what differs between them is set in the fields.
class ImageLayerReader {
public:
    // pixels: the caller's buffer of sourceWidth x sourceHeight ARGB pixels, cleared before each read.
    ImageLayerReader(DocumentWindow& document, ImageAccess* source, uint32_t* pixels, int32_t sourceWidth,
                     int32_t sourceHeight);

    // The name a layer of the document gets for a source name (a buffer of nameSize bytes that need
    // not be terminated): with a prefix "prefix/name" (the prefix alone for an empty name), else the
    // name itself or a new default name; cut to the length a layer keeps.
    KRString MakeName(const char* sourceName, int32_t nameSize) const;
    // A raster layer of the document's size holding the source layer's (or sub-layer's) pixels that
    // fall on the canvas. 0 with made set; 0 with made null when skipEmpty and nothing falls on the
    // canvas; else a message number.
    int ReadRasterLayer(int32_t layer, const KRString& name, const ImageLayerAttributes& attributes,
                        LayerObject*& made);
    // A path layer of count sub-layers. 0 with made set, else a message number.
    int ReadPathLayer(int32_t layer, int32_t count, const KRString& name, const ImageLayerAttributes& attributes,
                      LayerObject*& made);

    // The result of a source that fails to give pixels, points or a fill, or gives them out of range.
    int sourceError = kImageMessageSourceFailed;
    // A raster layer with no pixel on the canvas is not made.
    bool skipEmpty = false;
    // A negative control-point count is refused (sourceError) instead of read as a raster sub-layer.
    bool refuseNegativeCounts = false;
    KRString prefix;
    // What the brush numbers of points and fills refer to: number n is entry n - 1.
    PathBrushObject* const* brushes = nullptr;
    int32_t brushCount = 0;
    // Set when a path came without its pixels, so that its layer must be drawn again.
    bool pathWithoutPixels = false;

private:
    // Clears the buffer and reads the pixels of a layer (subLayer -1) or sub-layer into it, or takes
    // the canvas a lending source holds; read points at them. bounds gets the rectangle of those that
    // fall on the canvas, unset for none. 0 or sourceError.
    int ReadPixels(int32_t layer, int32_t subLayer, const uint32_t*& read, VMRect& bounds);
    int ReadSubLayer(int32_t layer, int32_t subLayer, LayerObjectPath& pathLayer);

    DocumentWindow& d;
    ImageAccess* source;
    uint32_t* pixels;
    int32_t sourceWidth;
    int32_t sourceHeight;
};
