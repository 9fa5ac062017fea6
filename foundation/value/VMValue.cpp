/*
 * Supplies the defaults of a reference-counted value, a scalar that is the same only as itself,
 * which subclasses such as the array override where they differ.
 */
#include "foundation/value/VMValue.h"

#include "foundation/value/VMString.h"

void VMValue::Destroy()
{
    delete this;
}

bool VMValue::IsArray() const
{
    return false;
}

bool VMValue::IsObject() const
{
    return false;
}

void* VMValue::Reserved19()
{
    return nullptr;
}

bool VMValue::Contains(const VMValue*) const
{
    return false;
}

bool VMValue::IsSame(const VMValue* other) const
{
    return other == this;
}

void VMValue::AddRef()
{
    refCount++;
}

// Destroy may delete this value: nothing of it is touched afterwards.
void VMValue::Release()
{
    if (--refCount <= 0)
        Destroy();
}

// Gives up no reference: a new value, with count 1, survives this call.
void VMValue::ReleaseIfUnused()
{
    if (refCount <= 0)
        Destroy();
}

void VMValue::CopyAndRelease(VMValue* from)
{
    // Copy must come first, since the Release may delete from; that reference is dropped even when
    // Copy returns false.
    Copy(from);
    if (from)
        from->Release();
}

// Nonzero counts as an error, so an array holding an element with this default reports -1.
int VMValue::GetError() const
{
    return -1;
}

bool VMValue::IsScalar() const
{
    return true;
}

VMString* VMValue::ToString()
{
    return new VMString;
}

bool VMValue::IsString() const
{
    return false;
}

void VMValue::SetFromString(const VMString*) {}

bool VMValue::Reserved31()
{
    return false;
}

bool VMValue::Reserved32()
{
    return false;
}

bool VMValue::Reserved33()
{
    return false;
}
