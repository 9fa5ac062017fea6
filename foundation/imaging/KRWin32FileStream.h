/*
 * Lets COM code work on a KRFile through IStream by passing reads, writes and seeks on to it. Bit
 * 0 of the file's mode decides the direction, so Read and Write are never both allowed. CopyTo,
 * Clone, SetSize and the locking calls only return an error code.
 */
#pragma once

#include <objidl.h>

class KRFile;

namespace IO {
namespace KRIOStream {

// Presents any KRFile to COM clients (the imaging platform) as an IStream.
class KRWin32FileStream : public IStream {
public:
    // owned: the file is deleted with the stream. The reference count starts at 1.
    KRWin32FileStream(KRFile* file, bool owned) : file(file), owned(owned ? 1 : 0) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* done) override;
    HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* done) override;

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override;

private:
    // Private, so that outside code has to let go through Release, which deletes the object when
    // the count reaches 0.
    virtual ~KRWin32FileStream();

    // May be null: Read, Write and Seek then return STG_E_ACCESSDENIED and Stat reports size 0.
    KRFile* file;
    unsigned char owned;
    LONG refCount = 1;
};

} // namespace KRIOStream
} // namespace IO
