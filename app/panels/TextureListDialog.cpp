/*
 * Keeps tabs of named textures, each an 8-bit grey picture with a small preview, and shows them in
 * a tool window. A picture handed to AddTexture gets a preview drawn for it and goes into the
 * shown tab through AddEntry; records read from a file come in through ReadEntry and
 * RegisterTexture::Read instead. A record shares its bitmap objects by reference count, so copying
 * one between arrays copies no pixels. Picking an entry pushes its picture and id into the brush
 * settings window's two picture kinds, and FindTextureImage leads from such an id back to the
 * picture.
 */
#include "app/panels/TextureListDialog.h"

#include "app/document/BrushObject.h"
#include "app/panels/BrushParamDialog.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

// Filled by position, so the values must stay in the field order of PictureListPanelWords. The two
// four-letter tags differ, which lets the header check tell a settings file from a single tab's
// file.
const PictureListPanelWords kTextureListWords = {
    TextureListDialog::kDialogId,
    TextureListDialog::kListId,
    TextureListDialog::kToolWindowIndex,
    L"テクスチャリスト",
    "Texture.dat",
    {'T', 'X', 'l', 's'},
    {'T', 'X', 't', 'b'},
    1,
    1,
    "テクスチャタブデータ",
    "ttd",
    176,
    177,
    {32793, 32794, 32795, 32796, 32797, 32977, 32978},
    {32802, 32801},
    "変更するテクスチャの名前を入力してください",
    1,
    TextureListDialog::kNameMax,
    "「%s」テクスチャを削除しますか？",
    "テクスチャ削除の確認",
};

constexpr int kListStyle = KRWin32DialogItemPictureList::kDragWithin | KRWin32DialogItemPictureList::kVerticalScroll;
constexpr int kListNotify =
    KRWin32DialogItemPictureList::kNotifyPress | KRWin32DialogItemPictureList::kNotifyRightPress;
constexpr int kFromSelectionBitmap = 185;
constexpr int kFromFileBitmap = 186;
constexpr int kCaptionFontHeight = -8;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// A record's fewest bytes: name length, one name byte, two switches; version 1 adds the id.
constexpr int64_t kMinRecordBytes = 7;

// Takes the pointer by reference and clears it, so a second call on the same field does nothing.
void ReleaseObject(KRBitmapObject*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// The new object gains its reference before the old one loses its own. In the other order, setting
// a field to the object it already holds could destroy that object in between.
void TakeObject(KRBitmapObject*& field, KRBitmapObject* value)
{
    if (value)
        value->AddRef();
    ReleaseObject(field);
    field = value;
}

// A u8 switch of 0 or 1; false when it is missing or anything else.
bool ReadSwitch(KRFile& file, uint8_t& value)
{
    // The fallback 0xFF lies outside 0 and 1, so a failed read cannot pass for a valid switch.
    value = file.ReadByte(0xFF);
    return file.ok && value <= 1;
}

} // namespace

// SetPicture and SetPreview release what the fields held before, so both pointers must start as
// null here. The copy then holds its own references to the same bitmap objects.
RegisterTexture::RegisterTexture(const RegisterTexture& other) : name(other.name)
{
    SetPicture(other.picture);
    SetPreview(other.preview);
}

RegisterTexture& RegisterTexture::operator=(const RegisterTexture& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    SetPicture(other.picture);
    SetPreview(other.preview);
    return *this;
}

RegisterTexture::~RegisterTexture()
{
    ReleaseObject(picture);
    ReleaseObject(preview);
}

void RegisterTexture::SetPicture(KRBitmapObject* value)
{
    TakeObject(picture, value);
}

void RegisterTexture::SetPreview(KRBitmapObject* value)
{
    TakeObject(preview, value);
}

