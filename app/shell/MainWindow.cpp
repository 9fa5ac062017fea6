#include "app/shell/MainWindow.h"

#include "app/document/FileImageAccess.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/MainHeap.h"

MainWindow* theMainWindow = nullptr;

ExLayerProcess* MainWindow::FindExLayerProcess(uint32_t typeTag)
{
    for (int i = 0; i < exLayerProcesses.GetCount(); i++) {
        ExLayerProcess* process = exLayerProcesses[i];
        if (process && process->GetLayerTypeTag() == typeTag)
            return process;
    }
    return nullptr;
}

// Stand-in: there are no documents yet whose undo steps could be dropped or whose layers could be
// swapped out, so nothing is given back; the shell's memory routine replaces this. The result is
// already the real one: whether the heap is within its byte limit.
bool MainWindow::ReduceMemory(bool)
{
    if (!heap)
        return true;
    const int64_t limit = heap->GetLimit();
    return limit <= 0 || heap->GetUsed() <= limit;
}

bool MainWindow::AddFormat(FileImageLoader* loader, FileImageSaver* saver)
{
    if (!loader || !saver)
        return false;
    const int index = savers.Add(saver);
    if (index < 0)
        return false;
    saver->SetSaverIndex(index);
    loader->SetSaverIndex(index);
    if (loaders.Add(loader) < 0) {
        savers.Remove(index);
        saver->SetSaverIndex(-1);
        loader->SetSaverIndex(-1);
        return false;
    }
    return true;
}
