#include "foundation/imaging/KRImageLayer.h"

#include <cstdlib>
#include <cstring>

#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

uint8_t* AllocateMaskFromHeap(size_t bytes)
{
    return static_cast<uint8_t*>(std::calloc(bytes, 1));
}

void ReleaseMaskToHeap(uint8_t* block)
{
    std::free(block);
}

// Placements come from files: a sum past the int32 range lands outside any target instead of
// wrapping back into it.
int32_t AddClamped(int32_t a, int32_t b)
{
    const int64_t sum = int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

} // namespace

KRImageLayerMaskMemory theImageLayerMaskMemory = {AllocateMaskFromHeap, ReleaseMaskToHeap};

// ---- KRImageLayer -------------------------------------------------------------------------------

KRImageLayer::~KRImageLayer() = default;

// The tree step decides: when a child's clone fails nothing of this layer's own is copied.
bool KRImageLayer::Copy(const VMBase* from)
{
    if (!from || from == this)
        return true;
    if (!VMObjectLayer::Copy(from))
        return false;
    if (from->IsKindOf(KRImageLayerClassId::kLayer))
        SetAttachment(static_cast<const KRImageLayer*>(from)->attachment);
    return true;
}

uint32_t KRImageLayer::GetClassId() const
{
    return KRImageLayerClassId::kLayer;
}

bool KRImageLayer::IsKindOf(uint32_t classId) const
{
    return classId == KRImageLayerClassId::kLayer || VMObjectLayer::IsKindOf(classId);
}

void KRImageLayer::Destroy()
{
    if (attachment) {
        VMValue* held = attachment;
        attachment = nullptr;
        held->Release();
    }
    ReleaseTree();
    ReleaseMembers();
    delete this;
}

VMValue* KRImageLayer::GetAttachment() const
{
    return attachment;
}

void KRImageLayer::SetAttachment(VMValue* v)
{
    if (v)
        v->AddRef();
    VMValue* old = attachment;
    attachment = v;
    if (old)
        old->Release();
}

bool KRImageLayer::IsDrawLayer() const
{
    return false;
}

bool KRImageLayer::IsClipping() const
{
    return false;
}

// Children of another class (a plain node from Clone) take no part in compositing.
KRImageLayer* KRImageLayer::GetImageChild(int32_t i) const
{
    VMObjectLayer* c = GetChild(i);
    return c && c->IsKindOf(KRImageLayerClassId::kLayer) ? static_cast<KRImageLayer*>(c) : nullptr;
}

// A clipping group is a base layer with one or more clipping layers directly above it. The base
// writes its coverage into a cleared mask and each clipping layer is drawn through it. One mask
// serves every group of this list and is cleared per group; a group inside a child's own list
// gets a mask of its own. Without a mask a group's clipping layers are left out: drawing them
// unclipped would paint where the base leaves the picture empty.
void KRImageLayer::CompositeChildren(KRBitmap* target, int32_t x, int32_t y, int32_t opacity)
{
    const int32_t n = GetTreeChildCount();
    if (n == 0 || !target || target->GetWidth() <= 0 || target->GetHeight() <= 0)
        return;
    const size_t maskBytes = size_t(target->GetWidth()) * size_t(target->GetHeight());
    uint8_t* mask = nullptr;
    bool maskActive = false;
    for (int32_t i = n - 1; i >= 0; i--) {
        KRImageLayer* c = GetImageChild(i);
        if (!c)
            continue;
        const KRImageLayer* above = i > 0 ? GetImageChild(i - 1) : nullptr;
        const bool aboveClips = above && above->IsClipping();
        bool base = false;
        if (aboveClips && !maskActive) {
            if (!mask) {
                mask = theImageLayerMaskMemory.allocate(maskBytes);
                if (!mask)
                    theTraceLog.Write("[KRImageLayer::Composite]マスクが作成できない(%d x %d)。クリッピングを描画しない。\n",
                                      target->GetWidth(), target->GetHeight());
            }
            if (mask)
                std::memset(mask, 0, maskBytes);
            maskActive = true;
            base = true;
        }
        if (!maskActive || base || mask)
            c->Composite(target, x, y, opacity, maskActive ? mask : nullptr, base && mask);
        if (!aboveClips)
            maskActive = false;
    }
    if (mask)
        theImageLayerMaskMemory.release(mask);
}

// ---- KRImageRootLayer ---------------------------------------------------------------------------

KRImageRootLayer::KRImageRootLayer() : KRImageLayer(nullptr)
{
    VMString text("root");
    SetName(&text);
}

KRImageRootLayer::~KRImageRootLayer() = default;

bool KRImageRootLayer::Copy(const VMBase* from)
{
    if (!from || from == this)
        return true;
    if (!KRImageLayer::Copy(from))
        return false;
    if (from->IsKindOf(KRImageLayerClassId::kRoot)) {
        const KRImageRootLayer* other = static_cast<const KRImageRootLayer*>(from);
        width = other->width;
        height = other->height;
        reserved = other->reserved;
    }
    return true;
}

uint32_t KRImageRootLayer::GetClassId() const
{
    return KRImageLayerClassId::kRoot;
}

