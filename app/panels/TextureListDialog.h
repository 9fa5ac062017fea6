#pragma once

#include <cstdint>

#include <windows.h>

#include "app/panels/PictureListPanelOf.h"
#include "foundation/core/KRString.h"

class KRBitmap;
class KRBitmapObject;
class KRFile;
class MainWindow;

// One texture: a name of 1 to 12 bytes, the grey picture (its id the CRC-32 of its pixels when it
// was registered) and its 50 x 50 grey preview. Copies share both pictures by reference.
class RegisterTexture {
public:
    RegisterTexture() = default;
    RegisterTexture(const RegisterTexture& other);
    RegisterTexture& operator=(const RegisterTexture& other);
    virtual ~RegisterTexture();

    // One record; false at the first bad value, with nothing kept. Limits bound the chunks from
    // their headers before anything is allocated.
    bool Read(KRFile& file, uint32_t version, int64_t bytesLeft);
    bool Write(KRFile& file) const;
    // Replace a picture, taking a reference on the new one before giving back the old.
    void SetPicture(KRBitmapObject* value);
    void SetPreview(KRBitmapObject* value);

    KRString name;
    KRBitmapObject* picture = nullptr; // one reference held
    KRBitmapObject* preview = nullptr; // one reference held
};

// A tab of the texture list.
class TextureTab : public PictureListTab<RegisterTexture> {
public:
    ~TextureTab() override = default;
};

// A texture's cell: its preview in a frame and its name under it.
class PictureListItemTexture : public PictureListPanelCell {
public:
    using PictureListPanelCell::PictureListPanelCell;

    void DrawCell(KRWin32DialogItemPictureList* list, KRWin32DIB32* frameBuffer, int x, int y, int width, int height,
                  int horizontalPosition) override;
};

// The tool window "テクスチャリスト": tabs of grey pictures kept in "Texture.dat", which pattern and
// tile brushes stamp with. A click gives a texture to the brush settings window; documents find the
// pictures of their path brushes here by id. Textures come from the selection or from an image file.
class TextureListDialog : public PictureListPanelOf<RegisterTexture, TextureTab> {
public:
    static constexpr int kDialogId = 149;
    static constexpr int kListId = 1206;
    static constexpr int kFromSelectionId = 1204;
    static constexpr int kFromFileId = 1205;
    static constexpr int kToolWindowIndex = 5;
    static constexpr int kCellWidth = 58;
    static constexpr int kCellHeight = 70;
    static constexpr int kPreviewSide = 50;
    static constexpr int kSideMax = 512;
    static constexpr int kNameMax = 12;

    explicit TextureListDialog(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~TextureListDialog() override;

    // Creates the window at the main window's tool-window rectangle 5, shown when that entry is
    // visible; null when it cannot be made.
    static TextureListDialog* Open(MainWindow* main);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // Adds an 8-bit grey picture of 1 to 512 a side to the shown tab with a new preview; the entry
    // takes a reference. The texture's index, or -1.
    int AddTexture(const char* name, KRBitmapObject* picture);
    // The first texture picture with the id, tabs and textures in order; null when none has it. No
    // reference is added for the caller.
    virtual KRBitmapObject* FindTextureImage(uint32_t id);
    // The first texture picture of all, or null.
    KRBitmapObject* FirstPicture() const;

    // The two register buttons: the selection's bounds on the current layer, or an image file.
    void RegisterFromSelection();
    void RegisterFromFile();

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
    // Asks for the name and registers the 32-bit picture (white under the layer) as grey; the
    // caller's bitmap is freed here in every case.
    void RegisterPicture(KRBitmap* colour, const char* initialName);
    void ShowError(const char* text);

    HFONT captionFont = nullptr;
};

// The file title a registration offers as the name: the part of the path after its last "\" and
// before the first "." after that, double-byte characters taken whole.
KRString TextureNameFromPath(const char* path);
// A 32-bit bitmap of width x height filled with opaque white, or null when it cannot be made.
KRBitmap* NewWhiteBitmap(int width, int height);
