#include "foundation/value/VMFloatSeq.h"

#include <cmath>
#include <cstring>

#include "foundation/core/KRFile.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// Float elements that differ by less than this are equal: values that went through text or
// double arithmetic compare as the same point.
constexpr float kEqualTolerance = 0.0001f;

// Values at or below this in x or y count as not positive.
constexpr float kPositiveMinimum = 0.0001f;

} // namespace

VMFloatSeq::~VMFloatSeq() = default;

// A value of another class is left alone rather than read as floats. Copy between two float
// values goes through the receiver's SetFloats, so a vector takes a box's left and top.
bool VMFloatSeq::Copy(const VMBase* from)
{
    if (!from || from == this || !from->IsKindOf(VMClassId::kFloatSeq))
        return true;
    const VMFloatSeq* other = static_cast<const VMFloatSeq*>(from);
    SetFloats(other->data, other->start, other->count);
    return true;
}

uint32_t VMFloatSeq::GetClassId() const
{
    return VMClassId::kFloatSeq;
}

bool VMFloatSeq::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kFloatSeq;
}

bool VMFloatSeq::Equals(const VMBase* other) const
{
    if (!other || !other->IsKindOf(VMClassId::kFloatSeq))
        return false;
    const VMFloatSeq* seq = static_cast<const VMFloatSeq*>(other);
    if (seq->count != count)
        return false;
    for (int32_t k = 0; k < count; k++) {
        if (!(std::fabs(GetAt(k) - seq->GetAt(k)) < kEqualTolerance))
            return false;
    }
    return true;
}

// Stops at the first failed read, which leaves that element 0.0 and the later ones unchanged.
void VMFloatSeq::Read(KRFile* file)
{
    if (!file)
        return;
    for (int32_t k = 0; k < count && file->ok; k++)
        *At(k) = file->ReadFloat(0.0f);
}

bool VMFloatSeq::Write(KRFile* file) const
{
    if (!file)
        return count == 0;
    for (int32_t k = 0; k < count; k++) {
        if (!file->WriteFloat(GetAt(k)))
            return false;
    }
    return true;
}

// Bit for bit: a NaN payload or a negative zero survives the copy.
int32_t VMFloatSeq::SetFloats(const float* src, int32_t srcStart, int32_t n)
{
    if (!src || n <= 0 || count <= 0)
        return 0;
    int32_t k = n < count ? n : count;
    std::memcpy(At(0), src + srcStart, sizeof(float) * k);
    return k;
}

int32_t VMFloatSeq::SetDoubles(const double* src, int32_t srcStart, int32_t n)
{
    if (!src || n <= 0 || count <= 0)
        return 0;
    int32_t k = n < count ? n : count;
    for (int32_t i = 0; i < k; i++)
        *At(i) = static_cast<float>(src[srcStart + i]);
    return k;
}

bool VMFloatSeq::HasX(bool strict) const
{
    return strict ? false : count >= 1;
}

bool VMFloatSeq::HasY(bool strict) const
{
    return strict ? IsKindOf(VMClassId::kVector2) : count >= 2;
}

bool VMFloatSeq::HasZ(bool strict) const
{
    return strict ? IsKindOf(VMClassId::kStrictZ) : count >= 3;
}

bool VMFloatSeq::HasW(bool strict) const
{
    return strict ? IsKindOf(VMClassId::kStrictW) : count >= 4;
}

bool VMFloatSeq::HasMatrix(bool strict) const
{
    return strict ? IsKindOf(VMClassId::kStrictMatrix) : count >= 16;
}

bool VMFloatSeq::IsPositiveXY() const
{
    return count >= 2 && GetAt(0) >= kPositiveMinimum && GetAt(1) >= kPositiveMinimum;
}

float VMFloatSeq::GetValue() const
{
    return GetAt(0);
}

void VMFloatSeq::SetAll(float value)
{
    for (int32_t k = 0; k < count; k++)
        *At(k) = value;
}

