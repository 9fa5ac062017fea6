#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/document/LayerObject.h"
#include "app/panels/ColorWindow.h"
#include "app/shell/MainWindow.h"
#include "app/shell/ProcessCallbacks.h"

namespace {

// The frame's tool windows are disabled while a process dialog runs, so that nothing else changes the
// document under it; the focus goes back where it was afterwards. A batch document's run on the batch
// thread leaves the frame's windows alone: they belong to the user-interface thread.
class ToolWindowsDisabled {
public:
    explicit ToolWindowsDisabled(MainWindow& main)
        : main(main), active(main.IsUserInterfaceThread()), focus(active ? GetFocus() : nullptr)
    {
        for (int i = 0; active && i < main.toolWindows.GetCount(); i++) {
            if (main.toolWindows[i])
                EnableWindow(main.toolWindows[i], FALSE);
        }
    }
    ~ToolWindowsDisabled()
    {
        for (int i = 0; active && i < main.toolWindows.GetCount(); i++) {
            if (main.toolWindows[i])
                EnableWindow(main.toolWindows[i], TRUE);
        }
        if (focus && IsWindow(focus))
            SetFocus(focus);
    }
    ToolWindowsDisabled(const ToolWindowsDisabled&) = delete;
    ToolWindowsDisabled& operator=(const ToolWindowsDisabled&) = delete;

private:
    MainWindow& main;
    bool active;
    HWND focus;
};

// The runners' answer once the dialog ended: 0 done, the last application's error when the dialog
// gave up (0) after it, -1 when it was cancelled or never ran.
int RunResult(int dialogResult, int applyResult)
{
    if (dialogResult > 0)
        return 0;
    return dialogResult == 0 ? applyResult : -1;
}

bool IsIdle(DocumentWindow* document)
{
    return document && document->toolMode == -1;
}

// A batch run's own process state. The batch worker runs processes while the user-interface thread
// goes on with the batch dialog, so a batch run never writes the main window's run state; the
// callbacks, which take no context, find the run of their own thread here.
struct BatchRunState {
    DocumentWindow* document = nullptr;
    ImageProcess* image = nullptr;
    LayerProcess* layer = nullptr;
    FilterProcess* filter = nullptr;
    int32_t applyResult = 0;
};
thread_local BatchRunState* batchRun = nullptr;

// The batch run of this thread for the scope's length.
class BatchRunScope {
public:
    BatchRunScope() : outer(batchRun) { batchRun = &state; }
    ~BatchRunScope() { batchRun = outer; }
    BatchRunScope(const BatchRunScope&) = delete;
    BatchRunScope& operator=(const BatchRunScope&) = delete;

    BatchRunState state;

private:
    BatchRunState* outer;
};

} // namespace

int ImageProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    return main ? main->RunImageProcess(document, this) : kCommandNothingDone;
}

int LayerProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    return main ? main->RunLayerProcess(document, this) : kCommandNothingDone;
}

int FilterProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    return main ? main->RunFilterProcess(document, this, false) : kCommandNothingDone;
}

KRString RepeatFilterProcess::GetName()
{
    static const CommandName kNames[] = {{32942, "フィルタの再実行"}, {33016, "フィルタの再使用"}};
    return FindCommandName(kNames, int(sizeof(kNames) / sizeof(kNames[0])), id);
}

int RepeatFilterProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    return main ? main->RunFilterProcess(document, nullptr, id == 33016) : kCommandNothingDone;
}

namespace {

// Prepare of an image process with the document's sizes, its current layer and sub-layer (-1 unless
// the current layer has sub-layers) and the colour window's active and other colour (0 without one).
int PrepareImageProcess(MainWindow& main, DocumentWindow* document, ImageProcess* process)
{
    uint32_t colour1 = 0;
    uint32_t colour2 = 0;
    if (main.colorWindow) {
        const int active = main.colorWindow->activeIndex == 1 ? 1 : 0;
        colour1 = main.colorWindow->colors[active];
        colour2 = main.colorWindow->colors[1 - active];
    }
    int subLayer = -1;
    LayerObject* layer = document->currentLayer >= 0 && document->currentLayer < document->layers.GetCount()
                             ? document->layers[document->currentLayer]
                             : nullptr;
    if (layer && layer->HasSubLayers(true))
        subLayer = layer->GetCurrentSubLayer();
    return process->Prepare(document->width, document->height, document->layers.GetCount(), document->currentLayer,
                            subLayer, colour1, colour2, 1);
}

} // namespace

