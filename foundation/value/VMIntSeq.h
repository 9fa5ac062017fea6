#pragma once

#include <cstdint>

#include "foundation/value/VMBase.h"

struct KRVector2;

// A view over 32-bit ints: element k is data[start + k]. The concrete geometry values below point
// the view at their own inline storage, so their operations work on any number of elements.
class VMIntSeq : public VMBase {
public:
    VMIntSeq() = default;
    VMIntSeq(int32_t* data, int32_t start, int32_t count) : data(data), start(start), count(count) {}
    VMIntSeq(const VMIntSeq&) = default;
    VMIntSeq& operator=(const VMIntSeq&) = default;

    ~VMIntSeq() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    bool Equals(const VMBase* other) const override;
    void Read(KRFile* file) override;
    bool Write(KRFile* file) const override;
    // Each copies min(n, count) elements from src[srcStart...] and returns how many it copied;
    // floating-point sources are truncated toward zero.
    virtual int32_t SetInts(const int32_t* src, int32_t srcStart, int32_t n);
    virtual int32_t SetFloats(const float* src, int32_t srcStart, int32_t n);
    virtual int32_t SetDoubles(const double* src, int32_t srcStart, int32_t n);

    int32_t GetCount() const { return count; }
    int32_t GetStart() const { return start; }
    const int32_t* GetData() const { return data; }
    // No bounds test: the caller keeps 0 <= k < GetCount().
    int32_t GetAt(int32_t k) const { return data[start + k]; }
    void SetAt(int32_t k, int32_t value) { data[start + k] = value; }

protected:
    int32_t* data = nullptr;
    int32_t start = 0;
    int32_t count = 0;
};

// A position in whole pixels.
class VMPoint : public VMIntSeq {
public:
    VMPoint() : VMIntSeq(v, 0, 2) { v[0] = v[1] = 0; }
    VMPoint(int32_t x, int32_t y) : VMIntSeq(v, 0, 2) { v[0] = x, v[1] = y; }
    VMPoint(const VMPoint& other) : VMIntSeq(v, 0, 2) { v[0] = other.v[0], v[1] = other.v[1]; }
    VMPoint& operator=(const VMPoint& other)
    {
        v[0] = other.v[0], v[1] = other.v[1];
        return *this;
    }

    ~VMPoint() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    union {
        struct {
            int32_t x, y;
        };
        int32_t v[2];
    };
};

// An extent in whole pixels.
class VMSize : public VMIntSeq {
public:
    VMSize() : VMIntSeq(v, 0, 2) { v[0] = v[1] = 0; }
    VMSize(int32_t width, int32_t height) : VMIntSeq(v, 0, 2) { v[0] = width, v[1] = height; }
    VMSize(const VMSize& other) : VMIntSeq(v, 0, 2) { v[0] = other.v[0], v[1] = other.v[1]; }
    VMSize& operator=(const VMSize& other)
    {
        v[0] = other.v[0], v[1] = other.v[1];
        return *this;
    }

    ~VMSize() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    union {
        struct {
            int32_t width, height;
        };
        int32_t v[2];
    };
};

// A rectangle of pixels: left <= x < right, top <= y < bottom. It is set when right >= left and
// bottom >= top; the default (0, 0, -1, -1) is the unset rectangle.
class VMRect : public VMIntSeq {
public:
    VMRect() : VMIntSeq(v, 0, 4) { v[0] = 0, v[1] = 0, v[2] = -1, v[3] = -1; }
    VMRect(int32_t left, int32_t top, int32_t right, int32_t bottom) : VMIntSeq(v, 0, 4)
    {
        v[0] = left, v[1] = top, v[2] = right, v[3] = bottom;
    }
    VMRect(const VMRect& other) : VMIntSeq(v, 0, 4) { CopyInline(other); }
    VMRect& operator=(const VMRect& other)
    {
        CopyInline(other);
        return *this;
    }

    ~VMRect() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    // Grows this rectangle to cover other, axis by axis; an unset axis of this one takes other's
    // range. An unset other changes nothing.
    void Union(const VMRect& other);
    // Bounds of a point list: inclusive keeps the largest coordinates as right and bottom, else
    // they get 1 added (exclusive edges). No points: unset.
    void SetBounds(int count, const VMPoint* points, bool inclusive);
    // Integer bounds of float points: minima truncated, maxima rounded away from zero.
    void SetBoundsFloat(int count, const KRVector2* points);

    bool IsSet() const { return right >= left && bottom >= top; }
    int32_t GetWidth() const { return right - left; }
    int32_t GetHeight() const { return bottom - top; }

    union {
        struct {
            int32_t left, top, right, bottom;
        };
        int32_t v[4];
    };

private:
    void CopyInline(const VMRect& other) { v[0] = other.v[0], v[1] = other.v[1], v[2] = other.v[2], v[3] = other.v[3]; }
};

// A position and an extent (a sub-rectangle of a bitmap). The default has a negative extent.
class VMPointSize : public VMIntSeq {
public:
    VMPointSize() : VMIntSeq(v, 0, 4) { v[0] = 1000000000, v[1] = 1000000000, v[2] = -1000000000, v[3] = -1000000000; }
    VMPointSize(int32_t x, int32_t y, int32_t width, int32_t height) : VMIntSeq(v, 0, 4)
    {
        v[0] = x, v[1] = y, v[2] = width, v[3] = height;
    }
    VMPointSize(const VMPointSize& other) : VMIntSeq(v, 0, 4) { CopyInline(other); }
    VMPointSize& operator=(const VMPointSize& other)
    {
        CopyInline(other);
        return *this;
    }

    ~VMPointSize() override;
    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;

    union {
        struct {
            int32_t x, y, width, height;
        };
        int32_t v[4];
    };

private:
    void CopyInline(const VMPointSize& other)
    {
        v[0] = other.v[0], v[1] = other.v[1], v[2] = other.v[2], v[3] = other.v[3];
    }
};
