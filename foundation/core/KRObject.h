#pragma once

#include "foundation/core/KRString.h"

// Base of named objects that several holders share. The reference count starts at 0; a holder
// that brings it to 0 or below calls Dispose.
class KRObject {
public:
    explicit KRObject(const char* name = nullptr);
    explicit KRObject(KRString name);
    virtual ~KRObject();

    virtual bool Reserved1();
    virtual KRString GetName();
    virtual void SetName(KRString name);
    virtual void SetName(const char* text);
    virtual int Reserved5();
    virtual KRString GetClassName();
    virtual void Dispose(void* owner);

    // "Object-%d" from the process-wide counter, which then goes up by one.
    static KRString GetDefaultName();

    // Holder rule: AddRef on taking a reference, Release on giving it up.
    void AddRef() { refCount++; }
    void Release(void* owner = nullptr)
    {
        if (--refCount <= 0)
            Dispose(owner);
    }

    KRString name;
    int refCount = 0;
};