// Pictures are 8-bit grey of 1 to 512 a side and previews 50 x 50: the chunk headers are checked
// against that, and against the bytes the file has left, before any pixel memory is taken. Version 0
// stored no id, so the picture's is its CRC-32 as read, which is what registering would have given it.
bool RegisterTexture::Read(KRFile& file, uint32_t version, int64_t bytesLeft)
{
    // With -1 as the fallback, a length that cannot be read also fails the range test.
    const int32_t length = file.ReadInt32(-1);
    if (!file.ok || length < 1 || length > TextureListDialog::kNameMax)
        return false;
    KRString readName = file.ReadString(length);
    if (!file.ok || readName.GetLength() != length)
        return false;
    uint32_t id = 0;
    if (version >= 1) {
        id = uint32_t(file.ReadInt32(0));
        if (!file.ok)
            return false;
    }
    KRBitmapChunkLimits pictureLimits;
    pictureLimits.maxWidth = pictureLimits.maxHeight = TextureListDialog::kSideMax;
    pictureLimits.paletted = true;
    // The caller measured bytesLeft at the start of the record, so it is an upper bound for a
    // chunk's packed size, not the exact rest.
    pictureLimits.maxPackedLength = bytesLeft;
    // Copied after the picture limits are complete, so the palette rule and the packed size carry
    // over and just the sides are replaced.
    KRBitmapChunkLimits previewLimits = pictureLimits;
    previewLimits.minWidth = previewLimits.maxWidth = TextureListDialog::kPreviewSide;
    previewLimits.minHeight = previewLimits.maxHeight = TextureListDialog::kPreviewSide;

    // The record is built in a local and assigned at the very end. An early return therefore
    // leaves this object as it was, and the local's destructor gives back any reference already
    // taken.
    RegisterTexture read;
    read.name = readName;
    uint8_t has = 0;
    if (!ReadSwitch(file, has))
        return false;
    if (has) {
        KRBitmapObject* object = ReadPictureChunk(&file, readName, &pictureLimits);
        if (!object)
            return false;
        // The id is stored signed but compared as unsigned: 0xF0000000 becomes a negative int32_t,
        // and the cast in FindTextureImage restores it. An id read for a record without a picture
        // is dropped.
        object->id = int32_t(version >= 1 ? id : object->GetBitmap()->GetCRC());
        read.SetPicture(object);
    }
    if (!ReadSwitch(file, has))
        return false;
    if (has) {
        KRBitmapObject* object = ReadPictureChunk(&file, readName, &previewLimits);
        if (!object)
            return false;
        object->id = 0;
        read.SetPreview(object);
    }
    *this = read;
    return true;
}

// The fields go out in the order Read takes them. The id is written unconditionally, 0 when there
// is no picture, which is the layout from version 1 on; a write version of 0 would not match it.
bool RegisterTexture::Write(KRFile& file) const
{
    const int32_t length = name.GetLength();
    return file.WriteInt32(length) && (length == 0 || file.Write(name.GetData(), 0, length)) &&
           file.WriteInt32(picture ? picture->id : 0) && WritePicture(&file, true, picture) &&
           WritePicture(&file, true, preview);
}

TextureListDialog::TextureListDialog(HINSTANCE instance) : PictureListPanelOf(instance, kTextureListWords) {}

// Covers a dialog deleted without PreDestroyItems having run; otherwise the font is already null
// here.
TextureListDialog::~TextureListDialog()
{
    if (captionFont)
        DeleteObject(captionFont);
}

TextureListDialog* TextureListDialog::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    // The length of this array and the count given to CreatePanel must change together.
    KRWin32DialogItem* items[3] = {
        new KRWin32DialogItemPictureList(kListId, kCellWidth, kCellHeight, kListStyle, kListNotify),
        new KRWin32DialogItemBitmapButton(kFromSelectionId, kFromSelectionBitmap, KRWin32DialogItem::kFocusStays,
                                          KRWin32DialogItem::kMoveDown),
        new KRWin32DialogItemBitmapButton(kFromFileId, kFromFileBitmap, KRWin32DialogItem::kFocusStays,
                                          KRWin32DialogItem::kMoveDown),
    };
    auto* dialog = new TextureListDialog(main->GetInstance());
    if (!dialog->CreatePanel(main, items, 3)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

bool TextureListDialog::PostCreateItems()
{
    captionFont = CreateIconTitleFont(kCaptionFontHeight);
    return captionFont != nullptr;
}

void TextureListDialog::PreDestroyItems()
{
    if (captionFont)
        DeleteObject(captionFont);
    // Cleared so that the destructor does not delete the same font again.
    captionFont = nullptr;
}

LRESULT TextureListDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // Button clicks from the two register buttons are handled here; other commands and
    // notifications go on to the base class.
    if (HIWORD(wParam) == BN_CLICKED && (id == kFromSelectionId || id == kFromFileId)) {
        if (id == kFromSelectionId)
            RegisterFromSelection();
        else
            RegisterFromFile();
        return HandledResult();
    }
    return PictureListPanelOf::OnCommand(hwnd, wParam, lParam);
}

