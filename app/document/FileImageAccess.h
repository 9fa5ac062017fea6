#pragma once

#include <cstdint>

#include "app/document/ImageAccess.h"
#include "foundation/core/KRString.h"

class KRWin32Window;

// Base of the file formats in the main window's loader list: the read side of ImageAccess plus the
// file steps (description and extensions for the dialogs, opening and closing) and the index of the
// saver of the same format. The base reads nothing until a format overrides the reads, and it
// writes nothing.
class FileImageLoader : public ImageAccessNone {
public:
    FileImageLoader() = default;
    ~FileImageLoader() override = default;
    FileImageLoader(const FileImageLoader&) = delete;
    FileImageLoader& operator=(const FileImageLoader&) = delete;

    bool CanRead() override;
    int32_t GetSaverIndex() override;

    // Stores the index of the saver registered with this loader.
    virtual void SetSaverIndex(int32_t index);
    // The file-type text of the open and save dialogs.
    virtual KRString GetDescription();
    // The extensions without dots, several separated by ';'.
    virtual KRString GetExtension();
    virtual bool CanOpenMemory();
    // 1 opened, 0 failed, -1 cancelled by the user. The flag is handed through to plug-in loaders.
    virtual int32_t Open(const char* path, int32_t flag);
    // The same on length bytes at data, which the caller keeps alive until Close.
    virtual int32_t OpenMemory(const void* data, int32_t length);
    // Ends reading; true when reading stayed valid to the end.
    virtual bool Close();

protected:
    int32_t saverIndex = -1;
};

// Base of the file formats in the main window's saver list: the write side of ImageAccess plus the
// file steps (the start and end of a save, batch preparation) and the saver's own index. It reads
// nothing, and writes nothing until a format overrides the writes.
class FileImageSaver : public ImageAccessNone {
public:
    FileImageSaver() = default;
    ~FileImageSaver() override = default;
    FileImageSaver(const FileImageSaver&) = delete;
    FileImageSaver& operator=(const FileImageSaver&) = delete;

    bool CanWrite() override;
    int32_t GetOwnSaverIndex() override;

    // Stores the saver's own index in the saver list.
    virtual void SetSaverIndex(int32_t index);
    virtual KRString GetDescription();
    virtual KRString GetExtension();
    virtual bool IsBatchEnabled();
    // Once before a batch, owner the window that starts it; above 0 to go on, 0 failed, below 0
    // cancelled.
    virtual int32_t BatchPrepare(KRWin32Window* owner);
    // Once after a batch.
    virtual bool BatchDispose();
    // Starts a save to path: above 0 go on, 0 failed, below 0 cancelled. Mode in and out: above 0 one
    // flattened image, 0 the layers without sub-layers, below 0 with them; the saver may change it
    // and the two alpha values, which apply to a flattened image.
    virtual int32_t Begin(const char* path, int32_t* mode, int32_t* keepAlpha, int32_t* alphaThreshold,
                          const char* optionText);
    // Ends the save: with commit the file is made final, without it nothing is left behind. True
    // when the file was written.
    virtual bool Finish(bool commit);

protected:
    int32_t saverIndex = -1;
};
