#pragma once

#include <windows.h>

#include "app/paths/PathFillSettings.h"
#include "foundation/ui/KRWin32DialogWindow.h"

class DocumentWindow;

// The settings of the path fill engine: "全領域を塗る" (template 222: fill colour, region, target paths
// and how the result is made) and its intersect form "交点に制御点を挿入" (template 230: the target paths
// alone). What the user chose last is kept in the registry below the program's key, one sub-key per
// form, and offered again the next time.
class PathFillDialog : public KRWin32DialogWindow {
public:
    static constexpr int kFillAllDialogId = 222;
    static constexpr int kIntersectDialogId = 230;
    static constexpr int kTypeId = 1356;
    static constexpr int kRegionId = 1357;
    static constexpr int kTargetId = 1362;
    static constexpr int kCreateId = 1363;

    PathFillDialog(HINSTANCE instance, bool intersect) : KRWin32DialogWindow(instance), intersect(intersect) {}

    // Runs the form modally over the document (or the owner); true on "実行", with settings filled and
    // stored. On cancel settings holds what was stored, read over the caller's values.
    static bool DoModal(KRWin32Window* owner, DocumentWindow* document, PathFillSettings& settings, bool intersect);
    // The stored values of the form over settings: each one only when it is a 4-byte value within its
    // list; false when the key cannot be opened (settings unchanged).
    static bool ReadSettings(PathFillSettings& settings, bool intersect);
    // Stores the form's values as REG_DWORD; false when the key cannot be created or a value not written.
    static bool WriteSettings(const PathFillSettings& settings, bool intersect);
    // The form's key below HKEY_CURRENT_USER; empty without a main window.
    static KRString GetSettingsKey(bool intersect);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    PathFillSettings settings;
    bool intersect = false;
};