// The preview shows a small texture tiled so that one copy sits in the middle, and a larger one
// scaled to fit with its aspect kept, both on white.
int TextureListDialog::AddTexture(const char* name, KRBitmapObject* picture)
{
    KRBitmap* bitmap = picture ? picture->GetBitmap() : nullptr;
    if (!bitmap || !bitmap->IsPaletted())
        return -1;
    // These are the side limits Read applies to pictures, so a size accepted here is also accepted
    // when the file is read back.
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    if (width < 1 || width > kSideMax || height < 1 || height > kSideMax)
        return -1;
    // Tested before any drawing, so no preview is made when there is no tab to receive it.
    // AddEntry resolves the -1 again at the end.
    if (ResolveTab(-1) < 0)
        return -1;
    KRBitmap* canvas = NewWhiteBitmap(kPreviewSide, kPreviewSide);
    if (!canvas)
        return -1;
    // A side of 20 gives the offset (20 - 50) / 2 = -15, so source column 0 falls on preview
    // column 15 and the middle copy covers columns 15 to 34. One side above 50 is enough to choose
    // scaling.
    if (width <= kPreviewSide && height <= kPreviewSide)
        bitmap->DrawTiled(canvas->GetPixels(), kPreviewSide, kPreviewSide, kPreviewSide, kPreviewSide,
                          (width - kPreviewSide) / 2, (height - kPreviewSide) / 2);
    else
        bitmap->DrawFitted(canvas->GetPixels(), kPreviewSide, kPreviewSide, kPreviewSide, kPreviewSide);
    // The canvas is scratch space: the preview kept is a separate grey bitmap, the paletted form
    // that Read demands of stored previews.
    KRBitmap* grey = canvas->CreateGrayscale();
    delete canvas;
    if (!grey)
        return -1;
    auto* preview = new KRBitmapObject(grey, name ? name : "");
    preview->id = 0;
    bitmap->Compress();
    RegisterTexture texture;
    texture.name = name ? name : "";
    texture.SetPicture(picture);
    texture.SetPreview(preview);
    // The array keeps a copy with its own references, so the bitmaps outlive this local. The
    // picture's id is stored as it came; nothing here computes one.
    return AddEntry(texture, -1);
}

// Searches in tab order, then entry order, so the earliest of several pictures with the same id
// wins. The pointer comes back without an added reference: a caller that keeps it must take its
// own.
KRBitmapObject* TextureListDialog::FindTextureImage(uint32_t id)
{
    for (int t = 0; t < tabs.GetCount(); t++) {
        const KRArray<RegisterTexture>& textures = tabs[t].entries;
        for (int i = 0; i < textures.GetCount(); i++) {
            KRBitmapObject* picture = textures[i].picture;
            if (picture && uint32_t(picture->id) == id)
                return picture;
        }
    }
    return nullptr;
}

KRBitmapObject* TextureListDialog::FirstPicture() const
{
    for (int t = 0; t < tabs.GetCount(); t++) {
        const KRArray<RegisterTexture>& textures = tabs[t].entries;
        for (int i = 0; i < textures.GetCount(); i++)
            if (textures[i].picture)
                return textures[i].picture;
    }
    return nullptr;
}

// Without a tab AddTexture and AddEntry refuse everything, so an empty list needs this one before
// a texture can be registered.
void TextureListDialog::AddDefaultContent()
{
    InsertTab("標準", -1);
}

PictureListPanelCell* TextureListDialog::NewCell(int tab, int entry)
{
    return new PictureListItemTexture(this, tab, entry);
}