// applyResult is reset before the prepare operation runs, so a prepare that refuses cannot report an
// error left by an earlier run; a refused prepare is "nothing done".
int MainWindow::RunImageProcess(DocumentWindow* document, ImageProcess* process)
{
    if (!IsIdle(document) || !CommitDocumentEdits(document))
        return -1;
    if (!process)
        return -1;
    runningImageProcess = process;
    applyResult = 0;
    int r = -1;
    {
        ToolWindowsDisabled disabled(*this);
        const int prepared = PrepareImageProcess(*this, document, process);
        if (prepared > 0) {
            processDocument = document;
            r = process->Dialog(ApplyImageProcessCallback);
            document->EndImageProcess(r);
            processDocument = nullptr;
        }
        process->Dispose();
        runningImageProcess = nullptr;
    }
    return RunResult(r, applyResult);
}

// The batch document is never shown: no history entry is pushed or rolled back, and the frame's
// windows stay as they are. A cancelled Prepare skips the process for this file without failing it.
bool ImageProcess::ExecuteBatch(DocumentWindow* document)
{
    if (!document)
        return true;
    MainWindow* main = GetMainWindow();
    if (!main)
        return false;
    BatchRunScope run;
    run.state.image = this;
    int r = PrepareImageProcess(*main, document, this);
    if (r > 0) {
        run.state.document = document;
        r = Dialog(ApplyImageProcessCallback);
        run.state.document = nullptr;
    }
    Dispose();
    return r != 0;
}

int ImageProcess::Prepare(int width, int height, int layerCount, int, int, uint32_t, uint32_t, int interactive)
{
    this->width = width;
    this->height = height;
    this->layerCount = layerCount;
    this->interactive = interactive;
    return 1;
}

int LayerProcess::Prepare(int width, int height, int layerCount, int, const void*)
{
    this->width = width;
    this->height = height;
    this->layerCount = layerCount;
    return 1;
}

int FilterProcess::Prepare(int width, int height, int layerCount, int parameterLength, const void* parameters)
{
    LayerProcess::Prepare(width, height, layerCount, parameterLength, parameters);
    this->parameterLength = parameterLength;
    this->parameters = parameters;
    return 1;
}

namespace {

// Step 3 of both layer runners: the source, the dialog, the new document it may leave and the end.
int RunLayerDialog(MainWindow& main, DocumentWindow* document, LayerProcess* process, ProcessApplyCallback apply,
                   ProcessStoreCallback store, DocumentWindow*& madeDocument)
{
    main.processDocument = document;
    int r = document->BeginLayerProcess();
    if (r == 0) {
        r = process->Dialog(apply, store);
        if (r > 0)
            madeDocument = document->TakeProcessNewDocument();
    } else {
        // The source could not be kept: the dialog never ran, and its error is the run's.
        main.applyResult = r;
        r = 0;
    }
    document->EndLayerProcess(r);
    main.processDocument = nullptr;
    return r;
}

} // namespace

int MainWindow::RunLayerProcess(DocumentWindow* document, LayerProcess* process)
{
    if (!IsIdle(document) || !CommitDocumentEdits(document))
        return -1;
    if (!process)
        return -1;
    runningLayerProcess = process;
    applyResult = 0;
    int r = -1;
    DocumentWindow* made = nullptr;
    {
        ToolWindowsDisabled disabled(*this);
        const int prepared =
            process->Prepare(document->width, document->height, document->layers.GetCount(), -1, nullptr);
        if (prepared > 0)
            r = RunLayerDialog(*this, document, process, ApplyLayerProcessCallback, nullptr, made);
        process->Dispose();
        runningLayerProcess = nullptr;
    }
    if (made)
        return ShowNewDocument(made);
    return RunResult(r, applyResult);
}

int MainWindow::RunFilterProcess(DocumentWindow* document, FilterProcess* filter, bool fresh)
{
    if (!IsIdle(document) || !CommitDocumentEdits(document))
        return -1;
    int length = -1;
    const void* block = nullptr;
    if (!filter) {
        if (lastFilterId <= 0)
            return -1;
        filter = dynamic_cast<FilterProcess*>(FindCommand(lastFilterId));
        if (filter && !fresh) {
            length = lastFilterParamLength;
            block = lastFilterParams ? GlobalLock(lastFilterParams) : nullptr;
        }
    }
    if (!filter)
        return -1;
    runningFilter = filter;
    runningFilterId = filter->id;
    applyResult = 0;
    int r = -1;
    DocumentWindow* made = nullptr;
    {
        ToolWindowsDisabled disabled(*this);
        const int prepared =
            filter->Prepare(document->width, document->height, document->layers.GetCount(), length, block);
        // The filter had its copy of the block in Prepare; the dialog may replace the stored one.
        if (block)
            GlobalUnlock(lastFilterParams);
        if (prepared > 0)
            r = RunLayerDialog(*this, document, filter, ApplyFilterCallback, StoreFilterParameters, made);
        filter->Dispose();
        runningFilter = nullptr;
        runningFilterId = 0;
    }
    if (made)
        return ShowNewDocument(made);
    return RunResult(r, applyResult);
}

