#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32DialogWindow.h"

class DocumentWindow;
class LayerObject;
class MainWindow;

// The tool window shown while a model layer is edited: the edit mode ("選択" or "作成"), the step
// the plane mode snaps to, and grid and list controls that keep their values while the program runs.
// The items exist from construction, so the layer reads the settings whether or not the window has
// been made.
class ModelToolWindow : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 232;
    static constexpr int kListId = 1376;
    static constexpr int kModeFirstId = 1367; // "選択", then "作成" (1368)
    static constexpr int kSnapCheckId = 1392;
    static constexpr int kStepSpinId = 1391;
    static constexpr int kStepEditId = 1390;

    explicit ModelToolWindow(HINSTANCE instance);
    ~ModelToolWindow() override;

    // Makes the modeless window of dialog 232 owned by the main window (or by ownerHandle without
    // one), hidden until a model layer is edited, with its placement kept under the main window's
    // key. Null when the window cannot be made.
    static ModelToolWindow* Open(MainWindow* main, HWND ownerHandle);

    // The chosen mode button: 0 "選択", 1 "作成", -1 none.
    int GetCurrentItem();
    // The "座標刻み" switch (on without the item) and the step of spin 1391 (0.001 without it).
    bool IsSnapOn();
    double GetStep();

    // The layer being edited, remembered while the edit lasts.
    void Attach(DocumentWindow* document, LayerObject* layer);
    void Detach();
    DocumentWindow* GetDocument() const { return document; }
    LayerObject* GetLayer() const { return layer; }

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

private:
    bool Create(MainWindow* main, HWND ownerHandle);

    DocumentWindow* document = nullptr; // not owned
    LayerObject* layer = nullptr;       // not owned
};
