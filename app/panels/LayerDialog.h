#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"

class DocumentWindow;
class KRFile;
class LayerObject;

// The layer window's model of the active document: which layer or sub-layer each row of its list
// shows, the title, the context menu a row opens with the items it enables, and "Layer.dat". The
// list rows show the layers from the top, with the live sub-layers of the current layer listed under
// it while sub-layers are shown.
class LayerDialog {
public:
    virtual ~LayerDialog() = default;

    virtual void UpdateBlendMode() = 0;
    virtual void UpdateOpacity() = 0;
    virtual void UpdateMaskCheck() = 0;
    virtual void UpdateProtectOpacityCheck() = 0;
    virtual void RebuildList() = 0;
    virtual void UpdateTitle() = 0;
    // The four property controls loaded from the current layer or sub-layer.
    void UpdatePropertyControls();
    // The list operations, which the window (LayerDialogWindow) answers with its rows.
    // Redraws the rows of the layer and its shown sub-layers; all rows for a layer below 0.
    virtual void RedrawLayerRows(int layer) = 0;
    // Whether the list shows the sub-layer rows of the layer.
    virtual bool ShowsSubLayers(int layer) { return GetRowOfSubLayer(layer, 0) >= 0; }
    virtual void SelectSubLayerRow(int layer, int subLayer) = 0;
    // The list refresh after a change that may keep the rows: relayout and redraw them when their
    // count still holds, else rebuild.
    virtual void RefreshList() = 0;
    // Selects the layer's row (its current sub-layer's when shown) without redrawing it, and the title.
    virtual void SelectRowOfLayer(int layer) = 0;
    // Makes the layer's row the only selected one and scrolls it into view.
    virtual void SelectLayer(int layer) = 0;

    // Rows: the layer and sub-layer (-1 for a layer row) a row shows; false without a document or
    // beyond the rows.
    bool GetLayerOfRow(int& row, int& subLayer) const;
    // The layer's row, or with toSubLayer that of its current sub-layer when that row is shown; -1
    // without a document or outside the layers.
    int GetRowOfLayer(int layer, bool toSubLayer) const;
    // The sub-layer's row (the layer's own for a negative sub-layer); -1 unless its rows are shown.
    int GetRowOfSubLayer(int layer, int subLayer) const;
    int GetRowCount() const;
    // "レイヤー", then "：" and the name of the row's layer, then "＞" and its sub-layer's name
    // (code page 932 text).
    KRString GetTitleText(int row) const;

    // The context menu of the row's object: 130, 178, 181 for raster, text and path layers; 182, 183,
    // 184 for path, text and raster sub-layers.
    int GetContextMenuId(int layer, int subLayer) const;
    // Whether a context-menu item is offered for the object of menuLayer and menuSubLayer; items the
    // rules do not name stay enabled.
    bool IsMenuItemEnabled(int id) const;

    // List notifications: 0 selection changed, 3 drop on the row, 4 click, 5 right click, 6 double
    // click, with the row and the part hit (PictureListItemLayer). The document's result: 0, -1
    // nothing done, or a message number that has been shown. A double click leaves in
    // commandToPost the name change to post (32772, or 33214 for a sub-layer), a right click the
    // menu to open in menuToOpen; both 0 otherwise.
    int OnListNotify(int code, int row, int part);
    int commandToPost = 0;
    int menuToOpen = 0;
    // The row selected in the list, or -1; the window keeps it in step with its list.
    int selectedRow = -1;

    // "Layer.dat": magic, tag, version 0 and the sub-layer display as 0 or 1. Reading changes
    // nothing unless all of it is read; writing replaces the file only when every write succeeds.
    bool ReadSettings(KRFile& file);
    bool WriteSettings(KRFile& file) const;
    bool ReadSettingsFile();
    bool WriteSettingsFile() const;

    // The group tints of the rows, mixed per channel from the button-face and highlight colours.
    static uint32_t LightTint(uint32_t face, uint32_t highlight);
    static uint32_t MediumTint(uint32_t face, uint32_t highlight);

    DocumentWindow* document = nullptr; // the document the window shows; not owned
    uint8_t subLayerOption = 0;         // the list shows and edits sub-layers
    int32_t menuLayer = -1;             // the row a context menu or double click was opened on
    int32_t menuSubLayer = -1;          // -1 for a layer row
    KRString settingsPath;              // the settings folder followed by "Layer.dat"
    HFONT listFont = nullptr;           // the rows' text font; owned by the window that makes it

private:
    // The current layer when it holds live sub-layers that are shown, else null; count gets them.
    LayerObject* ShownParent(int* count) const;
};
