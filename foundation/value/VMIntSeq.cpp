#include "foundation/value/VMIntSeq.h"

#include <cmath>

#include "foundation/core/KRFile.h"

namespace {

// Truncation toward zero with the processor's answer for what no int can hold (NaN, overflow):
// the integer indefinite value, made explicit so the conversion is defined.
template <class F>
int32_t TruncateToInt(F value)
{
    if (!(value > static_cast<F>(-2147483649.0) && value < static_cast<F>(2147483648.0)))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

template <class S>
int32_t CopyConverted(int32_t* dst, int32_t count, const S* src, int32_t srcStart, int32_t n)
{
    if (!src || n <= 0 || count <= 0)
        return 0;
    int32_t k = n < count ? n : count;
    for (int32_t i = 0; i < k; i++)
        dst[i] = TruncateToInt(src[srcStart + i]);
    return k;
}

} // namespace

VMIntSeq::~VMIntSeq() = default;

// Callers pass a value of the same class; anything that is not an int sequence is left alone
// rather than read as ints.
bool VMIntSeq::Copy(const VMBase* from)
{
    if (!from || from == this || !from->IsKindOf(VMClassId::kIntSeq))
        return true;
    const VMIntSeq* other = static_cast<const VMIntSeq*>(from);
    SetInts(other->data, other->start, other->count);
    return true;
}

uint32_t VMIntSeq::GetClassId() const
{
    return VMClassId::kIntSeq;
}

bool VMIntSeq::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kIntSeq;
}

bool VMIntSeq::Equals(const VMBase* other) const
{
    if (!other || !other->IsKindOf(VMClassId::kIntSeq))
        return false;
    const VMIntSeq* seq = static_cast<const VMIntSeq*>(other);
    if (seq->count != count)
        return false;
    for (int32_t k = 0; k < count; k++) {
        if (GetAt(k) != seq->GetAt(k))
            return false;
    }
    return true;
}

// Stops at the first failed read: that element gets the reader's default 0 and the later ones
// keep their values, so a short record never shifts the ints that follow.
void VMIntSeq::Read(KRFile* file)
{
    if (!file)
        return;
    for (int32_t k = 0; k < count && file->ok; k++)
        SetAt(k, file->ReadInt32(0));
}

bool VMIntSeq::Write(KRFile* file) const
{
    if (!file)
        return count == 0;
    for (int32_t k = 0; k < count; k++) {
        if (!file->WriteInt32(GetAt(k)))
            return false;
    }
    return true;
}

int32_t VMIntSeq::SetInts(const int32_t* src, int32_t srcStart, int32_t n)
{
    if (!src || n <= 0 || count <= 0)
        return 0;
    int32_t k = n < count ? n : count;
    for (int32_t i = 0; i < k; i++)
        data[start + i] = src[srcStart + i];
    return k;
}

int32_t VMIntSeq::SetFloats(const float* src, int32_t srcStart, int32_t n)
{
    return CopyConverted(data + start, count, src, srcStart, n);
}

int32_t VMIntSeq::SetDoubles(const double* src, int32_t srcStart, int32_t n)
{
    return CopyConverted(data + start, count, src, srcStart, n);
}

namespace {

// The concrete values copy inline when the source is of their own class, and otherwise take what
// the source's view holds, as the sequence does.
template <class T>
bool CopyValue(T& value, const VMBase* from)
{
    if (from && from != &value && from->IsKindOf(value.GetClassId())) {
        value = *static_cast<const T*>(from);
        return true;
    }
    return value.VMIntSeq::Copy(from);
}

} // namespace

VMPoint::~VMPoint() = default;

bool VMPoint::Copy(const VMBase* from)
{
    return CopyValue(*this, from);
}

uint32_t VMPoint::GetClassId() const
{
    return VMClassId::kPoint;
}

bool VMPoint::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kPoint || classId == VMClassId::kIntSeq;
}

VMSize::~VMSize() = default;

bool VMSize::Copy(const VMBase* from)
{
    return CopyValue(*this, from);
}

uint32_t VMSize::GetClassId() const
{
    return VMClassId::kSize;
}

bool VMSize::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kSize || classId == VMClassId::kIntSeq;
}

VMRect::~VMRect() = default;

bool VMRect::Copy(const VMBase* from)
{
    return CopyValue(*this, from);
}

uint32_t VMRect::GetClassId() const
{
    return VMClassId::kRect;
}

bool VMRect::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kRect || classId == VMClassId::kIntSeq;
}

void VMRect::Union(const VMRect& other)
{
    if (!other.IsSet())
        return;
    if (right < left) {
        left = other.left;
        right = other.right;
    } else {
        left = other.left < left ? other.left : left;
        right = other.right > right ? other.right : right;
    }
    if (bottom < top) {
        top = other.top;
        bottom = other.bottom;
    } else {
        top = other.top < top ? other.top : top;
        bottom = other.bottom > bottom ? other.bottom : bottom;
    }
}

VMPointSize::~VMPointSize() = default;

bool VMPointSize::Copy(const VMBase* from)
{
    return CopyValue(*this, from);
}

uint32_t VMPointSize::GetClassId() const
{
    return VMClassId::kPointSize;
}

bool VMPointSize::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kPointSize || classId == VMClassId::kIntSeq;
}
