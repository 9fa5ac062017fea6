#include "app/canvas/ProcessThread.h"
#include "app/shell/MainWindow.h"

// A worker that cannot be made leaves the main window without one; brush strokes then draw on the
// user-interface thread.
bool MainWindow::StartStrokeWorker()
{
    if (strokeWorker)
        return true;
    ProcessThread* worker = MakeStrokeWorker();
    if (!worker)
        return false;
    if (!worker->Start()) {
        delete worker;
        return false;
    }
    strokeWorker = worker;
    return true;
}

// The thread is joined before the object goes: a worker still inside a job would otherwise draw
// through a freed context. One that does not end is left alive (and forgotten) rather than freed.
bool MainWindow::EndStrokeWorker()
{
    ProcessThread* worker = strokeWorker;
    strokeWorker = nullptr;
    return KRWin32ThreadContext::Stop(worker);
}
