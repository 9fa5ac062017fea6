#pragma once

#include <cstdint>

#include "app/document/ImageAccess.h"
#include "foundation/core/KRArray.h"

class DocumentWindow;
class FileImageLoader;
class FileImageSaver;
class LayerObject;

// One layer or sub-layer as it crosses ImageAccess: its attributes and its pixels as a canvas-sized
// ARGB buffer from the pixel heap (null for a layer without pixels). A layer with sub-layers keeps
// them in list order; path sub-layers also keep their control points and fill.
struct TransferLayer {
    TransferLayer() = default;
    ~TransferLayer();
    TransferLayer(const TransferLayer&) = delete;
    TransferLayer& operator=(const TransferLayer&) = delete;

    char name[kImageLayerNameMax + 1] = {}; // code page 932, terminated
    int32_t blendMode = 0;
    int32_t opacity = 100;
    int32_t visible = 1;
    int32_t maskWithBelow = 0;
    int32_t protectOpacity = 0;
    int32_t editDisabled = 0;
    int32_t group = 0;
    uint32_t* pixels = nullptr;          // owned
    // The whole layer as the hdi road carries it (one reference held), null for other sources. Its
    // rendered pixels are in pixels too, so that any other target can take the layer.
    LayerObject* object = nullptr;
    bool hasSubLayers = false;           // a layer with a sub-layer list (which may be empty)
    KRArray<TransferLayer*> subLayers;   // owned
    KRArray<PluginPathCpRecord> points;  // a path sub-layer's control points
    PluginPathFillRecord fill = {};
};

// The plain picture that the image roads fill and empty in the fixed order of a document: canvas,
// grid, path brushes and layers (index 0 the top), for the tests and the benchmark of the formats; the
// document applies the same order and rules. A flat image and the thumbnail are taken from the
// document the picture composes to, so they are the pixels the program shows.
class TransferImage {
public:
    TransferImage() = default;
    ~TransferImage();
    TransferImage(const TransferImage&) = delete;
    TransferImage& operator=(const TransferImage&) = delete;

    // Releases every layer and path brush; the grid stays.
    void Clear();
    // A new layer appended at the bottom, or null when the list cannot grow.
    TransferLayer* AddLayer();

    int32_t width = 0;
    int32_t height = 0;
    uint32_t canvasColour = 0;
    ImageGridBlock grid; // the document's grid, kept when a loaded block is not accepted
    KRArray<PluginPathBrushRecord> pathBrushes;
    KRArray<TransferLayer*> layers; // owned
    int32_t saverIndex = -1;        // from the source after a load, the target after a save
    // The document that owns the path brushes and layer objects of the hdi road (not owned); hdi
    // sources and targets are refused without one.
    DocumentWindow* document = nullptr;
};

// Builds the picture from an opened source: 0, or a message of the table (3 read failure, 9 too
// large, 15 pixels or paths refused by the source, 2 no pixel memory). A failed load leaves it empty.
int LoadTransferImage(TransferImage& image, ImageAccess* source);
// Hands the picture to a begun target with the given mode (above 0 one flattened image, 0 layers alone,
// below 0 with sub-layers); true when every step succeeded. The flattened image keeps its alpha with
// keepAlpha, else it lies over the canvas colour. Only a save of the layers makes the target the
// picture's saver.
bool SaveTransferImage(TransferImage& image, ImageAccess* target, int32_t mode, int32_t keepAlpha = 0);

// The main window's load of a file: Open, the load, Close. 0 done, -1 cancelled (no message), or a
// message: a Close that finds the data damaged fails the load too.
int LoadTransferImageFile(TransferImage& image, FileImageLoader* loader, const char* path);
// The main window's save of a file: Begin, the save, Finish with commit only when every step worked.
// 0 done, -1 cancelled (no message), or message 4.
int SaveTransferImageFile(TransferImage& image, FileImageSaver* saver, const char* path);
