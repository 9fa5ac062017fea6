#pragma once

#include <cstdint>

#include "foundation/core/KRObject.h"

class KRBitmap;

// A named, reference-counted holder of one bitmap, which it owns and deletes.
class KRBitmapObject : public KRObject {
public:
    explicit KRBitmapObject(KRBitmap* value = nullptr, const char* name = nullptr) : KRObject(name), bitmap(value) {}
    ~KRBitmapObject() override;

    KRBitmap* GetBitmap() const { return bitmap; }
    // Takes ownership; a bitmap held before is deleted.
    void SetBitmap(KRBitmap* value);

    KRBitmap* bitmap = nullptr;
    // The id the picture is known by in the texture and brush lists.
    int32_t id = 0;
};
