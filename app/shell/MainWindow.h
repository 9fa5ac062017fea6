#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

class ExLayerProcess;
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

    // The pixel heap; not owned by the stand-in (the shell makes and deletes it).
    MainHeap* heap = nullptr;
    // The extension-layer processes; the command table owns them.
    KRArray<ExLayerProcess*> exLayerProcesses;
};

// The one application object, or null before it is made.
extern MainWindow* theMainWindow;
