#pragma once

#include <cstdint>

#include "foundation/value/VMBase.h"

class VMString;

// Abstract base of the values that live on the heap and are shared by reference counting. A value
// starts with a count of 1, held by its creator; the Release that brings the count to 0 runs Destroy,
// which frees what the value holds and deletes it. Counts are plain integers: one thread at a time.
class VMValue : public VMBase {
public:
    VMValue() = default;
    VMValue(const VMValue&) = delete;
    VMValue& operator=(const VMValue&) = delete;

    virtual void Destroy();
    virtual bool IsArray() const;
    virtual bool IsObject() const;
    virtual void* Reserved19();
    virtual bool Contains(const VMValue* value) const;
    virtual bool IsSame(const VMValue* other) const;
    virtual void AddRef();
    virtual void Release();
    virtual void ReleaseIfUnused();
    // Copies a temporary value and drops the caller's reference to it in one step.
    virtual void CopyAndRelease(VMValue* from);
    virtual int GetError() const;
    virtual bool IsScalar() const;
    // A string for the value with a reference the caller owns and releases.
    virtual VMString* ToString();
    virtual bool IsString() const;
    virtual void SetFromString(const VMString* s);
    virtual bool Reserved31();
    virtual bool Reserved32();
    virtual bool Reserved33();

protected:
    int32_t refCount = 1;
};
