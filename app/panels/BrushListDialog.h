#pragma once

#include <cstdint>

#include <windows.h>

#include "app/document/BrushObject.h"
#include "app/panels/PictureListPanelOf.h"

class KRBitmapObject;
class MainWindow;

// A tab of the brush list: named brush presets, each with its grey preview.
class BrushTab : public PictureListTab<BrushObject> {
public:
    ~BrushTab() override = default;
};

// A brush's cell: its preview in a frame and its name under it.
class PictureListItemBrush : public PictureListPanelCell {
public:
    using PictureListPanelCell::PictureListPanelCell;

    void DrawCell(KRWin32DialogItemPictureList* list, KRWin32DIB32* frameBuffer, int x, int y, int width, int height,
                  int horizontalPosition) override;
};

// The tool window "ブラシリスト": the library of brush presets in tabs, kept in "BrushList.dat".
// A click makes a brush the brush settings window's current one; documents find the pattern
// pictures of their path brushes here by id.
class BrushListDialog : public PictureListPanelOf<BrushObject, BrushTab> {
public:
    static constexpr int kDialogId = 141;
    static constexpr int kListId = 1201;
    static constexpr int kToolWindowIndex = 4;
    static constexpr int kCellWidth = 58;
    static constexpr int kCellHeight = 70;
    static constexpr int kPreviewSide = 50;
    // The largest pattern picture a brush carries, a side in pixels (the texture list's bound).
    static constexpr int kPatternSideMax = 512;

    explicit BrushListDialog(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~BrushListDialog() override;

    // Creates the window at the main window's tool-window rectangle 4, shown when that entry is
    // visible; null when it cannot be made.
    static BrushListDialog* Open(MainWindow* main);

    // Adds a copy of the brush under the name with a new preview to the tab (-1 the shown one). A
    // null brush is the brush settings window's current one. The brush's index, or -1.
    int AddBrush(const char* name, const BrushObject* brush, int tab);
    // The first pattern picture with the id, tabs and brushes in order; null when none has it. No
    // reference is added for the caller.
    KRBitmapObject* FindPatternImage(uint32_t id);

    HFONT GetCaptionFont() const { return captionFont; }

protected:
    bool PostCreateItems() override;
    void PreDestroyItems() override;
    void AddDefaultContent() override;
    PictureListPanelCell* NewCell(int tab, int entry) override;
    void PickEntry(int entry) override;
    bool ReadEntry(KRFile& file, uint32_t version, int tab) override;
    bool WriteEntry(KRFile& file, int tab, int entry) override;
    int64_t MinEntryBytes(uint32_t version) const override;
    KRString GetEntryName(int tab, int entry) const override;
    void SetEntryName(int tab, int entry, const KRString& name) override;

private:
    HFONT captionFont = nullptr;
};
