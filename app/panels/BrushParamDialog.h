#pragma once

#include <cstdint>

#include <windows.h>

#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/panels/BrushWindow.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class KRBitmapObject;
class KRFile;
class KRWin32DialogItemAutoRadioButton;
class KRWin32DialogItemCheckBox;
class KRWin32DialogItemDecimalSlider;
class KRWin32DialogItemSlider;
class MainWindow;

// The brush window's preview: the current tip stamped at the centre of the control.
class DialogItemBrushImage : public KRWin32DialogItemDIB {
public:
    explicit DialogItemBrushImage(int controlId) : KRWin32DialogItemDIB(controlId) {}
    ~DialogItemBrushImage() override;

    using KRWin32DialogItemDIB::Draw;
    // A null tip draws nothing.
    void Draw(BrushTip* tip);
};

// The tool window "ブラシ設定" that edits and holds the brush the user paints with: four stored
// brushes (brush 1, brush 2, eraser 1, eraser 2), the panel's values per brush kind, and the tips
// the strokes, shapes, fills and paths stamp with, which it builds and owns. Its settings live in
// "BrushParam.dat".
class BrushParamDialog : public KRWin32DialogWindow, public BrushWindow {
public:
    static constexpr int kDialogId = 140;
    static constexpr int kToolWindowIndex = 1;
    static constexpr int kSlotCount = 4;
    static constexpr int kKindCount = 3;
    static constexpr int kRecentPatternCount = 8;
    // Fields of "BrushParam.dat" after its header: slot index, four slots, kind index, three kind
    // records, last pattern kind.
    static constexpr int kSettingsFieldCount = 10;

    // Control ids.
    static constexpr int kSizeId = 1055;
    static constexpr int kMinSizeId = 1155;
    static constexpr int kSizeJitterId = 1175;
    static constexpr int kIntervalId = 1139;
    static constexpr int kDensityId = 1062;
    static constexpr int kMinDensityId = 1158;
    static constexpr int kBlurId = 1164;
    static constexpr int kAngleId = 1191;
    static constexpr int kJitterScaleId = 1194;
    static constexpr int kRotateId = 1339;
    static constexpr int kPressureSizeId = 1040;
    static constexpr int kPressureDensityId = 1042;
    static constexpr int kOverlapId = 1172;
    static constexpr int kSoftEdgeId = 1167;
    static constexpr int kSlotRadioId = 1033;
    static constexpr int kKindRadioId = 1199;
    static constexpr int kRegisterId = 1203;
    static constexpr int kPreviewId = 1086;

