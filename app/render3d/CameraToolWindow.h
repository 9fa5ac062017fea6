#pragma once

#include <cstdint>

#include <windows.h>

#include "app/shell/ValueDialog.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "foundation/value/KRVector.h"

class CameraLayerObject;
class DocumentWindow;
class KRWin32DialogItemAutoRadioButton;
class KRWin32DialogItemCheckBox;
class KRWin32DialogItemDecimalSpin;
class KRWin32DialogItemListBox;
class KRWin32DialogItemSpin;
class MainWindow;

// The floating tool window of camera layers: the list of the attached layer's camera sets and the
// controls of the current one. It also owns the layer's context menu and carries out its commands.
// Without an attached layer every command and notification does nothing.
class CameraToolWindow : public KRWin32DialogWindow {
public:
    static constexpr int kDialogId = 227;
    static constexpr int kMenuId = 228;
    static constexpr int kListId = 1376;
    static constexpr int kAddId = 1374;
    static constexpr int kDeleteId = 1375;
    static constexpr int kDuplicateId = 1377;
    static constexpr int kUpId = 1378;
    static constexpr int kDownId = 1379;
    static constexpr int kRenameId = 1380;
    static constexpr int kPerspectiveId = 1367;
    static constexpr int kFreeId = 1368;
    static constexpr int kPlaneIds[3] = {1369, 1370, 1371}; // XZ, YZ, XY
    static constexpr int kLinkedId = 1381;
    static constexpr int kSpacingEditId = 1382;
    static constexpr int kSpacingId = 1383;
    static constexpr int kLineCountEditIds[3] = {1384, 1386, 1388};
    static constexpr int kLineCountIds[3] = {1385, 1387, 1389}; // X, Y, Z
    // The context menu's commands.
    static constexpr int kResetTargetLine = 33262;
    static constexpr int kResetPair = 33266;
    static constexpr int kResetAllLines = 33267;
    static constexpr int kResetAllGrid = 33272;
    static constexpr int kResetXZ = 33274;
    static constexpr int kResetYZ = 33277;
    static constexpr int kResetXY = 33278;
    static constexpr int kEnterCoordinates = 33280;

    explicit CameraToolWindow(HINSTANCE instance = nullptr);

    // Creates the window, owned by the main window, at the placement kept under the program's key,
    // shown or hidden; false when it cannot be made.
    bool Open(MainWindow* main, bool show = true);

    // Shows the layer's sets and its current set; DetachLayer leaves the controls as they are.
    void AttachLayer(DocumentWindow* document, CameraLayerObject* layer);
    void DetachLayer();
    // Shows the layer's data; without force nothing happens when the layer is the one shown.
    void Update(CameraLayerObject* layer, bool force, bool rebuildList);
    // Update with force, then the active document's extension-layer edit ended and begun again, so
    // that the overlay and the edit mode follow.
    void Refresh(bool rebuildList);
    // The list entry at index shows the name of the attached layer's set at index.
    void SetListEntryName(int index);
    // What lay under the pointer when the context menu opened: the handle code (negative: none), the
    // grid code and the picked grid point.
    void SetMenuContext(int handle, int gridCode, const KRVector3Dbl& point);
    // A context-menu or button command; false for an id that is none of the window's.
    bool RunCommand(int id);
    // Greys the context menu's guide-line resets without a handle, in perspective mode.
    void InitMenu(HMENU menu);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t flags) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    DocumentWindow* document = nullptr;
    CameraLayerObject* layer = nullptr;
    CameraLayerObject* shownLayer = nullptr;
    int32_t menuHandle = -1;
    int32_t menuGridCode = -1;
    KRVector3Dbl menuPoint;

private:
    // Runs an item's change unless the window is setting its controls itself.
    void OnItemChanged(int itemId, int64_t value);
    void EnterCoordinates();

    KRWin32DialogItemListBox* list = nullptr;
    KRWin32DialogItemAutoRadioButton* modes = nullptr;
    KRWin32DialogItemCheckBox* planes[3] = {};
    KRWin32DialogItemCheckBox* linked = nullptr;
    KRWin32DialogItemSpin* lineCounts[3] = {};
    KRWin32DialogItemDecimalSpin* spacing = nullptr;
    bool updating = false; // the controls are being set from the layer
};

// The modal entry of new world coordinates for a grid point: three values of four decimals within
// -500000 to 500000.
class InputGridCoordDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 231;
    static constexpr int kSpinIds[3] = {1378, 1380, 1382};
    static constexpr int kEditIds[3] = {1377, 1379, 1381};
    static constexpr double kLimit = 500000.0;

    explicit InputGridCoordDialog(HINSTANCE instance);

    // Shows the dialog over the main window with the point's coordinates; OK stores the entered
    // values into the point (true), Cancel leaves it (false).
    static bool Run(MainWindow* main, KRVector3Dbl& point);

    double values[3] = {};

protected:
    bool AcceptValues() override;
};
