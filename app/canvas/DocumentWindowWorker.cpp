// The stroke worker and the document's side of its queue. While a brush or effect stroke runs, the
// user-interface thread only appends samples and wakes the worker; the worker alone draws into the
// stroke buffer and advances the stroke members until the release or cancel has waited for it.
// Every access to strokeSamples, strokeReadIndex and strokeStopping, by either thread, is made
// holding the worker's semaphore, and the worker copies a sample before it lets the semaphore go:
// an append may move the queue's storage.
#include "app/canvas/ProcessThread.h"

#include "app/canvas/DocumentWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

// The worker shows its progress at most this often.
constexpr DWORD kProgressMilliseconds = 250;

// The worker serving this document, or null (no worker, or it serves no stroke of this document).
ProcessThread* WorkerOf(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    ProcessThread* worker = main ? main->strokeWorker : nullptr;
    return worker && worker->document == document ? worker : nullptr;
}

// The queued samples that may be drawn before the release: all but the newest, which the release
// may still replace and always draws itself (with the single-dab rule), so that no sample is drawn
// twice even when the stop flag is seen before the last wake.
int DrawableCount(const KRHeapArray<TabletStatus>* samples)
{
    return samples ? int(samples->GetCount()) - 1 : 0;
}

} // namespace

ProcessThread::ProcessThread() = default;

void ProcessThread::Run()
{
    if (request == kDrawQueuedPoints)
        DrawQueuedPoints();
}

bool ProcessThread::Claim(DocumentWindow* pressing)
{
    if (document || !pressing)
        return false;
    document = pressing;
    return true;
}

// Request resets the done event and sets the work event; a job that has ended (done signalled) is
// collected first. A job still running takes the new sample itself, or, when it has already left its
// loop, the sample waits for the next wake or for the release, which draws every sample left.
void ProcessThread::Wake()
{
    if (Request(kDrawQueuedPoints))
        return;
    if (Collect())
        Request(kDrawQueuedPoints);
}

void ProcessThread::StopAndRelease()
{
    if (document && semaphore.Wait(-1)) {
        document->strokeStopping = 1;
        semaphore.Release(1);
    }
    CollectWait();
    document = nullptr;
}

void ProcessThread::DrawQueuedPoints()
{
    DocumentWindow* served = document;
    if (!served)
        return;
    VMRect dirty;
    DWORD started = AppGetTickCount();
    bool stopping = false;
    for (;;) {
        if (IsQuitting())
            return;
        if (!semaphore.Wait(-1))
            break;
        stopping = served->strokeStopping != 0;
        TabletStatus sample;
        bool taken = false;
        if (served->strokeReadIndex < DrawableCount(served->strokeSamples)) {
            sample = (*served->strokeSamples)[served->strokeReadIndex];
            served->strokeReadIndex++;
            taken = true;
        }
        semaphore.Release(1);
        if (!taken)
            break;
        served->DrawStrokeSegment(sample, served->strokeTip, served->foreColor, true, true, false, &dirty, nullptr,
                                  false);
        if (AppGetTickCount() - started >= kProgressMilliseconds) {
            if (dirty.IsSet() && !stopping) {
                served->ShowStrokeProgress(dirty);
                dirty = VMRect();
            }
            started = AppGetTickCount();
        }
    }
    // Once stopped the user-interface thread finishes and shows the stroke itself.
    if (dirty.IsSet() && !stopping)
        served->ShowStrokeProgress(dirty);
}

// On the worker: composites the area with the stroke and hands its presentation to the
// user-interface thread, which alone draws into the frame buffer and its overlays. The compositing
// runs under presentLock so that a presentation never reads a half-composited area.
void DocumentWindow::ShowStrokeProgress(const VMRect& area)
{
    const VMRect cut(area.left < 0 ? 0 : area.left, area.top < 0 ? 0 : area.top,
                     area.right > width ? width : area.right, area.bottom > height ? height : area.bottom);
    // Over the memory limit the progress is not shown, and the composite is left as it was rather
    // than half redone.
    if (cut.left >= cut.right || cut.top >= cut.bottom || IsOverMemoryLimit())
        return;
    if (!strokePresentLock.Wait(-1))
        return;
    const bool composited =
        CompositeRect(cut, true, strokeErase != 0, false, 0, nullptr, 0, true, true) == 0;
    bool post = false;
    if (composited) {
        post = !strokePresentRect.IsSet();
        if (post)
            strokePresentRect = cut;
        else
            strokePresentRect.Union(cut);
    }
    strokePresentLock.Release(1);
    if (post && GetHandle())
        PostMessageW(GetHandle(), kStrokeProgressMessage, 0, 0);
}

