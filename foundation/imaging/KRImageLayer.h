#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value/VMIntSeq.h"
#include "foundation/value/VMFloatSeq.h"
#include "foundation/value/VMObjectLayer.h"

class KRBitmap;
class VMBitmapObject;
class VMObjectArray;

// Class identifiers of the image layer tree: the text hash of each lower-cased class name.
namespace KRImageLayerClassId {
constexpr uint32_t kLayer = VMClassIdOf("KRImageLayer");
constexpr uint32_t kRoot = VMClassIdOf("KRImageRootLayer");
constexpr uint32_t kLevel = VMClassIdOf("KRImageLevelLayer");
constexpr uint32_t kDraw = VMClassIdOf("KRImageDrawLayer");
} // namespace KRImageLayerClassId

// Where the clipping-group masks come from: zero-filled bytes or null, and their release. The
// default uses the C heap; a test replaces the pair to make an allocation fail.
struct KRImageLayerMaskMemory {
    uint8_t* (*allocate)(size_t bytes);
    void (*release)(uint8_t* block);
};
extern KRImageLayerMaskMemory theImageLayerMaskMemory;

// Base of the layers of a small layered picture (the textures of 3D models): a named tree node
// that composites itself onto a 32-bit bitmap. Children are drawn from the last (bottom) to the
// first (top); a layer with clipping set is drawn only where the layer below it covers.
class KRImageLayer : public VMObjectLayer {
public:
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    void Destroy() override;

    // The attached value, without a reference.
    virtual VMValue* GetAttachment() const;
    // Holds one reference of its own to v.
    virtual void SetAttachment(VMValue* v);
    virtual bool IsDrawLayer() const;
    virtual bool IsClipping() const;
    // opacity in percent. mask, when given, is one byte per target pixel: maskBase stores this
    // layer's coverage into it, a clipping layer is scaled by it.
    virtual void Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacity, uint8_t* mask, bool maskBase) = 0;

protected:
    explicit KRImageLayer(const VMString* name) : VMObjectLayer(name) {}
    ~KRImageLayer() override;

    // Composes the child list, each clipping group through a mask of its own.
    void CompositeChildren(KRBitmap* target, int32_t x, int32_t y, int32_t opacity);
    KRImageLayer* GetImageChild(int32_t i) const;

    VMValue* attachment = nullptr;
};

// The top of an image layer tree, named "root", with the size of the composed picture.
class KRImageRootLayer : public KRImageLayer {
public:
    KRImageRootLayer();

    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    // The mask arguments are ignored: the root's children start from no mask.
    void Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacity, uint8_t* mask, bool maskBase) override;

    int32_t width = 0;
    int32_t height = 0;
    int32_t reserved = 0;

protected:
    ~KRImageRootLayer() override;
};

// A group layer: its children drawn at its opacity. The texture reader writes the fields directly
// after construction; compositing reads visible, opacity and clipping.
class KRImageLevelLayer : public KRImageLayer {
public:
    explicit KRImageLevelLayer(const VMString* name);

    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    void Destroy() override;
    bool IsClipping() const override;
    void Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacity, uint8_t* mask, bool maskBase) override;

    const VMObjectArray* GetSubObjects() const { return subObjects; }

    int32_t blendMode = 0; // 0 to 13, the blend mode numbers
    int32_t opacity = 100; // percent
    uint8_t visible = 1;
    uint8_t clipping = 0;
    uint8_t flag15 = 0;     // bit 15 of the stored layer flags; kept, not read
    int32_t flagsHigh = 0;  // the stored layer flags >> 16; kept, not read
    uint8_t reserved = 0;
    VMVector2 offset;       // kept, not used by compositing

protected:
    ~KRImageLevelLayer() override;

    VMObjectArray* subObjects = nullptr;
};

// A layer with one picture at a placement; its children lie beneath the picture.
class KRImageDrawLayer : public KRImageLevelLayer {
public:
    explicit KRImageDrawLayer(const VMString* name);

    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    void Destroy() override;
    bool IsDrawLayer() const override;
    void Composite(KRBitmap* target, int32_t x, int32_t y, int32_t opacity, uint8_t* mask, bool maskBase) override;

    // Without a reference.
    virtual VMBitmapObject* GetBitmapObject() const;
    // Holds one reference of its own to the object.
    virtual void SetBitmapObject(VMBitmapObject* object);
    // The picture, owned by the bitmap object. With detach the caller takes it over and deletes
    // it, and the layer lets go of the bitmap object and its placement.
    virtual KRBitmap* GetBitmap(bool detach);

    // Left and top place the picture in the composed image; its own size gives the extent.
    VMRect placement;

protected:
    ~KRImageDrawLayer() override;

    VMBitmapObject* bitmapObject = nullptr;
};
