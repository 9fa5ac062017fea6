#pragma once

#include <cstdint>

class DocumentWindow;

// What a document asks of the layer window: which document it shows, and the refresh of its
// controls and list from that document's current layer.
class LayerDialog {
public:
    virtual ~LayerDialog() = default;

    virtual void UpdateBlendMode() = 0;
    virtual void UpdateOpacity() = 0;
    virtual void UpdateMaskCheck() = 0;
    virtual void UpdateProtectOpacityCheck() = 0;
    virtual void RebuildList() = 0;
    virtual void UpdateTitle() = 0;
    // Stand-in: the layer window issue draws the rows; until then there is no row to redraw or select.
    virtual void RedrawLayerRows(int) {}
    // Whether the list shows the sub-layer rows of the layer.
    virtual bool ShowsSubLayers(int) { return false; }
    virtual void SelectSubLayerRow(int, int) {}
    // The list refresh after a change that may keep the rows: relayout and redraw them when their
    // count still holds, else rebuild.
    virtual void RefreshList() {}
    // Selects the layer's row (its current sub-layer's when shown) without redrawing it, and the title.
    virtual void SelectRowOfLayer(int) {}
    // Makes the layer's row the only selected one and scrolls it into view.
    virtual void SelectLayer(int) {}

    DocumentWindow* document = nullptr; // the document the window shows; not owned
    uint8_t subLayerOption = 0;         // the list shows and edits sub-layers
};