bool DocumentWindow::IsOverMemoryLimit() const
{
    MainWindow* main = GetMainWindow();
    return main && main->heap && main->heap->GetUsed() > MemoryLimitBytes();
}

// On the user-interface thread: presents what the worker composited since the last message.
void DocumentWindow::PresentStrokeProgress()
{
    if (!strokePresentLock.Wait(-1))
        return;
    const VMRect area = strokePresentRect;
    strokePresentRect = VMRect();
    if (area.IsSet()) {
        VMRect shown = area;
        PresentRect(nullptr, &shown, true, true, false, false, true);
    }
    strokePresentLock.Release(1);
}

// Return-value contract of the framework's application-message slot: 0 handled, -1 not ours.
LRESULT DocumentWindow::OnAppMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kStrokeProgressMessage)
        return KRWin32DIBWindow::OnAppMessage(hwnd, message, wParam, lParam);
    PresentStrokeProgress();
    return 0;
}

// A move of a brush or effect stroke. With the worker the user-interface thread appends and wakes
// only; without one (it could not be made at start-up) the same segments are drawn here, one move
// behind as the worker draws them, and shown at once.
void DocumentWindow::QueueStrokeSample(const TabletStatus& sample)
{
    if (ProcessThread* worker = WorkerOf(this)) {
        if (!worker->semaphore.Wait(-1))
            return;
        if (strokeSamples)
            strokeSamples->Add(sample);
        worker->Wake();
        worker->semaphore.Release(1);
        return;
    }
    if (strokeSamples)
        strokeSamples->Add(sample);
    VMRect drawn;
    DrawStrokeSamples(DrawableCount(strokeSamples), &drawn);
    if (drawn.IsSet() && CompositeRect(drawn, true, strokeErase != 0, false, 0, nullptr, 0, true, true) == 0)
        PresentRect(nullptr, &drawn, true, true, false, false, true);
}

// Draws the queued samples from strokeReadIndex up to (not including) end, as the worker does.
void DocumentWindow::DrawStrokeSamples(int end, VMRect* grow)
{
    while (strokeSamples && strokeReadIndex < end) {
        const TabletStatus sample = (*strokeSamples)[strokeReadIndex];
        strokeReadIndex++;
        DrawStrokeSegment(sample, strokeTip, foreColor, true, true, false, grow, nullptr, false);
    }
}

// Stops the worker (or marks the stroke stopped when there is none); afterwards this thread alone
// touches the stroke members.
void DocumentWindow::StopStrokeWorker()
{
    if (ProcessThread* worker = WorkerOf(this))
        worker->StopAndRelease();
    else
        strokeStopping = 1;
    if (strokePresentLock.Wait(-1)) {
        strokePresentRect = VMRect();
        strokePresentLock.Release(1);
    }
}

// The release of a brush or effect stroke: 0 done or nothing drawn, else an application error.
int DocumentWindow::FinishStroke(const TabletStatus& release)
{
    StopStrokeWorker();
    if (!strokeSamples) {
        EndStrokeRandom();
        return -1;
    }
    // A release where the last move was, with another pressure, corrects that sample; with the same
    // pressure it is one more sample.
    const int count = int(strokeSamples->GetCount());
    TabletStatus* last = count > 0 ? &(*strokeSamples)[count - 1] : nullptr;
    if (last && last->windowPosition.x == release.windowPosition.x &&
        last->windowPosition.y == release.windowPosition.y && last->pressure != release.pressure)
        *last = release;
    else
        strokeSamples->Add(release);

    const int total = int(strokeSamples->GetCount());
    DrawStrokeSamples(total - 1, nullptr);
    if (strokeReadIndex < total) {
        const TabletStatus final = (*strokeSamples)[total - 1];
        strokeReadIndex = total;
        DrawStrokeSegment(final, strokeTip, foreColor, true, true, !strokeRect.IsSet(), nullptr, nullptr, false);
    }
    EndStrokeRandom();
    // One undo entry whose record takes over the samples as the stroke's replay data.
    return CommitToolStroke(release, nullptr, false, false);
}

// The cancel of a brush or effect stroke: the layer is shown as it was and nothing is recorded.
void DocumentWindow::CancelStroke()
{
    StopStrokeWorker();
    EndStrokeRandom();
    strokeBlocks.End();
    if (strokeRect.IsSet() && CompositeRect(strokeRect, false, false, false, 0, nullptr, 0, true, true) == 0) {
        VMRect shown = strokeRect;
        PresentRect(nullptr, &shown, true, true, false, false, true);
    }
    delete strokeSamples;
    strokeSamples = nullptr;
}
