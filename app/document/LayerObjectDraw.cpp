#include "app/document/LayerObjectDraw.h"

#include <windows.h>

#include "app/document/ImageBlock.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"

LayerObjectDraw::LayerObjectDraw(DocumentWindow* document) : LayerObject(document, "") {}

LayerObjectDraw::LayerObjectDraw(DocumentWindow* document, const char* text, int w, int h)
    : LayerObject(document, text)
{
    SetSize(w, h, false);
}

LayerObjectDraw::~LayerObjectDraw()
{
    delete thumbnail;
    thumbnail = nullptr;
    DeleteSwapFile(true);
    FreeBlocks();
}

void LayerObjectDraw::Clear()
{
    DeleteSwapFile(true);
    FreeBlocks();
}

uint32_t LayerObjectDraw::GetTypeTag()
{
    return kLayerTagDraw;
}

int LayerObjectDraw::GetKind()
{
    return kLayerKindDraw;
}

KRString LayerObjectDraw::GetDisplayName()
{
    return FormatDisplayName("%s【描画】");
}

LayerObject* LayerObjectDraw::Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int w, int h)
{
    name.Terminate();
    auto* copy = new LayerObjectDraw(owner, name.GetData(), w > 0 ? w : width, h > 0 ? h : height);
    if (!CopyTo(copy, copyPixels, copySubLayers, copySubLayerPixels, w, h)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool LayerObjectDraw::HasPixels()
{
    return true;
}

bool LayerObjectDraw::CanSetBlendMode()
{
    return true;
}

bool LayerObjectDraw::CanSetOpacity()
{
    return true;
}

bool LayerObjectDraw::CanMaskWithBelow()
{
    return true;
}

bool LayerObjectDraw::IsPixelEditable()
{
    return true;
}

int LayerObjectDraw::GetGroup()
{
    return group;
}

// Swap file: i32 tile count, then each tile's record (rectangle as four i32, then its pixels). The
// pixels go back to the heap only after every write and the close succeeded; a partial file is
// deleted and the layer stays as it was.
bool LayerObjectDraw::SwapOut(const KRString& directory, bool ownPixels, bool subLayers)
{
    if (ownPixels && swapPath.IsEmpty()) {
        if (directory.IsEmpty())
            return false;
        KRString dir = directory;
        dir.Terminate();
        KRString path = KRFormatString("%s\\%08x.dat", dir.GetData(), static_cast<uint32_t>(uniqueId));
        path.Terminate();
        if (!WriteSwapFile(path)) {
            DeleteFileA(path.GetData());
            return false;
        }
        DropTilePixels(tiles.GetCount());
        swapPath = path;
    }
    return !subLayers || SwapOutSubLayers(directory);
}

bool LayerObjectDraw::WriteSwapFile(const KRString& path)
{
    KRWin32File* file = KRWin32OpenFile(path.GetData(), KRFileModeWrite);
    if (!file)
        return false;
    bool written = file->WriteInt32(tiles.GetCount());
    for (int i = 0; written && i < tiles.GetCount(); i++)
        written = tiles[i]->Write(file);
    const bool closed = file->Close(false);
    delete file;
    return written && closed;
}

// All or nothing: a file that is missing, short or does not match the tile list leaves every tile
// without pixels again and keeps the file and its path, so a later attempt starts from the same
// state instead of finding some tiles loaded.
bool LayerObjectDraw::SwapIn(bool subLayers)
{
    if (!swapPath.IsEmpty()) {
        int loaded = 0;
        if (!ReadSwapFile(loaded)) {
            DropTilePixels(loaded);
            return false;
        }
        DeleteSwapFile(false);
    }
    return !subLayers || SwapInSubLayers();
}

// loaded counts the tiles, from the first, that took pixels from the file.
bool LayerObjectDraw::ReadSwapFile(int& loaded)
{
    swapPath.Terminate();
    KRWin32File* file = KRWin32OpenFile(swapPath.GetData(), 0);
    if (!file)
        return false;
    const int32_t count = file->ReadInt32(-1);
    bool read = file->ok && count == tiles.GetCount();
    while (read && loaded < tiles.GetCount()) {
        read = tiles[loaded]->Read(file);
        if (read)
            loaded++;
    }
    file->Close(false);
    delete file;
    return read;
}

void LayerObjectDraw::DropTilePixels(int count)
{
    for (int i = 0; i < count && i < tiles.GetCount(); i++) {
        FreePixelMemory(tiles[i]->pixels);
        tiles[i]->pixels = nullptr;
    }
}

void LayerObjectDraw::FreeBlocks()
{
    for (int i = 0; i < tiles.GetCount(); i++)
        delete tiles[i];
    tiles.RemoveAll();
}

void LayerObjectDraw::ClearAll()
{
    DeleteSwapFile(false);
    FreeBlocks();
    DrawThumbnailBackground(VMRect(0, 0, kThumbnailWidth, kThumbnailHeight));
    UpdateThumbnail(VMRect(0, 0, width, height));
}

// The tiles overlapping the rectangle are merged with it into one union, which grows by every
// further tile it overlaps until a whole pass adds none; the union's tile takes their pixels and
// replaces them. Touching is not overlapping, so tiles never overlap. The new tile is in the list
// before any old one leaves it, so a list that cannot grow loses nothing.
int LayerObjectDraw::GetBlock(const VMRect& rect)
{
    if (rect.left > rect.right || rect.top > rect.bottom || !SwapIn(false))
        return -1;
    VMRect u = rect;
    bool merged = false;
    for (int i = 0; i < tiles.GetCount(); i++) {
        const VMRect& r = tiles[i]->rect;
        if (RectContains(r, rect))
            return i;
        if (RectsOverlap(r, rect)) {
            u = RectUnion(u, r);
            merged = true;
        }
    }
    for (bool grew = merged; grew;) {
        grew = false;
        for (int i = 0; i < tiles.GetCount(); i++) {
            const VMRect& r = tiles[i]->rect;
            if (!RectContains(u, r) && RectsOverlap(r, u)) {
                u = RectUnion(u, r);
                grew = true;
            }
        }
    }
    if (!ImageBlock::IsValidSize(u.GetWidth(), u.GetHeight()))
        return -1;
    auto* tile = new ImageBlock(u);
    if (!tile->pixels) {
        delete tile;
        return -1;
    }
    const int index = tiles.Add(tile);
    if (index < 0) {
        delete tile;
        return -1;
    }
    if (!merged)
        return index;
    for (int i = index - 1; i >= 0; i--) {
        ImageBlock* old = tiles[i];
        if (RectContains(u, old->rect)) {
            tile->CopyFrom(old);
            delete old;
            tiles.Remove(i);
        }
    }
    return tiles.GetCount() - 1;
}

// A failure part-way leaves the tiles already processed in their cut form.
bool LayerObjectDraw::Crop(const VMRect& rect, bool subLayers)
{
    if (!SwapIn(false))
        return false;
    for (int i = tiles.GetCount() - 1; i >= 0; i--) {
        ImageBlock* tile = tiles[i];
        if (RectContains(rect, tile->rect))
            continue;
        if (RectsOverlap(tile->rect, rect)) {
            auto* cut = new ImageBlock(RectIntersection(tile->rect, rect));
            if (!cut->pixels) {
                delete cut;
                return false;
            }
            cut->CopyFrom(tile);
            tiles[i] = cut;
            delete tile;
        } else {
            delete tile;
            tiles.Remove(i);
        }
    }
    if (subLayers) {
        for (int i = 0; i < GetSubLayerCount(); i++) {
            LayerObject* layer = GetSubLayer(i);
            if (layer && layer->HasPixels() && !static_cast<LayerObjectDraw*>(layer)->Crop(rect, true))
                return false;
        }
    }
    return true;
}

void LayerObjectDraw::Move(int dx, int dy)
{
    for (int i = 0; i < tiles.GetCount(); i++) {
        VMRect& r = tiles[i]->rect;
        r = VMRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
    }
}

// The image area keeps the layer's aspect inside 56 x 40: full height unless that is too wide, then
// full width, centred either way.
void LayerObjectDraw::SetSize(int w, int h, bool render)
{
    delete thumbnail;
    thumbnail = nullptr;
    width = w;
    height = h;
    imageArea = VMRect();
    if (w <= 0 || h <= 0)
        return;
    thumbnail = new KRBitmap(kThumbnailWidth, kThumbnailHeight);
    int tw = static_cast<int>(int64_t(w) * kThumbnailHeight / h);
    int th = kThumbnailHeight;
    if (tw > kThumbnailWidth) {
        tw = kThumbnailWidth;
        th = static_cast<int>(int64_t(h) * kThumbnailWidth / w);
    }
    const int left = (kThumbnailWidth - tw) / 2;
    const int top = (kThumbnailHeight - th) / 2;
    imageArea = VMRect(left, top, left + tw, top + th);
    DrawThumbnailBackground(VMRect(0, 0, kThumbnailWidth, kThumbnailHeight));
    if (render)
        UpdateThumbnail(VMRect(0, 0, w, h));
}

// Grey outside the image area, the 8 x 8 chequerboard inside it.
void LayerObjectDraw::DrawThumbnailBackground(const VMRect& rect)
{
    if (!thumbnail)
        return;
    uint32_t* pixels = thumbnail->GetPixels();
    if (!pixels)
        return;
    const int tw = thumbnail->GetWidth();
    const VMRect r = RectIntersection(rect, VMRect(0, 0, tw, thumbnail->GetHeight()));
    for (int y = r.top; y < r.bottom; y++) {
        uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * tw;
        const bool rowInside = y >= imageArea.top && y < imageArea.bottom;
        for (int x = r.left; x < r.right; x++) {
            if (rowInside && x >= imageArea.left && x < imageArea.right)
                row[x] = ((x / 8 + y / 8) % 2 == 0) ? 0xFFFFFFFFu : 0xFFC0C0C0u;
            else
                row[x] = 0xFFC0C0C0u;
        }
    }
}

void LayerObjectDraw::UpdateThumbnail(const VMRect& rect)
{
    if (!thumbnail || !SwapIn(false))
        return;
    for (int i = 0; i < tiles.GetCount(); i++) {
        if (RectsOverlap(tiles[i]->rect, rect))
            tiles[i]->RenderThumbnail(thumbnail, imageArea, width, height, rect);
    }
}

// Attributes, then the tiles and the thumbnail, then the sub-layers at their own indexes. A sub-layer
// that cannot be copied fails the whole copy rather than leaving a gap the caller cannot see.
bool LayerObjectDraw::CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                             int w, int h)
{
    if (!target)
        return false;
    CopyAttributes(target);
    target->group = group;
    target->pivotSet = pivotSet;
    target->pivotX = pivotX;
    target->pivotY = pivotY;
    if (copyPixels) {
        if (!SwapIn(false))
            return false;
        for (int i = 0; i < tiles.GetCount(); i++) {
            ImageBlock* copy = tiles[i]->Clone();
            if (!copy)
                return false;
            if (target->tiles.Add(copy) < 0) {
                delete copy;
                return false;
            }
        }
        if (target->thumbnail) {
            if (w > 0 || h > 0)
                target->UpdateThumbnail(VMRect(0, 0, target->width, target->height));
            else if (thumbnail)
                thumbnail->CopyTo(target->thumbnail);
        }
    }
    if (copySubLayers) {
        for (int i = 0; i < GetSubLayerCount(); i++) {
            LayerObject* layer = GetSubLayer(i);
            LayerObject* copy = layer ? layer->Clone(copySubLayerPixels, false, false, w, h) : nullptr;
            if (layer && !copy)
                return false;
            if (target->InsertSubLayer(i, copy) < 0) {
                delete copy;
                return false;
            }
        }
    }
    return true;
}
