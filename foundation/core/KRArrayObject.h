#pragma once

#include <type_traits>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRString.h"

// An array whose storage record lives in a shared, reference-counted object, so that several
// arrays hold the same elements: a change through one is seen by all (no copy on write).
template <class T, class ArgT = const T&>
class KRArrayObject : public KRArrayBase<T, ArgT> {
public:
    using Base = KRArrayBase<T, ArgT>;

    // The shared storage: a named object that also is the storage record. Its count is the
    // number of arrays sharing it.
    class ArrayStorageObject : public KRObject, public Base::ArrayStorage {
    public:
        ArrayStorageObject() : KRObject(KRArrayObject::GetStorageName()) {}

        // owner is the array that gave up the last reference: its element operations destroy
        // the elements and free the buffer before the record goes.
        void Dispose(void* owner) override
        {
            Base* array = static_cast<Base*>(owner);
            if (array) {
                array->RemoveAll();
            } else if (this->data) {
                for (int i = 0; i < this->count; i++)
                    this->data[i].~T();
                ::operator delete[](this->data);
                this->data = nullptr;
            }
            delete this;
        }
    };

    KRArrayObject() = default;
    KRArrayObject(const KRArrayObject& other) : Base() { Share(other); }
    ~KRArrayObject() override { Release(); }

    KRArrayObject& operator=(const KRArrayObject& other)
    {
        Share(other);
        return *this;
    }

    // "KRArrayObject-%d" with this element type's counter, which then goes up by one.
    static KRString GetStorageName()
    {
        static int counter = 0;
        return KRFormatString("KRArrayObject-%d", counter++);
    }

    bool CreateStorage() override
    {
        ArrayStorageObject* object = new (std::nothrow) ArrayStorageObject();
        if (!object)
            return false;
        object->AddRef();
        this->storage = object;
        return true;
    }

    void Release() override
    {
        ArrayStorageObject* object = StorageObject();
        if (object)
            object->Release(this);
        this->storage = nullptr;
    }

    ArrayStorageObject* StorageObject() const
    {
        return this->storage ? static_cast<ArrayStorageObject*>(this->storage) : nullptr;
    }

private:
    // The source gains its reference before this array lets go of its own, so sharing storage
    // with itself (or through another sharer) never destroys it on the way.
    void Share(const KRArrayObject& other)
    {
        ArrayStorageObject* incoming = other.StorageObject();
        if (incoming)
            incoming->AddRef();
        Release();
        this->storage = incoming;
    }
};
