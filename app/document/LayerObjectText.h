#pragma once

#include <cstdint>

#include "app/document/LayerObjectDraw.h"
#include "app/document/TransformRegion.h"
#include "foundation/ui/KRWin32ImeData.h"

class KRFile;
class KRWin32FontObject;

// The text of a text layer: the editor's text model with its styles and layout, the quad that
// shows the laid-out text on the canvas, and the canvas area it covered when last drawn.
class TextImeData : public KRWin32ImeData {
public:
    TextImeData() = default;
    TextImeData(const TextImeData& other);
    // Shares the text buffer and the styles' fonts.
    TextImeData& operator=(const TextImeData& other);
    ~TextImeData() override;

    void Clear() override;

    // The text data record. Reading fails at the first short or inconsistent field and leaves the
    // data partly filled; fonts it makes stay in the application's font list.
    bool Read(KRFile* stream);
    // Fails when a style's font has no description; one whose GDI font was never made writes.
    bool Write(KRFile* stream);

    TransformRegion quad;
    VMRect lastDrawn; // canvas area of the last drawing, repainted by the next
};

// Finds the application's font of these settings, or describes a new one, whose GDI font is made
// when a text first draws with it, and adds it to the list, which keeps it. A face not among the
// installed ones takes the default face. Null when the application has no list to keep it in.
KRWin32FontObject* FindOrMakeTextFont(const char* face, int pixelSize, bool bold, bool italic, bool antiAliased);

// A text layer: the raster layer whose pixels render a text that stays editable until it is
// rasterised. It stands in the layer stack or as a sub-layer of a path layer.
class LayerObjectText : public LayerObjectDraw {
public:
    explicit LayerObjectText(DocumentWindow* owner) : LayerObjectDraw(owner) {}
    LayerObjectText(DocumentWindow* owner, const char* name, int width, int height)
        : LayerObjectDraw(owner, name, width, height)
    {
    }
    ~LayerObjectText() override;

    uint32_t GetTypeTag() override;
    int GetKind() override;
    KRString GetDisplayName() override;
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    // Unconditionally, or while the text is not rasterised.
    bool IsText(bool evenIfRasterised) override;
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;
    // Only rasterised text may be painted on: other pixels are redrawn from the text.
    bool IsPixelEditable() override;
    // Moves the quad's corners with the tiles; the source rectangle stays.
    void Move(int dx, int dy) override;
    bool CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width,
                int height) override;
    // Whether the canvas point lies inside the text's quad (never while the quad is unset).
    bool IsInside(const VMPoint& point);

    bool IsRasterised() const { return rasterised != 0; }
    void SetRasterised(bool on) override { rasterised = on ? 1 : 0; }

    TextImeData text;
    uint8_t rasterised = 0; // the text became plain pixels: no longer a text for the tools
};

// The drawn bounds of a layer object (right and bottom exclusive): a live text by its
// quadrilateral, which its pixels need not fill; anything else by its pixels.
VMRect GetDrawnBounds(LayerObject* object);