namespace {

// The batch form of the layer processes and filters: the source, then the dialog, on a batch document
// that is never shown, so no End step runs. The process is the batch run's in the slot given.
template <class Process>
bool ExecuteLayerBatch(Process* process, Process* BatchRunState::*slot, DocumentWindow* document,
                       ProcessApplyCallback apply, ProcessStoreCallback store)
{
    if (!document)
        return true;
    if (!GetMainWindow())
        return false;
    BatchRunScope run;
    run.state.*slot = process;
    int r = process->Prepare(document->width, document->height, document->layers.GetCount(), -1, nullptr);
    if (r > 0) {
        run.state.document = document;
        const int begun = document->BeginLayerProcess();
        if (begun == 0) {
            r = process->Dialog(apply, store);
        } else {
            run.state.applyResult = begun;
            r = 0;
        }
        run.state.document = nullptr;
    }
    process->Dispose();
    return r != 0;
}

} // namespace

bool LayerProcess::ExecuteBatch(DocumentWindow* document)
{
    return ExecuteLayerBatch<LayerProcess>(this, &BatchRunState::layer, document, ApplyLayerProcessCallback, nullptr);
}

// The store callback refuses in a batch run, so the block of earlier interactive runs stays.
bool FilterProcess::ExecuteBatch(DocumentWindow* document)
{
    return ExecuteLayerBatch<FilterProcess>(this, &BatchRunState::filter, document, ApplyFilterCallback,
                                            StoreFilterParameters);
}

namespace {

// The three apply callbacks: the running process of the field applied to the process document, or
// in a batch run of this thread the batch's process of the slot to the batch document.
template <class Process, class Target>
bool ApplyRunningProcess(Process* MainWindow::*running, Process* BatchRunState::*slot,
                         int (DocumentWindow::*apply)(Target*))
{
    if (BatchRunState* run = batchRun) {
        if (!(run->*slot) || !run->document)
            return false;
        run->applyResult = (run->document->*apply)(run->*slot);
        return run->applyResult <= 0;
    }
    MainWindow* main = GetMainWindow();
    if (!main || !(main->*running) || !main->processDocument)
        return false;
    main->applyResult = (main->processDocument->*apply)(main->*running);
    return main->applyResult <= 0;
}

} // namespace

bool ApplyImageProcessCallback()
{
    return ApplyRunningProcess(&MainWindow::runningImageProcess, &BatchRunState::image,
                               &DocumentWindow::ApplyImageProcess);
}

bool ApplyLayerProcessCallback()
{
    return ApplyRunningProcess(&MainWindow::runningLayerProcess, &BatchRunState::layer,
                               &DocumentWindow::ApplyLayerProcess);
}

bool ApplyFilterCallback()
{
    return ApplyRunningProcess(&MainWindow::runningFilter, &BatchRunState::filter, &DocumentWindow::ApplyLayerProcess);
}

// A copy that cannot be had leaves no block at all: a stored length without its block would be
// handed to the filter by the repeat command as parameters it never gets.
bool StoreFilterParameters(int length, const void* data)
{
    MainWindow* main = GetMainWindow();
    if (batchRun || !main || !main->runningFilter || !main->processDocument || main->runningFilterId <= 0)
        return false;
    if (main->lastFilterParams)
        GlobalFree(main->lastFilterParams);
    main->lastFilterParams = nullptr;
    main->lastFilterId = main->runningFilterId;
    main->lastFilterParamLength = length;
    if (length <= 0)
        return true;
    HGLOBAL block = data ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<SIZE_T>(length)) : nullptr;
    void* bytes = block ? GlobalLock(block) : nullptr;
    if (!bytes) {
        if (block)
            GlobalFree(block);
        main->lastFilterId = 0;
        main->lastFilterParamLength = 0;
        return false;
    }
    std::memcpy(bytes, data, static_cast<size_t>(length));
    GlobalUnlock(block);
    main->lastFilterParams = block;
    return true;
}
