#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "app/shell/ValueDialog.h"

class MainWindow;

// The environment dialog "環境設定" (template 201): undo levels, memory limit, grid size and colour and
// the work folder. It works on copies of the main window's settings; "設定" applies those that
// changed, cancel changes nothing.
class EnvironmentDialog : public ValueDialog {
public:
    static constexpr int kDialogId = 201;
    static constexpr int kUndoLevelsId = 1259;
    static constexpr int kUndoLevelsSpinId = 1260;
    static constexpr int kMemoryId = 1263;
    static constexpr int kMemorySpinId = 1265;
    static constexpr int kGridWidthId = 1267;
    static constexpr int kGridWidthSpinId = 1269;
    static constexpr int kGridHeightId = 1271;
    static constexpr int kGridHeightSpinId = 1274;
    static constexpr int kGridColourId = 1261;
    static constexpr int kFolderId = 1365;
    static constexpr int kBrowseId = 1366;
    // The folder box's longest text; a longer one reads as empty.
    static constexpr int kFolderMaxLength = 260;

    explicit EnvironmentDialog(HINSTANCE instance) : ValueDialog(instance) {}

    // Runs the dialog modally over the main window; true when it ended with "設定" (the changes are
    // then applied).
    static bool Run(MainWindow* main);
    // Writes the dialog's values into the main window, each only when it changed: new undo levels
    // reach every open document, a new memory limit runs the memory routine, a new grid redraws the
    // documents while the grid is shown, and the system temporary folder is stored as no setting.
    void Apply(MainWindow& main) const;

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;

    int32_t undoLevels = 30;
    int32_t memoryLimitMB = 512;
    int32_t gridWidth = 16;
    int32_t gridHeight = 16;
    uint32_t gridColor = 0xFFFF0000; // as the button shows it: alpha 0xFF
    KRString tempDirectory;          // the folder box's text; empty: the system's temporary folder

protected:
    // "設定": false, with the message shown, while the folder box names no existing folder.
    bool AcceptValues() override;

private:
    void BrowseFolder();
};