// Both picture kinds share the texture; a settings window on the round kind goes over to the
// picture kind it used last, so the click shows what it chose.
void TextureListDialog::PickEntry(int entry)
{
    const int tab = GetShownTab();
    RegisterTexture* texture = GetEntry(entry, tab);
    if (!texture)
        return;
    // The cast gives null when there is no settings window, and then the pick changes just the
    // list's selection.
    auto* settings = dynamic_cast<BrushParamDialog*>(mainWindow ? mainWindow->brushParamWindow : nullptr);
    if (settings) {
        for (int kind : {int(kBrushPattern), int(kBrushTile)}) {
            BrushObject& record = settings->kindRecords[kind];
            record.SetPicture(texture->picture);
            record.textureId = texture->picture ? uint32_t(texture->picture->id) : 0;
            // The peak belongs to the previous picture: the next path stroke measures the new one.
            record.patternPeak = -1;
        }
        // The kind records above are updated even if the window is not ready; this test guards
        // only its controls and preview.
        if (settings->IsReady()) {
            if (settings->currentKind == kBrushPattern || settings->currentKind == kBrushTile) {
                settings->RedrawPreview();
            } else if (settings->kindRadio) {
                // Radio positions run one below the kind values, so kind 2 selects position 1.
                settings->kindRadio->SetSelection(settings->lastPatternKind - 1);
                settings->SetKind(settings->lastPatternKind);
            }
        }
    }
    SetSelectedEntry(tab, entry);
}

// AddEntry refuses while the list control does not exist, so entries can be read only once the
// panel has its items.
bool TextureListDialog::ReadEntry(KRFile& file, uint32_t version, int tab)
{
    RegisterTexture texture;
    if (!texture.Read(file, version, BytesLeft(file)))
        return false;
    return AddEntry(texture, tab) >= 0;
}

// The indexes are not checked here; WriteTab stays within the tab and entry counts.
bool TextureListDialog::WriteEntry(KRFile& file, int tab, int entry)
{
    return tabs[tab].entries[entry].Write(file);
}

// ReadTab divides the remaining bytes by this to refuse impossible counts: with 100 bytes left in
// version 1, 100 / 11 allows 9 entries and a count of 10 fails. A value above the true minimum
// would reject good files.
int64_t TextureListDialog::MinEntryBytes(uint32_t version) const
{
    return version >= 1 ? kMinRecordBytes + 4 : kMinRecordBytes;
}

KRString TextureListDialog::GetEntryName(int tab, int entry) const
{
    return tabs[tab].entries[entry].name;
}

void TextureListDialog::SetEntryName(int tab, int entry, const KRString& name)
{
    tabs[tab].entries[entry].name = name;
}

void PictureListItemTexture::DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32* frameBuffer, int x, int y,
                                      int width, int, int)
{
    // The cast holds because NewCell passes the dialog itself as the panel. The record is looked
    // up by tab and entry at each drawing, so no pointer into the array is kept while entries
    // move.
    auto* owner = static_cast<TextureListDialog*>(panel);
    RegisterTexture* texture = owner ? owner->GetEntry(entry, tab) : nullptr;
    if (!texture)
        return;
    KRBitmap* preview = texture->preview ? texture->preview->GetBitmap() : nullptr;
    DrawPictureCell(frameBuffer, x, y, width, selected, preview, texture->name, owner->GetCaptionFont());
}

// The caller owns the result and must delete it; null means that the bitmap or its pixels could
// not be made.
KRBitmap* NewWhiteBitmap(int width, int height)
{
    auto* bitmap = new KRBitmap();
    if (!bitmap->Create(width, height) || !bitmap->GetPixels()) {
        delete bitmap;
        return nullptr;
    }
    bitmap->Fill(width, height, kOpaqueWhite);
    return bitmap;
}

// The brush settings window reads it at start-up when its own settings are missing.
KRBitmapObject* FirstTexturePicture(MainWindow* main)
{
    // The picture is lent, as in FirstPicture: the list's records hold the references.
    return main && main->textureListWindow ? main->textureListWindow->FirstPicture() : nullptr;
}