float VMFloatSeq::GetX() const
{
    return GetAt(0);
}

void VMFloatSeq::SetX(float value)
{
    *At(0) = value;
}

void VMFloatSeq::AddX(float delta)
{
    *At(0) += delta;
}

float VMFloatSeq::GetY() const
{
    return GetAt(1);
}

void VMFloatSeq::SetY(float value)
{
    *At(1) = value;
}

void VMFloatSeq::AddY(float delta)
{
    *At(1) += delta;
}

float VMFloatSeq::GetZ() const
{
    return GetAt(2);
}

void VMFloatSeq::SetZ(float value)
{
    *At(2) = value;
}

void VMFloatSeq::AddZ(float delta)
{
    *At(2) += delta;
}

float VMFloatSeq::GetW() const
{
    return GetAt(3);
}

void VMFloatSeq::SetW(float value)
{
    *At(3) = value;
}

void VMFloatSeq::AddW(float delta)
{
    *At(3) += delta;
}

void VMFloatSeq::Set2(float x, float y)
{
    *At(0) = x;
    *At(1) = y;
}

void VMFloatSeq::Set3(float x, float y, float z)
{
    Set2(x, y);
    *At(2) = z;
}

void VMFloatSeq::Set4(float x, float y, float z, float w)
{
    Set3(x, y, z);
    *At(3) = w;
}

VMVector2::~VMVector2() = default;

uint32_t VMVector2::GetClassId() const
{
    return VMClassId::kVector2;
}

bool VMVector2::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kVector2 || classId == VMClassId::kFloatSeq;
}

namespace {

// Which source elements a vector takes: the translation row of a 4x4 matrix (16 or more
// elements), the first two, or the one element for both. False when the source is empty.
bool PickVectorElements(int32_t n, int32_t* xIndex, int32_t* yIndex)
{
    if (n <= 0)
        return false;
    if (n >= 16)
        *xIndex = 12, *yIndex = 13;
    else if (n >= 2)
        *xIndex = 0, *yIndex = 1;
    else
        *xIndex = 0, *yIndex = 0;
    return true;
}

} // namespace

int32_t VMVector2::SetFloats(const float* src, int32_t srcStart, int32_t n)
{
    int32_t xi, yi;
    if (!src || !PickVectorElements(n, &xi, &yi))
        return 0;
    std::memcpy(&v[0], src + srcStart + xi, sizeof(float));
    std::memcpy(&v[1], src + srcStart + yi, sizeof(float));
    return 2;
}

int32_t VMVector2::SetDoubles(const double* src, int32_t srcStart, int32_t n)
{
    int32_t xi, yi;
    if (!src || !PickVectorElements(n, &xi, &yi))
        return 0;
    v[0] = static_cast<float>(src[srcStart + xi]);
    v[1] = static_cast<float>(src[srcStart + yi]);
    return 2;
}

VMBoundingBox2::~VMBoundingBox2() = default;

uint32_t VMBoundingBox2::GetClassId() const
{
    return VMClassId::kBoundingBox2;
}

bool VMBoundingBox2::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kBoundingBox2 || classId == VMClassId::kFloatSeq;
}

void VMBoundingBox2::SetBox(const float* src, int32_t srcStart, int32_t n)
{
    if (!src || n < 4)
        return;
    std::memcpy(v, src + srcStart, sizeof(v));
}

void VMBoundingBox2::Extend(const VMRect& r)
{
    if (!r.IsSet())
        return;
    float l = static_cast<float>(r.left), t = static_cast<float>(r.top);
    float rr = static_cast<float>(r.right), b = static_cast<float>(r.bottom);
    if (!IsSet()) {
        left = l, top = t, right = rr, bottom = b;
        return;
    }
    left = l < left ? l : left;
    top = t < top ? t : top;
    right = rr > right ? rr : right;
    bottom = b > bottom ? b : bottom;
}
