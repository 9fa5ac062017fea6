#include "app/document/LayerObject.h"

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBlendMode.h"

namespace {

// Clipboard and paste streams carry their layer headers in the form of this document version.
constexpr int kPasteDocumentVersion = 14;

} // namespace

LayerObject::LayerObject(DocumentWindow* document, const char* text) : KRObject(text ? text : ""), owner(document)
{
    if (owner)
        uniqueId = owner->nextLayerId++;
}

LayerObject::~LayerObject()
{
    LayerObject::DeleteSwapFile(false);
}

// Kinds 3 to 5 and the extension kinds construct their own classes; a layer whose header cannot be
// read is deleted here, so a failure leaves nothing for the caller to clean up.
LayerObject* LayerObject::Create(DocumentWindow* document, KRFile* stream, int kind)
{
    if (!stream)
        return nullptr;
    LayerObject* layer = nullptr;
    switch (kind) {
    case kLayerKindDraw:
        layer = new LayerObjectDraw(document);
        break;
    case kLayerKindPath:
        layer = new PathObject(document);
        break;
    case kLayerKindText:
        layer = new LayerObjectText(document);
        break;
    case kLayerKindPathLayer:
        layer = new LayerObjectPath(document);
        break;
    case kLayerKindEx: {
        const uint32_t tag = stream->ReadUInt32(0);
        MainWindow* main = GetMainWindow();
        if (!stream->ok || !main)
            return nullptr;
        ExLayerProcess* process = main->FindExLayerProcess(tag);
        if (!process)
            return nullptr;
        layer = process->CreateLayer(document);
        break;
    }
    default:
        return nullptr;
    }
    if (!layer)
        return nullptr;
    if (!layer->ReadHeader(stream, kPasteDocumentVersion)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

bool LayerObject::AcceptsTypeTag(uint32_t tag, uint32_t ownTag)
{
    return (tag & 0x00FFFFFF) == (ownTag & 0x00FFFFFF) && (tag >> 24) < uint32_t('3');
}

void LayerObject::Clear()
{
    DeleteSwapFile(true);
}

bool LayerObject::IsVector(bool evenIfRasterised)
{
    return IsText(evenIfRasterised) || IsPathLayer(evenIfRasterised) || IsPath(evenIfRasterised);
}

bool LayerObject::HasPixels()
{
    return false;
}

bool LayerObject::IsText(bool)
{
    return false;
}

bool LayerObject::IsPathLayer(bool)
{
    return false;
}

bool LayerObject::IsPath(bool)
{
    return false;
}

bool LayerObject::IsExLayer(bool)
{
    return false;
}

bool LayerObject::HasSubLayers(bool)
{
    return false;
}

int LayerObject::GetSubLayerCount()
{
    return 0;
}

LayerObject* LayerObject::GetSubLayer(int)
{
    return nullptr;
}

void LayerObject::SetSubLayer(int, LayerObject*)
{
}

int LayerObject::InsertSubLayer(int, LayerObject*)
{
    return -1;
}

bool LayerObject::RemoveSubLayer(int)
{
    return false;
}

int LayerObject::GetCurrentSubLayer()
{
    return -1;
}

int LayerObject::GetEditedSubLayer()
{
    return HasSubLayers(false) ? GetCurrentSubLayer() : -1;
}

void LayerObject::SetCurrentSubLayer(int)
{
}

// A clipping group is a base layer (not masked) and the masked layers above it, each clipped by the
// layer at the next index. The bounds take the sub-layer, the group members below it down to the base
// and, when the layer above is masked, the members above it; missing sub-layers and those without
// pixels are passed over.
void LayerObject::GetSubLayerBounds(int index, VMRect& rect)
{
    const int count = GetSubLayerCount();
    if (index < 0 || index >= count)
        return;
    LayerObject* layer = GetSubLayer(index);
    if (!layer || !layer->HasPixels())
        return;
    layer->GetBounds(rect, true, false);
    if (layer->maskWithBelow) {
        for (int i = index + 1; i < count; i++) {
            LayerObject* below = GetSubLayer(i);
            if (!below || !below->HasPixels())
                continue;
            below->GetBounds(rect, true, false);
            if (!below->maskWithBelow)
                break;
        }
    }
    LayerObject* above = index > 0 ? GetSubLayer(index - 1) : nullptr;
    if (!above || !above->HasPixels() || !above->maskWithBelow)
        return;
    for (int i = index - 1; i >= 0; i--) {
        LayerObject* member = GetSubLayer(i);
        if (!member || !member->HasPixels())
            continue;
        if (!member->maskWithBelow)
            break;
        member->GetBounds(rect, true, false);
    }
}

bool LayerObject::IsUnrasterisedPath()
{
    return false;
}

void LayerObject::SetRasterised(bool) {}

bool LayerObject::HasSwapFile()
{
    return !swapPath.IsEmpty();
}

// The base holds no pixels of its own: only its sub-layers can move out.
bool LayerObject::SwapOut(const KRString& directory, bool, bool subLayers)
{
    return !subLayers || SwapOutSubLayers(directory);
}

bool LayerObject::SwapIn(bool subLayers)
{
    return !subLayers || SwapInSubLayers();
}

bool LayerObject::SwapOutSubLayers(const KRString& directory)
{
    for (int i = 0; i < GetSubLayerCount(); i++) {
        LayerObject* layer = GetSubLayer(i);
        if (layer && !layer->SwapOut(directory, true, true))
            return false;
    }
    return true;
}

bool LayerObject::SwapInSubLayers()
{
    for (int i = 0; i < GetSubLayerCount(); i++) {
        LayerObject* layer = GetSubLayer(i);
        if (layer && !layer->SwapIn(true))
            return false;
    }
    return true;
}

// The path is cleared even when the file will not go: the pixels are no longer in it. Every
// sub-layer is asked even after one failed.
bool LayerObject::DeleteSwapFile(bool subLayers)
{
    bool result = true;
    if (!swapPath.IsEmpty()) {
        swapPath.Terminate();
        result = DeleteFileA(swapPath.GetData()) != 0;
        swapPath.Empty();
    }
    if (subLayers) {
        for (int i = 0; i < GetSubLayerCount(); i++) {
            LayerObject* layer = GetSubLayer(i);
            if (layer && !layer->DeleteSwapFile(true))
                result = false;
        }
    }
    return result;
}

int LayerObject::ReadSubLayers(DocumentWindow*, KRFile*, uint32_t, int)
{
    return -1;
}

bool LayerObject::WriteSubLayers(KRFile*, const KRArray<int>*)
{
    return false;
}

void LayerObject::GetBounds(VMRect&, bool, bool)
{
}

bool LayerObject::CanSetBlendMode()
{
    return false;
}

bool LayerObject::CanSetOpacity()
{
    return false;
}

bool LayerObject::CanMaskWithBelow()
{
    return false;
}

bool LayerObject::IsPixelEditable()
{
    return false;
}

int LayerObject::GetGroup()
{
    return 0;
}

void LayerObject::RenderARGB32(uint32_t*, const VMRect&, const VMRect&, bool)
{
}

void LayerObject::Composite(KRPixel64*, int, int, const VMRect&, uint8_t*, int, uint8_t, const KRPixel64*, bool,
                            const uint8_t*, const VMRect&, bool)
{
}

void LayerObject::CopyPixels(KRPixel64*, const VMRect&, const VMRect&)
{
}

bool LayerObject::PastePixels(const KRPixel64*, int, int, const VMRect&, bool, const uint8_t*, const VMRect&, bool)
{
    return true;
}

void LayerObject::GetChannel(int, uint8_t*, int, int, const VMRect&)
{
}

bool LayerObject::CopyAttributes(LayerObject* target)
{
    if (!target)
        return false;
    target->owner = owner;
    target->visible = visible;
    target->editDisabled = editDisabled;
    target->blendMode = blendMode;
    target->opacity = opacity;
    target->maskWithBelow = maskWithBelow;
    target->protectOpacity = protectOpacity;
    return true;
}

// The body is made in memory first: its length goes before it, and the target need not seek back.
bool LayerObject::WriteTaggedBody(KRFile* stream)
{
    if (!stream)
        return false;
    KRMemoryFile* body = KRCreateMemoryFile(8192);
    if (!body)
        return false;
    const int64_t length = WriteBody(body) ? body->Tell() : -1;
    const bool result = length >= 0 && length <= INT32_MAX && stream->WriteUInt32(GetTypeTag()) &&
                        stream->WriteInt32(static_cast<int32_t>(length)) &&
                        (length == 0 || stream->Write(body->GetBuffer(), 0, static_cast<int32_t>(length)));
    delete body;
    return result;
}

int32_t LayerObject::GetFlagsWord() const
{
    return (visible ? kLayerFlagVisible : 0) | (maskWithBelow ? kLayerFlagMaskWithBelow : 0) |
           (protectOpacity ? kLayerFlagProtectOpacity : 0) | (editDisabled ? kLayerFlagEditDisabled : 0);
}

void LayerObject::SetFlagsWord(int32_t flags)
{
    visible = (flags & kLayerFlagVisible) != 0;
    maskWithBelow = (flags & kLayerFlagMaskWithBelow) != 0;
    protectOpacity = (flags & kLayerFlagProtectOpacity) != 0;
    editDisabled = (flags & kLayerFlagEditDisabled) != 0;
}

// A mode outside 0 to 13 cannot come from a checked header; it shows without a mode name rather than
// reading past the table.
KRString LayerObject::FormatDisplayName(const char* format) const
{
    const char* mode = blendMode >= 0 && blendMode < kKRBlendModeCount ? kKRBlendModeNames[blendMode] : "";
    return KRFormatString(format, mode);
}
