#pragma once

#include <cstdint>

#include "foundation/value/VMValue.h"

class VMString;
// The decoded raster of the imaging layer; a bitmap object only holds and deletes it.
class KRBitmap;

// A reference-counted value with a name. The name hash identifies the object where names are
// compared (the CRC-32 of the name with ASCII letters folded, so "Layer" and "LAYER" match).
class VMObject : public VMValue {
public:
    explicit VMObject(const VMString* name = nullptr);

    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    uint32_t GetHash() const override;
    void Destroy() override;
    bool IsObject() const override;
    VMString* ToString() override;

    // The name with a reference the caller releases; without a name, "0x%08x" of the hash, or an
    // empty string when the hash is 0 too.
    virtual VMString* GetDisplayName();
    virtual int32_t GetRefCount() const;
    virtual uint32_t SetName(const VMString* text);
    // Keeps the given hash as it is (a hash read from a file stays valid for a name that is not).
    virtual void SetNameHash(const VMString* text, uint32_t hash);
    virtual int Reserved38();
    virtual void Reserved39();
    virtual int Reserved40();
    virtual void Reserved41();

    // The name string itself, without a reference; null only after Destroy.
    const VMString* GetName() const { return name; }

protected:
    ~VMObject() override;
    void ReleaseMembers();

    VMString* name = nullptr;
    uint32_t nameHash = 0;
};

// A named holder of one decoded bitmap of a texture layer and of one further value.
class VMBitmapObject : public VMObject {
public:
    explicit VMBitmapObject(const VMString* name = nullptr) : VMObject(name) {}

    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    void Destroy() override;

    KRBitmap* GetBitmap() const { return bitmap; }
    // Takes ownership: the bitmap is deleted with the object, a bitmap held before at once.
    void SetBitmap(KRBitmap* value);
    // Hands the bitmap over to the caller, who deletes it; the object holds none afterwards.
    KRBitmap* TakeBitmap()
    {
        KRBitmap* held = bitmap;
        bitmap = nullptr;
        return held;
    }
    VMValue* GetAttachment() const { return attachment; }
    // Holds one reference of its own to the value.
    void SetAttachment(VMValue* value);

protected:
    ~VMBitmapObject() override;
    static void DeleteBitmap(KRBitmap* value);

    uint32_t reserved = 0;
    KRBitmap* bitmap = nullptr;
    VMValue* attachment = nullptr;
};
