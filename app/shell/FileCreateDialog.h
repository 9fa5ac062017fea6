#pragma once

#include <cstdint>

#include <windows.h>

#include "app/shell/ValueDialog.h"

class MainWindow;

// The new-document dialog "新規作成" (template 202): size, canvas colour, transparent canvas and the
// kind of the first layer. It works on copies of the main window's new-document settings and writes
// them back only on "作成".
class FileCreateDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 202;
    static constexpr int kWidthId = 1264;
    static constexpr int kWidthSpinId = 1266;
    static constexpr int kHeightId = 1268;
    static constexpr int kHeightSpinId = 1270;
    static constexpr int kColourId = 1272;
    static constexpr int kTransparentId = 1262;
    static constexpr int kFirstLayerId = 1351;

    explicit FileCreateDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the dialog modally over the main window; true when it ended with "作成" (the settings are
    // then the main window's).
    static bool Run(MainWindow* main);

    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    int32_t newWidth = 512;
    int32_t newHeight = 512;
    uint32_t newCanvasColor = 0xFFFFFFFF;
    uint8_t newCanvasOption = 0;
    int32_t newDocumentOption = 0;

protected:
    bool AcceptValues() override;
};