    explicit BrushParamDialog(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~BrushParamDialog() override;

    // Creates the window at the main window's tool-window rectangle 1, shown when that entry is
    // visible; null when it cannot be made.
    static BrushParamDialog* Open(MainWindow* main);

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;

    // The tips the window hands out belong to it: a returned tip stays valid until the same tip is
    // built again. Null when its mask cannot be allocated; the stroke is then refused.
    BrushTip* GetCurrentBrush(BrushObject* target) override { return GetCurrentBrush(target, -1); }
    // Fills target (or a temporary brush) from the panel; a kind override of 0 or more forces the kind
    // and builds the spare tip instead of the current one.
    BrushTip* GetCurrentBrush(BrushObject* target, int kindOverride);
    BrushTip* GetCurrentBrushOfKind(BrushObject* target, int kind) override { return GetCurrentBrush(target, kind); }
    BrushTip* MakeBrushTip(const BrushObject& brush) override;
    BrushTip* GetEdgeTip() override;
    // The brush cursor's diameter in canvas pixels.
    int GetBrushSize() override;

    void SetBrush(const BrushObject* brush) override;
    int GetCurrentSlot() override { return currentSlot; }
    bool GetPressureChecks(bool& size, bool& density) override;
    void SaveBrushSlot();
    void LoadBrushSlot();
    // What the slot commands do: saves the current slot and loads another.
    void SwitchSlot(int slot);
    void SetSize(float value, bool redraw);
    void SetMinSize(float value, bool redraw);
    void SetDensity(int value, bool redraw);
    void SetMinDensity(int value, bool redraw);
    void SetKind(int kind);
    void StoreControls();
    void LoadControls();
    void UpdateEnables(bool redraw);
    // Marks the current tip for rebuilding and draws it into the preview.
    void RedrawPreview();

    // Start-up's reading: the file, then the shared picture of the pattern and tile kinds, then the
    // current slot into the panel.
    void LoadSettings();
    bool ReadSettings();
    // The number of fields applied, up to kSettingsFieldCount; the header is not counted and a
    // refused header or version applies nothing.
    int ReadSettingsFrom(KRFile& file);
    bool WriteSettings();
    bool WriteSettingsTo(KRFile& file);

    bool IsReady() const { return ready != 0; }
    const KRString& GetSettingsPath() const { return settingsPath; }
    void SetSettingsPath(const KRString& path) { settingsPath = path; }

    uint8_t ready = 0;
    int32_t currentSlot = 0;
    BrushObject slots[kSlotCount];
    int32_t currentKind = kBrushCircle;
    BrushObject kindRecords[kKindCount];
    BrushTip currentTip;
    uint8_t currentTipDirty = 1;
    BrushTip edgeTip;
    uint8_t edgeTipDirty = 1;
    BrushTip spareTip;
    KRBitmapObject* recentPatterns[kRecentPatternCount] = {}; // most recent first, one reference each
    int32_t lastPatternKind = kBrushPattern;

    // Controls, bound in PostCreate; null before.
    KRWin32DialogItemDecimalSlider* sizeSlider = nullptr;
    KRWin32DialogItemDecimalSlider* minSizeSlider = nullptr;
    KRWin32DialogItemSlider* sizeJitterSlider = nullptr;
    KRWin32DialogItemSlider* intervalSlider = nullptr;
    KRWin32DialogItemSlider* densitySlider = nullptr;
    KRWin32DialogItemSlider* minDensitySlider = nullptr;
    KRWin32DialogItemSlider* blurSlider = nullptr;
    KRWin32DialogItemSlider* angleSlider = nullptr;
    KRWin32DialogItemSlider* jitterScaleSlider = nullptr;
    KRWin32DialogItemCheckBox* rotateBox = nullptr;
    KRWin32DialogItemCheckBox* pressureSizeBox = nullptr;
    KRWin32DialogItemCheckBox* pressureDensityBox = nullptr;
    KRWin32DialogItemCheckBox* overlapBox = nullptr;
    KRWin32DialogItemCheckBox* softEdgeBox = nullptr;
    KRWin32DialogItemAutoRadioButton* slotRadio = nullptr;
    KRWin32DialogItemAutoRadioButton* kindRadio = nullptr;
    DialogItemBrushImage* preview = nullptr;

private:
    // The panel's values (the defaults while not ready) into brush, as the current kind keeps them.
    void FillFromPanel(BrushObject& brush);
    // Moves a used pattern picture to the front of the recent list.
    void UsePattern(KRBitmapObject* picture);
    void ShowLabel(int id, bool show);
    bool InSizeRange(double value) const;

    KRString settingsPath;
    MainWindow* mainWindow = nullptr;
};

// The scale of a brush's sizes in its tip: a pattern's picture side / 100, else 1.
double BrushSizeFactor(const BrushObject& brush);
// Tip parameters for a brush: its sizes scaled for a pattern picture, spacing and densities.
void ApplyBrushTipRule(BrushTip& tip, const BrushObject& brush);
// Builds the tip's mask (and tile texture) for a brush; false when the mask cannot be allocated.
bool ApplyBrushMaskRule(BrushTip& tip, const BrushObject& brush);

// The texture list window's first picture (tabs in order, entries in order), or null.
KRBitmapObject* FirstTexturePicture(MainWindow* main);
// Asks for a name of minLength to maxLength bytes through the program's name entry, starting with
// *name; false when the user cancels (*name unchanged).
bool AskBrushName(MainWindow* main, const char* prompt, KRString* name, int minLength, int maxLength);
// The register button's end: the brush list adds the window's current brush under the name to its
// shown tab (nothing without a brush list).
void AddBrushToList(MainWindow* main, const BrushObject& brush, const KRString& name);
