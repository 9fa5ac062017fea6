/*
 * Supplies the naming, run-time class name and disposal of shared objects; a constructor given no
 * name draws one from the process-wide counter.
 */
#include "foundation/core/KRObject.h"

#include <typeinfo>

// Used on the user-interface thread only, like the reference counts.
int KRObject::defaultNameCounter = 0;

KRObject::KRObject(const char* text) : name(text ? KRString(text) : GetDefaultName()) {}

KRObject::KRObject(KRString given) : name(given.GetData() ? given : GetDefaultName()) {}

KRObject::~KRObject() = default;

bool KRObject::Reserved1()
{
    return false;
}

KRString KRObject::GetName()
{
    return name;
}

void KRObject::SetName(KRString given)
{
    name = given;
}

void KRObject::SetName(const char* text)
{
    // Unlike in the constructor, null gives an empty name here, not a default one.
    name = text ? text : "";
}

int KRObject::Reserved5()
{
    return 0;
}

KRString KRObject::GetClassName()
{
    return KRString(typeid(*this).name());
}

void KRObject::Dispose(void*)
{
    // The object must come from new, and nothing may touch it after this call.
    delete this;
}

KRString KRObject::GetDefaultName()
{
    return KRFormatString("Object-%d", defaultNameCounter++);
}