bool KRImageRootLayer::IsKindOf(uint32_t classId) const
{
    return classId == KRImageLayerClassId::kRoot || KRImageLayer::IsKindOf(classId);
}

void KRImageRootLayer::Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacityPercent, uint8_t*, bool)
{
    CompositeChildren(target, x, y, opacityPercent);
}

// ---- KRImageLevelLayer --------------------------------------------------------------------------

KRImageLevelLayer::KRImageLevelLayer(const VMString* name) : KRImageLayer(name), subObjects(new VMObjectArray) {}

KRImageLevelLayer::~KRImageLevelLayer() = default;

bool KRImageLevelLayer::Copy(const VMBase* from)
{
    if (!from || from == this)
        return true;
    if (!KRImageLayer::Copy(from))
        return false;
    if (from->IsKindOf(KRImageLayerClassId::kLevel)) {
        const KRImageLevelLayer* other = static_cast<const KRImageLevelLayer*>(from);
        blendMode = other->blendMode;
        opacity = other->opacity;
        visible = other->visible;
        clipping = other->clipping;
        flag15 = other->flag15;
        flagsHigh = other->flagsHigh;
        reserved = other->reserved;
        offset = other->offset;
        if (subObjects && !subObjects->Copy(other->subObjects))
            return false;
    }
    return true;
}

uint32_t KRImageLevelLayer::GetClassId() const
{
    return KRImageLayerClassId::kLevel;
}

bool KRImageLevelLayer::IsKindOf(uint32_t classId) const
{
    return classId == KRImageLayerClassId::kLevel || KRImageLayer::IsKindOf(classId);
}

void KRImageLevelLayer::Destroy()
{
    if (subObjects) {
        VMObjectArray* held = subObjects;
        subObjects = nullptr;
        held->Release();
    }
    KRImageLayer::Destroy();
}

bool KRImageLevelLayer::IsClipping() const
{
    return clipping != 0;
}

// A group neither reads nor writes the mask it is given: its children start a mask context of
// their own, so a clipping layer above a group draws nothing.
void KRImageLevelLayer::Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacityPercent, uint8_t*, bool)
{
    if (!visible)
        return;
    const int32_t c = int32_t(int64_t(opacityPercent) * opacity / 100);
    if (c <= 0)
        return;
    CompositeChildren(target, x, y, c);
}

// ---- KRImageDrawLayer ---------------------------------------------------------------------------

KRImageDrawLayer::KRImageDrawLayer(const VMString* name) : KRImageLevelLayer(name) {}

KRImageDrawLayer::~KRImageDrawLayer() = default;

// The picture is shared, not duplicated: both layers then hold the same bitmap object.
bool KRImageDrawLayer::Copy(const VMBase* from)
{
    if (!from || from == this)
        return true;
    if (!KRImageLevelLayer::Copy(from))
        return false;
    if (from->IsKindOf(KRImageLayerClassId::kDraw)) {
        const KRImageDrawLayer* other = static_cast<const KRImageDrawLayer*>(from);
        placement = other->placement;
        SetBitmapObject(other->bitmapObject);
    }
    return true;
}

uint32_t KRImageDrawLayer::GetClassId() const
{
    return KRImageLayerClassId::kDraw;
}

bool KRImageDrawLayer::IsKindOf(uint32_t classId) const
{
    return classId == KRImageLayerClassId::kDraw || KRImageLevelLayer::IsKindOf(classId);
}

void KRImageDrawLayer::Destroy()
{
    SetBitmapObject(nullptr);
    placement = VMRect();
    KRImageLevelLayer::Destroy();
}

bool KRImageDrawLayer::IsDrawLayer() const
{
    return true;
}

VMBitmapObject* KRImageDrawLayer::GetBitmapObject() const
{
    return bitmapObject;
}

void KRImageDrawLayer::SetBitmapObject(VMBitmapObject* object)
{
    if (object)
        object->AddRef();
    VMBitmapObject* old = bitmapObject;
    bitmapObject = object;
    if (old)
        old->Release();
}

KRBitmap* KRImageDrawLayer::GetBitmap(bool detach)
{
    if (!bitmapObject)
        return nullptr;
    if (!detach)
        return bitmapObject->GetBitmap();
    KRBitmap* taken = bitmapObject->TakeBitmap();
    SetBitmapObject(nullptr);
    placement = VMRect();
    return taken;
}

// The children lie beneath the picture and are drawn first. Only a 32-bit target without a
// palette can take the picture; any other is left as it is.
void KRImageDrawLayer::Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacityPercent, uint8_t* mask,
                                 bool maskBase)
{
    if (!visible)
        return;
    const int32_t c = int32_t(int64_t(opacityPercent) * opacity / 100);
    if (c < 1)
        return;
    CompositeChildren(target, x, y, c);
    const bool clip = mask && clipping;
    KRBitmap* picture = GetBitmap(false);
    if (!picture || !target || target->IsPaletted() || target->GetFormat() != kKRBitmapNative)
        return;
    if (target->IsCompressed())
        target->Expand();
    uint32_t* pixels = target->GetPixels();
    if (!pixels)
        return;
    picture->Composite(pixels, target->GetWidth(), target->GetHeight(), AddClamped(x, placement.left),
                       AddClamped(y, placement.top), blendMode, c, mask, maskBase && mask, clip);
}
