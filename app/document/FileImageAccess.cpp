#include "app/document/FileImageAccess.h"

bool FileImageLoader::CanRead()
{
    return true;
}

// A document opened through this loader remembers the index as the saver to save it with.
int32_t FileImageLoader::GetSaverIndex()
{
    return saverIndex;
}

void FileImageLoader::SetSaverIndex(int32_t index)
{
    saverIndex = index;
}

KRString FileImageLoader::GetDescription()
{
    return KRString();
}

KRString FileImageLoader::GetExtension()
{
    return KRString();
}

bool FileImageLoader::CanOpenMemory()
{
    return false;
}

// 0: the base opens nothing.
int32_t FileImageLoader::Open(const char*, int32_t)
{
    return 0;
}

int32_t FileImageLoader::OpenMemory(const void*, int32_t)
{
    return 0;
}

bool FileImageLoader::Close()
{
    return false;
}

bool FileImageSaver::CanWrite()
{
    return true;
}

int32_t FileImageSaver::GetOwnSaverIndex()
{
    return saverIndex;
}

void FileImageSaver::SetSaverIndex(int32_t index)
{
    saverIndex = index;
}

KRString FileImageSaver::GetDescription()
{
    return KRString();
}

KRString FileImageSaver::GetExtension()
{
    return KRString();
}

bool FileImageSaver::IsBatchEnabled()
{
    return false;
}

int32_t FileImageSaver::BatchPrepare(KRWin32Window*)
{
    return 0;
}

bool FileImageSaver::BatchDispose()
{
    return true;
}

// 0: the base saves nothing, so the document calls Finish without commit and reports the failure.
int32_t FileImageSaver::Begin(const char*, int32_t*, int32_t*, int32_t*, const char*)
{
    return 0;
}

bool FileImageSaver::Finish(bool)
{
    return false;
}
