#pragma once

#include <cstdint>

#include <windows.h>

#include "app/panels/PictureListPanelOf.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"

class KRWin32DialogItemStaticText;
class MainWindow;

// One swatch: a colour (0xAARRGGBB) and a name of 0 to 32 bytes.
class RegisterPalette {
public:
    RegisterPalette() = default;
    RegisterPalette(const KRString& name, uint32_t color) : name(name), color(color) {}
    virtual ~RegisterPalette() = default;
    RegisterPalette(const RegisterPalette&) = default;
    RegisterPalette& operator=(const RegisterPalette&) = default;

    KRString name;
    uint32_t color = 0xFF000000;
};

// A tab of the palette.
class ColorPaletteTab : public PictureListTab<RegisterPalette> {
public:
    ~ColorPaletteTab() override = default;
};

// A swatch's cell: filled with its colour; the grid draws its frame.
class PictureListItemColorPalette : public PictureListPanelCell {
public:
    using PictureListPanelCell::PictureListPanelCell;

    void DrawCell(KRWin32DialogItemPictureList* list, KRWin32DIB32* frameBuffer, int x, int y, int width, int height,
                  int horizontalPosition) override;
    bool OwnsBackground(KRWin32DialogItemPictureList* list) override;

    uint32_t color = 0; // the colour last painted
};

// What a text palette holds: the name between its leading brackets (empty when it has none or a
// name longer than 20 bytes) and its colours in order, alpha 0xFF.
struct PaletteText {
    KRString name;
    KRArray<uint32_t> colors;
};
// Reads a text palette leniently: a "#" and six hexadecimal digits make a colour, anything else
// between is skipped. At most 21 name bytes are kept however long the header runs.
void ParsePaletteText(const uint8_t* bytes, int64_t count, PaletteText& result);
// "[name]" and one "#rrggbb" line per colour, each ended by a line feed.
KRString FormatPaletteText(const KRString& name, const KRArray<RegisterPalette>& swatches);

// The tool window "パレット": tabs of colour swatches kept in "Palette.dat". A click makes a swatch
// the colour window's active colour; two buttons add the colour window's colours; the label shows
// the swatch under the pointer. Tabs go to and come from text palettes.
class PaletteDialog : public PictureListPanelOf<RegisterPalette, ColorPaletteTab> {
public:
    static constexpr int kDialogId = 200;
    static constexpr int kListId = 1258;
    static constexpr int kAddOtherId = 1256;
    static constexpr int kAddActiveId = 1257;
    static constexpr int kLabelId = 1333;
    static constexpr int kToolWindowIndex = 3;
    static constexpr int kCellSide = 16;
    static constexpr int kSwatchNameMax = 32;

    explicit PaletteDialog(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~PaletteDialog() override;

    // Creates the window at the main window's tool-window rectangle 3, shown when that entry is
    // visible; null when it cannot be made.
    static PaletteDialog* Open(MainWindow* main);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // A text palette read into a new tab at index; false only when the tab cannot be made.
    bool ImportTextTab(KRFile& file, int index);
    bool WriteTextTab(KRFile& file, int tab);
    bool ImportTab(KRFile& file, int index) override { return ImportTextTab(file, index); }
    bool WriteTabFile(KRFile& file, int tab) override { return WriteTextTab(file, tab); }

    KRWin32DialogItemStaticText* GetLabel() const { return label; }

protected:
    bool PostCreateItems() override;
    void PreDestroyItems() override { label = nullptr; }
    void AddDefaultContent() override;
    PictureListPanelCell* NewCell(int tab, int entry) override;
    void PickEntry(int entry) override;
    void HoverEntry(int entry) override;
    bool ReadEntry(KRFile& file, uint32_t version, int tab) override;
    bool WriteEntry(KRFile& file, int tab, int entry) override;
    int64_t MinEntryBytes(uint32_t version) const override;
    KRString GetEntryName(int tab, int entry) const override;
    void SetEntryName(int tab, int entry, const KRString& name) override;

private:
    // The add-colour buttons: the colour window's active or other colour under a name.
    void AddColor(bool active);

    KRWin32DialogItemStaticText* label = nullptr;
};
