/*
 * Registers grey textures from two sources, the selection on the active document or an image file
 * the user picks. Either way the current layer is rendered over opaque white into a 32-bit bitmap
 * of 1 to kSideMax a side, and RegisterPicture then asks for a name, converts the pixels to grey
 * and adds the result to the shown tab. The colour bitmap changes owner at that call, so the
 * callers do not touch it afterwards. A document loaded from a file belongs to the registration
 * and is deleted before the name is asked for.
 */
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/panels/TextureListDialog.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileDialog.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

constexpr char kNoSelection[] = "テクスチャに登録する範囲を選択してください。";
// Both numbers are filled from kSideMax, so the text names 512×512.
constexpr char kSizeMessage[] = "登録可能な画像サイズは%d×%dです。";
constexpr char kFailed[] = "テクスチャの登録に失敗しました。";
constexpr char kFileFailed[] = "テクスチャの登録に失敗しました";
constexpr char kNamePrompt[] = "テクスチャの名前を入力してください";

// The lead-byte ranges of Shift_JIS. The gap from 0xA0 to 0xDF holds the single-byte half-width
// katakana, which must not swallow the byte after them.
bool IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// RenderOverWhite indexes the layer list without checks, so this has to hold immediately before it
// is called. A null entry in the list counts as no layer.
bool CanTakeLayer(DocumentWindow* document)
{
    return document->toolMode == -1 && document->currentLayer >= 0 &&
           document->currentLayer < document->layers.GetCount() && document->layers[document->currentLayer];
}

// The current layer's pixels of the canvas rectangle composited over opaque white; null when the
// bitmap cannot be made. The caller checks the size first, so nothing larger than the limit is made.
KRBitmap* RenderOverWhite(DocumentWindow* document, const VMRect& area)
{
    KRBitmap* bitmap = NewWhiteBitmap(area.GetWidth(), area.GetHeight());
    if (bitmap)
        document->layers[document->currentLayer]->RenderARGB32(bitmap->GetPixels(), area, area, true);
    return bitmap;
}

bool FitsTexture(int width, int height)
{
    return width >= 1 && width <= TextureListDialog::kSideMax && height >= 1 &&
           height <= TextureListDialog::kSideMax;
}

} // namespace

KRString TextureNameFromPath(const char* path)
{
    if (!path)
        return KRString("");
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    size_t start = 0;
    for (size_t i = 0; bytes[i]; i++) {
        // A trail byte may equal a backslash: the katakana "ソ" is 0x83 0x5C. Skipping the pair
        // keeps it from being taken for a separator. A lead byte right before the terminator is
        // not skipped, or the loop would run past the end.
        if (IsLeadByte(bytes[i]) && bytes[i + 1]) {
            i++;
            continue;
        }
        if (bytes[i] == '\\')
            start = i + 1;
    }
    // For "C:\img\a.b.png" start is 7 and end stops at 8, which gives "a". A title that begins
    // with a dot gives an empty name.
    size_t end = start;
    while (bytes[end] && bytes[end] != '.') {
        if (IsLeadByte(bytes[end]) && bytes[end + 1])
            end++;
        end++;
    }
    return KRFormatString("%.*s", int(end - start), path + start);
}

