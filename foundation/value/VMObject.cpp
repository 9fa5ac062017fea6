/*
 * Gives reference-counted values a name with an identifying hash, and lets a derived holder add a
 * bitmap and an attached value. SetName derives the hash from the text, while SetNameHash and Copy
 * store one as given, so text and hash may disagree. Teardown runs through Destroy, which releases
 * what is held and then deletes the object.
 */
#include "foundation/value/VMObject.h"

#include "foundation/value/VMString.h"

VMObject::VMObject(const VMString* text) : name(new VMString)
{
    // A virtual call in a constructor stays in this class, so a subclass override of SetName
    // doesn't run here. Without text the hash stays 0.
    if (text)
        SetName(text);
}

// Destroy has released the name; the destructor releases nothing of its own.
VMObject::~VMObject() = default;

// The hash travels as stored: a name hash read from a file stays the object's identity even when
// the name text hashes differently.
bool VMObject::Copy(const VMBase* from)
{
    // A null, identical or unrelated source leaves the object unchanged and still counts as
    // success.
    if (!from || from == this || !from->IsKindOf(VMClassId::kObject))
        return true;
    const VMObject* other = static_cast<const VMObject*>(from);
    if (name) {
        name->Assign(other->name, 0, -1);
    } else if (other->name) {
        name = other->name;
        name->AddRef();
    }
    nameHash = other->nameHash;
    return true;
}

uint32_t VMObject::GetClassId() const
{
    return VMClassId::kObject;
}

bool VMObject::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kObject;
}

uint32_t VMObject::GetHash() const
{
    return nameHash;
}

void VMObject::ReleaseMembers()
{
    // Clearing the field before Release makes a second call do nothing.
    if (name) {
        VMString* held = name;
        name = nullptr;
        held->Release();
    }
}

void VMObject::Destroy()
{
    ReleaseMembers();
    delete this;
}

bool VMObject::IsObject() const
{
    return true;
}

VMString* VMObject::ToString()
{
    if (!name)
        return new VMString;
    name->AddRef();
    return name;
}

VMString* VMObject::GetDisplayName()
{
    if (name && name->GetLength() > 0) {
        name->AddRef();
        return name;
    }
    VMString* text = new VMString;
    // A hash of 6699 gives "0x00001a2b".
    if (nameHash != 0)
        text->Format("0x%08x", nameHash);
    return text;
}

int32_t VMObject::GetRefCount() const
{
    return refCount;
}

uint32_t VMObject::SetName(const VMString* text)
{
    if (!name)
        name = new VMString;
    name->Assign(text, 0, -1);
    nameHash = name->GetTextHash();
    return nameHash;
}

void VMObject::SetNameHash(const VMString* text, uint32_t hash)
{
    if (!name)
        name = new VMString;
    name->Assign(text, 0, -1);
    nameHash = hash;
}

int VMObject::Reserved38()
{
    return -1;
}

void VMObject::Reserved39() {}

int VMObject::Reserved40()
{
    return -1;
}

void VMObject::Reserved41() {}

VMBitmapObject::~VMBitmapObject() = default;

uint32_t VMBitmapObject::GetClassId() const
{
    return VMClassId::kBitmapObject;
}

bool VMBitmapObject::IsKindOf(uint32_t classId) const
{
    // Listing kObject lets VMObject::Copy accept a bitmap object as its source; that copy takes
    // only name and hash.
    return classId == VMClassId::kBitmapObject || classId == VMClassId::kObject;
}

void VMBitmapObject::SetBitmap(KRBitmap* value)
{
    // Setting the bitmap already held must not delete it.
    if (bitmap && bitmap != value)
        DeleteBitmap(bitmap);
    bitmap = value;
}

void VMBitmapObject::SetAttachment(VMValue* value)
{
    // Taking the new reference first keeps the value alive when it is the one already attached.
    if (value)
        value->AddRef();
    if (attachment)
        attachment->Release();
    attachment = value;
}

void VMBitmapObject::Destroy()
{
    if (bitmap) {
        DeleteBitmap(bitmap);
        bitmap = nullptr;
    }
    if (attachment) {
        VMValue* held = attachment;
        attachment = nullptr;
        held->Release();
    }
    // VMObject::Destroy would delete the object itself, so only its release step is used here.
    ReleaseMembers();
    delete this;
}
