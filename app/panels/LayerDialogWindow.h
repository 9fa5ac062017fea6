#pragma once

#include <cstdint>

#include <windows.h>

#include "app/panels/LayerDialog.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class KRWin32DialogItemCheckBox;
class KRWin32DialogItemComboBox;
class KRWin32DialogItemPictureList;
class KRWin32DialogItemSlider;
class LayerObject;
class MainWindow;

// The floating tool window "レイヤー" over the LayerDialog model: the list of rows, the four property
// controls of the selected row, the sub-layer check box and the seven buttons. "Layer.dat" is read
// and written only once all six controls the window works with were found.
class LayerDialogWindow : public KRWin32DialogWindow, public LayerDialog {
public:
    static constexpr int kDialogId = 143;
    static constexpr int kToolWindowIndex = 6;
    // Control ids.
    static constexpr int kOpacityLabelId = 1124;
    static constexpr int kOpacitySliderId = 1109;
    static constexpr int kOpacityEditId = 1110;
    static constexpr int kOpacitySpinId = 1111;
    static constexpr int kBlendModeComboId = 1112;
    static constexpr int kMaskCheckId = 1212;
    static constexpr int kProtectOpacityCheckId = 1214;
    static constexpr int kSubLayerCheckId = 1218;
    static constexpr int kListId = 1101;
    static constexpr int kAddRasterButtonId = 1103;
    static constexpr int kAddPathButtonId = 1104;
    static constexpr int kDuplicateButtonId = 1106;
    static constexpr int kDeleteButtonId = 1107;
    static constexpr int kMergeDownButtonId = 1115;
    static constexpr int kMoveUpButtonId = 1116;
    static constexpr int kMoveDownButtonId = 1118;

    explicit LayerDialogWindow(HINSTANCE instance);
    ~LayerDialogWindow() override;

    // Creates the window at the main window's tool-window rectangle 6, shown when that entry is
    // visible; null when it cannot be made.
    static LayerDialogWindow* Open(MainWindow* main);

    // The list's notifications go to the model (posting the name change a double click asks for);
    // the property controls edit the selected row's object; the check box switches the sub-layer rows.
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    // The seven buttons act on the selected row, the context-menu items and the posted name change
    // on the row the menu or double click was opened on; each runs its document operation, then
    // the document is refreshed and a message number is shown. Other ids, and every id without a
    // document, go to the dialog's own handling.
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // A context menu's items enabled as the menu's row allows.
    LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // Each loads its control from the target (the current layer, or its current sub-layer while
    // that row is shown); a missing control is left alone.
    void UpdateBlendMode() override;
    void UpdateOpacity() override;
    void UpdateMaskCheck() override;
    void UpdateProtectOpacityCheck() override;
    void RebuildList() override;
    void UpdateTitle() override;
    void RedrawLayerRows(int layer) override;
    void SelectSubLayerRow(int layer, int subLayer) override;
    void RefreshList() override;
    void SelectRowOfLayer(int layer) override;
    void SelectLayer(int layer) override;

    // Redraws the layer's row, and its sub-layer rows with withSubLayers; a negative layer redraws
    // all of them. A list whose row count no longer holds is rebuilt instead.
    void RedrawLayer(int layer, bool withSubLayers);
    // Sets the sub-layer display and its check box; the caller rebuilds the list.
    void SetShowSubLayers(bool show);

    bool IsSettingsReady() const { return settingsReady != 0; }
    KRWin32DialogItemPictureList* GetList() const { return layerList; }
    KRWin32DialogItemComboBox* GetBlendModeCombo() const { return blendModeCombo; }
    KRWin32DialogItemSlider* GetOpacitySlider() const { return opacitySlider; }
    KRWin32DialogItemCheckBox* GetMaskCheck() const { return maskCheck; }
    KRWin32DialogItemCheckBox* GetProtectOpacityCheck() const { return protectOpacityCheck; }
    KRWin32DialogItemCheckBox* GetSubLayerCheck() const { return subLayerCheck; }

private:
    // The object the property controls edit, or null without a document or current layer.
    LayerObject* PropertyTarget() const;
    // A property control's new value applied to the selected row's layer or sub-layer; the
    // document's result (0, -1 nothing done, or a message number).
    int ApplyProperty(int itemId, int value);
    // Makes the row the only selected one; with scroll, brings it into view and redraws.
    void SelectRow(int row, bool scroll);
    // A command's document operation: 0, -1 nothing done, a message number, or -4 for an id that is
    // not one of the window's commands.
    int RunCommand(int id);
    int RunButton(int id, int layer, int subLayer);
    int RunMenuItem(int id, int layer, int subLayer);
    // The name change of the menu's layer or sub-layer through the name entry.
    int RenameMenuObject(int layer, int subLayer);
    // Opens the context menu at the cursor and posts the chosen item to the window.
    void OpenContextMenu(int menuId);

    MainWindow* mainWindow = nullptr;
    KRWin32DialogItemComboBox* blendModeCombo = nullptr;
    KRWin32DialogItemSlider* opacitySlider = nullptr;
    KRWin32DialogItemCheckBox* maskCheck = nullptr;
    KRWin32DialogItemCheckBox* protectOpacityCheck = nullptr;
    KRWin32DialogItemPictureList* layerList = nullptr;
    KRWin32DialogItemCheckBox* subLayerCheck = nullptr;
    uint8_t settingsReady = 0;
};
