#include "foundation/value/VMBase.h"

#include "foundation/core/KRFile.h"

VMBase::~VMBase() = default;

bool VMBase::Copy(const VMBase*)
{
    return false;
}

VMBase* VMBase::Clone(bool)
{
    return nullptr;
}

bool VMBase::IsLinked() const
{
    return false;
}

VMBase* VMBase::GetLinkTarget() const
{
    return nullptr;
}

void VMBase::Reserved7() {}

uint32_t VMBase::GetHash() const
{
    return 0;
}

int VMBase::Reserved9()
{
    return 0;
}

int VMBase::Reserved10()
{
    return 0;
}

double VMBase::GetVector() const
{
    return 0.0;
}

int VMBase::Compare(const VMBase* other) const
{
    return other ? 0 : -1;
}

// Without an override, a value is equal only to itself: contents are not comparable here.
bool VMBase::Equals(const VMBase* other) const
{
    return other == this;
}

// A value without a stream record cannot be read: the stream is marked failed so a reader that
// checks ok stops here instead of taking the following bytes for the next value.
void VMBase::Read(KRFile* file)
{
    if (file)
        file->ok = 0;
}

bool VMBase::Write(KRFile*) const
{
    return false;
}

int32_t VMReadCount(KRFile* file)
{
    if (!file || !file->ok)
        return -1;
    const int32_t n = file->ReadInt32(0);
    if (!file->ok)
        return -1;
    if (n < 0)
        file->ok = 0;
    return n < 0 ? -1 : n;
}

int32_t VMNextReadRoom(int32_t room, int32_t n)
{
    const int64_t wanted = room < 8 ? 16 : 2 * static_cast<int64_t>(room);
    return static_cast<int32_t>(wanted < n ? wanted : n);
}