void TextureListDialog::ShowError(const char* text)
{
    AppShowMessageBox(mainWindow, false, text, "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
}

// The selection only gives the rectangle: its shape is not applied, so the texture is the whole
// bounding box of what the user marked.
void TextureListDialog::RegisterFromSelection()
{
    DocumentWindow* document = mainWindow ? mainWindow->GetActiveDocument() : nullptr;
    if (!document)
        return;
    if (!CanTakeLayer(document) || document->selectedCount <= 0) {
        ShowError(kNoSelection);
        return;
    }
    // The layer is tested again after the commit, because the rendering relies on the state the
    // commit leaves.
    if (!document->CommitPendingEdits() || !CanTakeLayer(document))
        return;
    const VMRect& bounds = document->selectionBounds;
    // The selection's right and bottom are inclusive while VMRect's are exclusive: left 10 and
    // right 59 make a width of 50.
    const VMRect area(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1);
    if (!FitsTexture(area.GetWidth(), area.GetHeight())) {
        ShowError(KRFormatString(kSizeMessage, kSideMax, kSideMax).GetData());
        return;
    }
    KRBitmap* colour = RenderOverWhite(document, area);
    if (!colour) {
        ShowError(kFailed);
        return;
    }
    RegisterPicture(colour, nullptr);
}

void TextureListDialog::RegisterFromFile()
{
    if (!mainWindow)
        return;
    int count = 0;
    const KRString filter = mainWindow->GetOpenFilter(count);
    if (count <= 0)
        return;
    char path[MAX_PATH] = {};
    KRWin32FileDialogArgs args;
    KRWin32BuildOpenImageDialog(args, path, count + 1, filter.GetData(), nullptr, mainWindow->GetHandle());
    // With multiple selection the buffer would hold a folder followed by several names instead of
    // the single path read below.
    args.ofn.Flags &= ~static_cast<DWORD>(OFN_ALLOWMULTISELECT);
    args.ofn.nMaxFile = MAX_PATH;
    // The owned windows are disabled only while the dialog runs, and are enabled again before the
    // result is looked at, so a cancel restores them too.
    mainWindow->EnableOwnedWindows(false);
    const bool chosen = AppRunFileDialog(&args.ofn, false);
    mainWindow->EnableOwnedWindows(true);
    if (!chosen)
        return;
    // nFilterIndex counts from 1, so filter 2 gives loader 1. An index outside the count entries,
    // 0 included, gives -1.
    const int chosenIndex = int(args.ofn.nFilterIndex) - 1;
    const int loader = chosenIndex >= 0 && chosenIndex < count ? chosenIndex : -1;
    int code = 0;
    // The document is owned here from now on, so every way out below deletes it. A null result
    // with a code of 0 or less ends without a message.
    DocumentWindow* document = mainWindow->LoadDocument(code, path, loader, true);
    if (!document) {
        if (code > 0) {
            mainWindow->errorPath = path;
            mainWindow->ShowError(code);
        }
        return;
    }
    // Every layer goes into one, so the texture is the picture as the file shows it.
    const int merged = document->layers.GetCount() > 1 ? document->MergeLayers(false, 0, false) : 0;
    if (merged > 0) {
        delete document;
        mainWindow->ShowError(merged);
        return;
    }
    if (!CanTakeLayer(document)) {
        delete document;
        ShowError(kFileFailed);
        return;
    }
    if (!document->CommitPendingEdits()) {
        delete document;
        return;
    }
    // The size is copied because it is tested once more after the document is deleted.
    const int width = document->width;
    const int height = document->height;
    KRBitmap* colour = nullptr;
    if (FitsTexture(width, height) && CanTakeLayer(document))
        colour = RenderOverWhite(document, VMRect(0, 0, width, height));
    delete document;
    // The size is tested before the bitmap, since an unsuitable size also leaves colour null and
    // would otherwise get the general failure message.
    if (!FitsTexture(width, height)) {
        ShowError(KRFormatString(kSizeMessage, kSideMax, kSideMax).GetData());
        return;
    }
    if (!colour) {
        ShowError(kFailed);
        return;
    }
    RegisterPicture(colour, TextureNameFromPath(path).GetData());
}

void TextureListDialog::RegisterPicture(KRBitmap* colour, const char* initialName)
{
    const KRString name = AppRunNameEntry(mainWindow, this, initialName, kNamePrompt, 1, kNameMax);
    // A name that is missing, empty or over the limit ends the registration without a message.
    if (!name.GetBuffer() || name.GetLength() < 1 || name.GetLength() > kNameMax) {
        delete colour;
        return;
    }
    KRBitmap* grey = colour->CreateGrayscale();
    delete colour;
    if (!grey) {
        ShowError(kFailed);
        return;
    }
    auto* picture = new KRBitmapObject(grey, name.GetData());
    // The id comes from the grey pixels, not the name, so the same picture registered under two
    // names has one id. FindTextureImage searches by it.
    picture->id = int32_t(grey->GetCRC());
    // This reference holds the picture during AddTexture, whose entry takes its own. It is given
    // back below whether or not the texture was added.
    picture->AddRef();
    if (AddTexture(name.GetData(), picture) < 0)
        ShowError(kFailed);
    picture->Release();
}
