#pragma once

// <windows.h> defines GetClassName as a macro. Declaring the class always after it gives the method
// one name in every translation unit; a unit that saw the macro only later would otherwise call, or
// override, a method that does not exist.
#include <windows.h>

#include "foundation/core/KRString.h"

// Base of named objects that several holders share. The reference count starts at 0; a holder
// that brings it to 0 or below calls Dispose.
class KRObject {
public:
    // A null name takes the next default name; any other text, "" included, is the name.
    explicit KRObject(const char* name = nullptr);
    // A string without data takes the next default name; any other string, an empty one with
    // data included, is the name.
    explicit KRObject(KRString name);
    virtual ~KRObject();

    virtual bool Reserved1();
    virtual KRString GetName();
    virtual void SetName(KRString name);
    virtual void SetName(const char* text);
    virtual int Reserved5();
    // The dynamic class's name as the run-time type information gives it.
    virtual KRString GetClassName();
    // Called by the holder whose release brought the count to 0 or below; deletes the object.
    virtual void Dispose(void* owner);

    // "Object-%d" from the process-wide counter, which then goes up by one.
    static KRString GetDefaultName();
    // The number the next default name carries; starts at 0 in a new process.
    static int defaultNameCounter;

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
