#pragma once

#include <cstdint>

#include <windows.h>

#include "app/panels/ColorWindow.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class KRFile;
class KRWin32DialogItemAutoRadioButton;
class KRWin32DialogItemColorSelector;
class KRWin32DialogItemGradationColorPicker;
class KRWin32DialogItemHSVColorPicker;
class KRWin32DialogItemSlider;
class MainWindow;

// The tool window "カラー" that holds the two drawing colours. The colours the rest of the program
// reads are the ColorWindow fields; the colour selector shows a copy of them. The active colour is
// edited by the HSV picker, by three sliders that work in RGB or HSV, and by picking from two
// gradation bars. Its settings live in "Color.dat".
class ColorDialog : public KRWin32DialogWindow, public ColorWindow {
public:
    static constexpr int kDialogId = 142;
    static constexpr int kToolWindowIndex = 2;
    // Control ids.
    static constexpr int kSelectorId = 1094;
    static constexpr int kPickerId = 1091;
    static constexpr int kFirstSliderId = 1066;
    static constexpr int kSecondSliderId = 1079;
    static constexpr int kThirdSliderId = 1083;
    static constexpr int kModeRadioId = 1126;
    static constexpr int kFirstGradationId = 1140;
    static constexpr int kSecondGradationId = 1141;

    explicit ColorDialog(HINSTANCE instance);
    ~ColorDialog() override;

    // Creates the window at the main window's tool-window rectangle 2, shown when that entry is
    // visible; null when it cannot be made.
    static ColorDialog* Open(MainWindow* main);

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;

    void DrawSwatch(int index) override;
    void UpdateControls() override;

    // Makes colour (alpha included) the active colour.
    void SetColor(uint32_t colour);
    // Sets the sliders to the active colour in the current mode.
    void UpdateSliders();
    // 0 RGB, 1 HSV; other values change nothing.
    void SetSliderMode(int mode);
    // The one slider that moved gives its value, the others -1.
    void SetChannels(int first, int second, int third);
    int GetSliderMode() const;

    // Fields of "Color.dat" after its header: two colours, active index, slider mode, four gradation colours.
    static constexpr int kSettingsFieldCount = 8;

    // The fields are applied as they are read; false unless every field was read.
    bool ReadSettings();
    // The number of fields applied; a refused header or version applies nothing.
    int ReadSettingsFrom(KRFile& file);
    bool WriteSettings();
    bool WriteSettingsTo(KRFile& file);

    bool IsReady() const { return ready != 0; }
    const KRString& GetSettingsPath() const { return settingsPath; }
    KRWin32DialogItemSlider* GetSlider(int index) const { return sliders[index]; }
    KRWin32DialogItemHSVColorPicker* GetPicker() const { return picker; }
    KRWin32DialogItemGradationColorPicker* GetGradation(int index) const { return gradations[index]; }
    KRWin32DialogItemColorSelector* GetSelector() const { return selector; }

private:
    // Copies the colours and the active index into the selector and redraws the active swatch.
    void ShowActiveColor();
    void SetPickerFrom(uint32_t colour);
    void SetLabels(int mode);
    void StoreGradationEnd(KRWin32DialogItemGradationColorPicker* bar, int end, uint32_t colour);

    KRWin32DialogItemAutoRadioButton* modeRadio = nullptr;
    KRWin32DialogItemColorSelector* selector = nullptr;
    KRWin32DialogItemSlider* sliders[3] = {};
    KRWin32DialogItemHSVColorPicker* picker = nullptr;
    KRWin32DialogItemGradationColorPicker* gradations[2] = {};
    uint8_t ready = 0;
    KRString settingsPath;
    MainWindow* mainWindow = nullptr;
};
