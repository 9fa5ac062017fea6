#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

class ExLayerProcess;
class FileImageLoader;
class FileImageSaver;
class MainHeap;

// The application object, reached through theMainWindow by every subsystem, which reads its fields
// directly.
// Stand-in: only the members the document model uses so far. The shell issue makes it the MDI frame
// window with its settings, command table, tool windows and the memory routine.
class MainWindow {
public:
    MainWindow() = default;
    virtual ~MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The extension-layer process whose layers carry the type tag, or null.
    ExLayerProcess* FindExLayerProcess(uint32_t typeTag);
    // True when the pixel heap is within its byte limit afterwards.
    bool ReduceMemory(bool force);
    // Registers a format as a pair (hdi first, ov2 second, then the plug-ins): the saver is appended
    // and told its index, then the loader is told the same index and appended. False, with neither
    // list changed, when a list cannot grow.
    // Stand-in: the shell's start-up makes the pairs and owns the two lists; here the caller does.
    bool AddFormat(FileImageLoader* loader, FileImageSaver* saver);

    // The pixel heap; not owned by the stand-in (the shell makes and deletes it).
    MainHeap* heap = nullptr;
    // The extension-layer processes; the command table owns them.
    KRArray<ExLayerProcess*> exLayerProcesses;
    // The file formats in registration order; a loader and its saver share an index.
    KRArray<FileImageLoader*> loaders;
    KRArray<FileImageSaver*> savers;
};

// The one application object, or null before it is made.
extern MainWindow* theMainWindow;
