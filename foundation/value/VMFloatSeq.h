#pragma once

#include <cstdint>

#include "foundation/value/VMBase.h"

class VMRect;

// A view over 32-bit floats: element k is data[start + k]. Only its subclasses are made; they point
// the view at their own inline storage. The element accessors do not test the count: callers
// establish it with HasZ / HasW first.
class VMFloatSeq : public VMBase {
public:
    VMFloatSeq(const VMFloatSeq&) = default;
    VMFloatSeq& operator=(const VMFloatSeq&) = default;

    ~VMFloatSeq() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    // Elements compare equal when they differ by less than 0.0001.
    bool Equals(const VMBase* other) const override;
    void Read(KRFile* file) override;
    bool Write(KRFile* file) const override;
    // Each copies min(n, count) elements and returns how many; floats bit for bit, doubles rounded
    // to the nearest float.
    virtual int32_t SetFloats(const float* src, int32_t srcStart, int32_t n);
    virtual int32_t SetDoubles(const double* src, int32_t srcStart, int32_t n);
    // Without strict: whether the view is long enough for the element; with strict: whether the
    // value is of the class that has exactly those elements.
    virtual bool HasX(bool strict) const;
    virtual bool HasY(bool strict) const;
    virtual bool HasZ(bool strict) const;
    virtual bool HasW(bool strict) const;
    virtual bool HasMatrix(bool strict) const;
    virtual bool IsPositiveXY() const;
    virtual float GetValue() const;
    virtual void SetAll(float value);
    virtual float GetX() const;
    virtual void SetX(float value);
    virtual void AddX(float delta);
    virtual float GetY() const;
    virtual void SetY(float value);
    virtual void AddY(float delta);
    virtual float GetZ() const;
    virtual void SetZ(float value);
    virtual void AddZ(float delta);
    virtual float GetW() const;
    virtual void SetW(float value);
    virtual void AddW(float delta);
    virtual void Set2(float x, float y);
    virtual void Set3(float x, float y, float z);
    virtual void Set4(float x, float y, float z, float w);

    int32_t GetCount() const { return count; }
    int32_t GetStart() const { return start; }
    const float* GetData() const { return data; }
    // No bounds test: the caller keeps 0 <= k < GetCount().
    float GetAt(int32_t k) const { return data[start + k]; }

protected:
    VMFloatSeq(float* data, int32_t start, int32_t count) : data(data), start(start), count(count) {}

    float* At(int32_t k) const { return data + start + k; }

    float* data = nullptr;
    int32_t start = 0;
    int32_t count = 0;
};

// A 2D vector or position in floats.
class VMVector2 : public VMFloatSeq {
public:
    VMVector2() : VMFloatSeq(v, 0, 2) { v[0] = v[1] = 0.0f; }
    VMVector2(float x, float y) : VMFloatSeq(v, 0, 2) { v[0] = x, v[1] = y; }
    VMVector2(const VMVector2& other) : VMFloatSeq(v, 0, 2) { v[0] = other.v[0], v[1] = other.v[1]; }
    VMVector2& operator=(const VMVector2& other)
    {
        v[0] = other.v[0], v[1] = other.v[1];
        return *this;
    }

    ~VMVector2() override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    // Reads a whole source by its length: 16 or more elements are a 4x4 row-major matrix whose
    // translation (elements 12 and 13) is taken; one element sets both x and y.
    int32_t SetFloats(const float* src, int32_t srcStart, int32_t n) override;
    int32_t SetDoubles(const double* src, int32_t srcStart, int32_t n) override;

    union {
        struct {
            float x, y;
        };
        float v[2];
    };
};

// An axis-aligned box in floats, ordered left, top, right, bottom. It is set when right >= left and
// bottom >= top; the default (1, 1, 0, 0) is unset.
class VMBoundingBox2 : public VMFloatSeq {
public:
    VMBoundingBox2() : VMFloatSeq(v, 0, 4) { v[0] = 1.0f, v[1] = 1.0f, v[2] = 0.0f, v[3] = 0.0f; }
    VMBoundingBox2(float left, float top, float right, float bottom) : VMFloatSeq(v, 0, 4)
    {
        v[0] = left, v[1] = top, v[2] = right, v[3] = bottom;
    }
    VMBoundingBox2(const VMBoundingBox2& other) : VMFloatSeq(v, 0, 4) { CopyInline(other); }
    VMBoundingBox2& operator=(const VMBoundingBox2& other)
    {
        CopyInline(other);
        return *this;
    }

    ~VMBoundingBox2() override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    // Takes the four sides from src[srcStart...] bit for bit when n >= 4; otherwise nothing.
    virtual void SetBox(const float* src, int32_t srcStart, int32_t n);

    // Grows the box to cover the pixel rectangle r (right and bottom exclusive, as in VMRect);
    // an unset box becomes r. An unset r changes nothing.
    void Extend(const VMRect& r);

    bool IsSet() const { return right >= left && bottom >= top; }

    union {
        struct {
            float left, top, right, bottom;
        };
        float v[4];
    };

private:
    void CopyInline(const VMBoundingBox2& other)
    {
        v[0] = other.v[0], v[1] = other.v[1], v[2] = other.v[2], v[3] = other.v[3];
    }
};
