#include "foundation/imaging/KRWin32FileStream.h"

#include <cstring>

#include "foundation/core/KRFile.h"

namespace IO {
namespace KRIOStream {

KRWin32FileStream::~KRWin32FileStream()
{
    if (owned)
        delete file;
}

HRESULT KRWin32FileStream::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
        *out = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG KRWin32FileStream::AddRef()
{
    return ULONG(InterlockedIncrement(&refCount));
}

ULONG KRWin32FileStream::Release()
{
    LONG count = InterlockedDecrement(&refCount);
    if (count == 0)
        delete this;
    return ULONG(count);
}

// A short read is S_OK with the smaller count, as IStream readers expect at the end of data.
HRESULT KRWin32FileStream::Read(void* buffer, ULONG count, ULONG* done)
{
    if (!file || (file->GetMode() & 1))
        return STG_E_ACCESSDENIED;
    int32_t n = count > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(count);
    int32_t got = file->Read(buffer, 0, n);
    if (done)
        *done = got > 0 ? ULONG(got) : 0;
    return got < 0 ? S_FALSE : S_OK;
}

HRESULT KRWin32FileStream::Write(const void* buffer, ULONG count, ULONG* done)
{
    if (!file || !(file->GetMode() & 1))
        return STG_E_ACCESSDENIED;
    bool ok = count <= 0x7FFFFFFF && file->Write(buffer, 0, int32_t(count));
    if (done)
        *done = ok ? count : 0;
    return ok ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT KRWin32FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position)
{
    if (!file)
        return STG_E_ACCESSDENIED;
    int32_t from;
    switch (origin) {
    case STREAM_SEEK_SET: from = 0; break;
    case STREAM_SEEK_CUR: from = 1; break;
    case STREAM_SEEK_END: from = 2; break;
    default: return E_INVALIDARG;
    }
    // The whole 64-bit move counts: a decoder skipping a chunk whose length field reads 2 GB or
    // more must be told that the position lies outside the stream, never be moved elsewhere (cut
    // to 32 bits the move went backwards and the decoder started over, for ever). A file open for
    // reading ends at its size; one open for writing grows to a position past its end.
    const int64_t base = from == 0 ? 0 : from == 1 ? file->Tell() : file->GetSize();
    const int64_t offset = int64_t(move.QuadPart);
    bool ok = !(offset > 0 && base > INT64_MAX - offset);
    const int64_t target = ok ? base + offset : -1;
    ok = ok && target >= 0 && ((file->GetMode() & 1) || target <= file->GetSize()) && file->Seek(target, 0);
    if (position)
        position->QuadPart = ULONGLONG(file->Tell());
    return ok ? S_OK : STG_E_INVALIDFUNCTION;
}

HRESULT KRWin32FileStream::SetSize(ULARGE_INTEGER)
{
    return STG_E_ACCESSDENIED;
}

HRESULT KRWin32FileStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*)
{
    return E_NOTIMPL;
}

HRESULT KRWin32FileStream::Commit(DWORD)
{
    return E_NOTIMPL;
}

HRESULT KRWin32FileStream::Revert()
{
    return STG_E_ACCESSDENIED;
}

HRESULT KRWin32FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT KRWin32FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD)
{
    return E_NOTIMPL;
}

HRESULT KRWin32FileStream::Stat(STATSTG* stat, DWORD)
{
    if (!stat)
        return STG_E_INVALIDPOINTER;
    stat->pwcsName = nullptr;
    stat->type = STGTY_LOCKBYTES;
    stat->cbSize.QuadPart = file ? ULONGLONG(file->GetSize()) : 0;
    stat->grfMode = 0x20;
    stat->grfLocksSupported = 0;
    memset(&stat->clsid, 0, sizeof(stat->clsid));
    stat->grfStateBits = 0;
    return S_OK;
}

HRESULT KRWin32FileStream::Clone(IStream** out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

} // namespace KRIOStream
} // namespace IO
