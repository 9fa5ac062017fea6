#include "app/render3d/ModelLayerObject.h"

#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "foundation/imaging/KRPixel64Composite.h"

namespace {

const char kOwnSetName[] = "ローカルカメラ";

// Flags of the composite above the pixel routine's byte that a layer answers.
constexpr int kCompositeFullOpacity = 0x20000;

// The part that a and b share on a picture of width x height, right and bottom exclusive.
VMRect OnPicture(const VMRect& a, const VMRect& b, int width, int height)
{
    return VMRect(std::max({a.left, b.left, 0}), std::max({a.top, b.top, 0}), std::min({a.right, b.right, width}),
                  std::min({a.bottom, b.bottom, height}));
}

bool IsEmpty(const VMRect& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

} // namespace

ModelLayerObject::ModelLayerObject(DocumentWindow* document, const char* text, int width, int height,
                                   ExLayerProcess* maker)
    : LayerObjectEx(document, text, maker)
{
    // A size the heap cannot give leaves the layer without a picture, which every use checks.
    auto* made = new KRBitmap();
    if (made->Create(width, height))
        picture = made;
    else
        delete made;
    ownSet = new CameraSet(document, kOwnSetName);
    ownSet->AddRef();
    ownSet->mode = kCameraSetFree;
    ownSet->camera.ConvertToOrbit();
    camera.mode = kCameraLookFrom;
    camera.Init();
    camera.UpdateStamp();
}

ModelLayerObject::~ModelLayerObject()
{
    delete picture;
    if (ownSet)
        ownSet->Release();
}

void ModelLayerObject::Clear()
{
    models.RemoveAll();
    if (ownSet) {
        if (editSet == ownSet)
            editSet = nullptr;
        ownSet->Release();
        ownSet = nullptr;
    }
    delete picture;
    picture = nullptr;
    DeleteSwapFile(true);
}

uint32_t ModelLayerObject::GetTypeTag()
{
    return kTypeTag;
}

KRString ModelLayerObject::GetDisplayName()
{
    return KRString("【モデル】");
}

LayerObject* ModelLayerObject::Clone(bool, bool, bool, int width, int height)
{
    if (width <= 0 || height <= 0) {
        width = owner ? owner->width : 0;
        height = owner ? owner->height : 0;
    }
    name.Terminate();
    auto* copy = new ModelLayerObject(owner, name.GetData(), width, height, process);
    if (!CopyTo(copy)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool ModelLayerObject::CopyTo(ModelLayerObject* target)
{
    if (!target)
        return false;
    target->owner = owner;
    return true;
}

bool ModelLayerObject::ReadBody(DocumentWindow*, KRFile*, uint32_t typeTag, int)
{
    return typeTag == 0 || typeTag == kTypeTag;
}

bool ModelLayerObject::WriteBody(KRFile*)
{
    return true;
}

// Rows are scanned for their first and last pixel with alpha; rows without one are passed over.
void ModelLayerObject::GetBounds(VMRect& rect, bool whole, bool inclusive)
{
    VMRect own;
    if (picture) {
        const int w = picture->GetWidth();
        const int h = picture->GetHeight();
        if (whole) {
            own = VMRect(0, 0, w, h);
        } else {
            const uint32_t* pixels = picture->ReadPixels();
            for (int y = 0; y < h; y++) {
                const uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * w;
                int first = 0;
                while (first < w && (row[first] >> 24) == 0)
                    first++;
                if (first == w)
                    continue;
                int last = w - 1;
                while ((row[last] >> 24) == 0)
                    last--;
                if (!own.IsSet()) {
                    own = VMRect(first, y, last + 1, y + 1);
                } else {
                    own.left = std::min(own.left, first);
                    own.right = std::max(own.right, last + 1);
                    own.bottom = y + 1;
                }
            }
        }
    }
    if (inclusive && own.IsSet() && !IsEmpty(own)) {
        own.right--;
        own.bottom--;
    }
    if (whole)
        rect.Union(own);
    else
        rect = own;
}

// The picture is ARGB32 already: a copy takes its rows as they are; laying it over goes through one
// row of 16-bit pixels, converted exactly, so that it blends as any layer's pixels do.
void ModelLayerObject::RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over)
{
    if (!dst || !picture)
        return;
    const int pw = picture->GetWidth();
    const int ph = picture->GetHeight();
    const VMRect area = OnPicture(clip, dstRect, pw, ph);
    if (IsEmpty(area))
        return;
    const uint32_t* pixels = picture->ReadPixels();
    const int count = area.right - area.left;
    const int dstWidth = dstRect.GetWidth();
    const int dstHeight = dstRect.GetHeight();
    if (!over) {
        for (int y = area.top; y < area.bottom; y++) {
            std::memcpy(dst + static_cast<ptrdiff_t>(y - dstRect.top) * dstWidth + (area.left - dstRect.left),
                        pixels + static_cast<ptrdiff_t>(y) * pw + area.left, static_cast<size_t>(count) * 4);
        }
        return;
    }
    KRArray<KRPixel64> row;
    if (!row.SetSize(count))
        return;
    for (int y = area.top; y < area.bottom; y++) {
        KRPixel64FromARGB32(row.GetData(), count, 1, pixels, pw, ph, area.left, y, count, 1);
        KRPixel64ToARGB32(dst, dstWidth, dstHeight, area.left - dstRect.left, y - dstRect.top, row.GetData(), count, 1,
                          0, 0, count, 1, true);
    }
}

// The caller's overlay is the stroke buffer, which is the renderer's target while a model layer is
// current: an extension layer takes no strokes, so it is never laid over the picture. Where the
// picture lies the mark plane is cleared, as a raster layer's tiles clear it.
void ModelLayerObject::Composite(KRPixel64* dst, int w, int h, const VMRect& clip, uint8_t* mask, int flags,
                                 uint8_t maskFlags, const KRPixel64*, bool, const uint8_t* limitMask,
                                 const VMRect& limitRect, bool)
{
    if (!dst || !picture)
        return;
    const int pw = picture->GetWidth();
    const int ph = picture->GetHeight();
    const VMRect area = OnPicture(clip, VMRect(0, 0, w, h), pw, ph);
    if (IsEmpty(area))
        return;
    const int layerOpacity = (flags & kCompositeFullOpacity) ? 100 : opacity;
    KRPixel64CompositeARGB32(dst, w, h, area.left, area.top, picture->ReadPixels(), pw, ph, area.left, area.top,
                             blendMode, true, nullptr, false, limitMask, limitRect, area.right - area.left,
                             area.bottom - area.top, layerOpacity, mask, static_cast<uint8_t>(flags & 0xFF),
                             maskFlags, nullptr);
}

void ModelLayerObject::GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& rect)
{
    if (!dst || stride <= 0 || !picture)
        return;
    const int pw = picture->GetWidth();
    const VMRect area = OnPicture(rect, VMRect(0, 0, stride, height), pw, picture->GetHeight());
    if (IsEmpty(area))
        return;
    const int shift = channel == 0 ? 16 : channel == 1 ? 8 : channel == 3 ? 24 : 0;
    const uint32_t* pixels = picture->ReadPixels();
    for (int y = area.top; y < area.bottom; y++) {
        const uint32_t* in = pixels + static_cast<ptrdiff_t>(y) * pw;
        uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
        for (int x = area.left; x < area.right; x++)
            out[x] = static_cast<uint8_t>(in[x] >> shift);
    }
}

bool ModelLayerObject::OnToolCommand(int64_t, int64_t, const void*, int, const void*, int, bool)
{
    return true;
}

// Camera layers lend their current set to every model layer of the document, in layer order.
CameraSet* ModelLayerObject::GetCameraSet()
{
    if (owner) {
        for (int i = 0; i < owner->layers.GetCount(); i++) {
            LayerObject* layer = owner->layers[i];
            if (!layer->IsExLayer(true))
                continue;
            auto* exLayer = dynamic_cast<LayerObjectEx*>(layer);
            if (!exLayer || !exLayer->process || exLayer->process->GetLayerTypeTag() != kCameraLayerTag)
                continue;
            if (auto* set = static_cast<CameraSet*>(exLayer->QueryByTag(0, 0)))
                return set;
        }
    }
    return ownSet;
}

ModelToolWindow* ModelLayerObject::GetToolWindow() const
{
    auto* internal = dynamic_cast<InternalExLayerProcess*>(process);
    return internal ? internal->GetModelToolWindow() : nullptr;
}
