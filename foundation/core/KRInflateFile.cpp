#include "foundation/core/KRInflateFile.h"

#include "foundation/core/KRInflate.h"

KRInflateFile::~KRInflateFile()
{
    Close(true);
}

bool KRInflateFile::Attach(KRInflate* reader, bool own)
{
    if (inflate || !reader)
        return false;
    inflate = reader;
    owned = own ? 1 : 0;
    mode = 0;
    size = reader->GetPlainSize();
    position = 0;
    ok = 1;
    return true;
}

bool KRInflateFile::Close(bool)
{
    if (inflate && owned)
        delete inflate;
    inflate = nullptr;
    owned = 0;
    mode = 0;
    size = position = 0;
    cursor = nullptr;
    available = 0;
    reserve = 0;
    return true;
}

// Sets ok as the base read does, so the typed reads on top report short data the same way.
int32_t KRInflateFile::Read(void* buf, int32_t offset, int32_t n)
{
    int32_t got = inflate ? inflate->Read(buf, offset, n) : -1;
    ok = (got == n) ? 1 : 0;
    return got;
}

int64_t KRInflateFile::Tell()
{
    return inflate ? inflate->GetBodyConsumed() : 0;
}
