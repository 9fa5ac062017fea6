#include "app/shell/MainWindow.h"

#include <cstring>
#include <typeinfo>

#include "app/canvas/DocumentWindow.h"
#include "app/document/FileImageAccess.h"
#include "app/document/LayerObject.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32Font.h"

namespace {

constexpr int32_t kMemoryMinimumMB = 64;
constexpr int32_t kMemoryCeilingMB = 0x200000;
constexpr int32_t kMemoryCeilingLimitMB = 0x199999;
constexpr int32_t kMemoryUnknownLimitMB = 512;

int64_t HeapUsed(MainHeap* heap)
{
    return heap ? heap->GetUsed() : 0;
}

} // namespace

// Half the physical memory may be set, four fifths of that by default. The product is taken in 64
// bits: in 32 bits a machine past 40 TB would overflow to a negative maximum.
MemoryBudget ComputeMemoryBudget(int64_t physicalMB)
{
    if (physicalMB <= 0)
        return {kMemoryCeilingMB, kMemoryUnknownLimitMB};
    const int64_t half = physicalMB * 50 / 100;
    if (half > kMemoryCeilingMB)
        return {kMemoryCeilingMB, kMemoryCeilingLimitMB};
    if (half < kMemoryMinimumMB)
        return {kMemoryMinimumMB, kMemoryMinimumMB};
    const int32_t maxMB = static_cast<int32_t>(half);
    const int32_t limitMB = static_cast<int32_t>(half * 80 / 100);
    return {maxMB, limitMB < kMemoryMinimumMB ? kMemoryMinimumMB : limitMB};
}

MainWindow::MainWindow(HINSTANCE instance) : KRWin32MDIWindow(instance)
{
    // The frame keeps its placement below this key.
    registryKey = "Software\\haldo\\orvik2";
    programDirectory = KRWin32QueryPath(GetModuleDirectory);
    settingsDirectory = programDirectory;
    randomState = AppGetTickCount();
    for (int i = 0; i < kToolWindowCount; i++) {
        toolWindowRects[i] = RECT{1, 1, -1, -1};
        toolWindowVisible[i] = 1;
    }
    defaultPathBrush.size = 1.0f;
    defaultPathBrush.pressureSize = 0;
    defaultPathBrush.pressureDensity = 1;
    defaultPathBrush.buildUp = 0;
    defaultPathBrush.smooth = 1;
    const MemoryBudget budget = ComputeMemoryBudget(AppGetPhysicalMemoryMB());
    memoryMaxMB = budget.maxMB;
    memoryLimitMB = budget.limitMB;
    userInterfaceThread = GetCurrentThreadId();
}

// The documents are gone by now (their windows closed inside the message loop), so the pixel heap
// can go; a heap someone else set is theirs.
MainWindow::~MainWindow()
{
    ReleaseFrameParts();
    // Lists filled without a frame (PostCreate never ran) still release their libraries.
    DeletePluginLists();
    EndStrokeWorker();
    ReleaseFonts();
    DropKeptClipboard();
    if (heap == ownedHeap)
        heap = nullptr;
    delete ownedHeap;
}

// The framework keeps one main-window pointer for every window class; only the application object
// answers as a MainWindow.
MainWindow* GetMainWindow()
{
    return dynamic_cast<MainWindow*>(theMainWindow);
}

void MainWindow::ReleaseFonts()
{
    fonts.RemoveAll(this);
}

// Fonts are named by their settings' key (KRWin32FontObject::MakeName), so equal settings share one.
KRWin32FontObject* MainWindow::FindFont(const char* key)
{
    if (!key)
        return nullptr;
    const size_t length = std::strlen(key);
    return length > INT32_MAX ? nullptr : fonts.Find(key, static_cast<int32_t>(length));
}

ExLayerProcess* MainWindow::FindExLayerProcess(uint32_t typeTag)
{
    for (int i = 0; i < exLayerProcesses.GetCount(); i++) {
        ExLayerProcess* process = exLayerProcesses[i];
        if (process && process->GetLayerTypeTag() == typeTag)
            return process;
    }
    return nullptr;
}

void MainWindow::CollectDocuments(KRArray<DocumentWindow*>& documents)
{
    if (controlHandle)
        EnumChildWindows(controlHandle, NotifyDocumentsProc, reinterpret_cast<LPARAM>(&documents));
}

// Used with a list to fill rather than a notice to deliver: collecting first lets a document that
// closes on a notice leave the enumeration unharmed. Only the exact document class counts.
BOOL CALLBACK NotifyDocumentsProc(HWND child, LPARAM list)
{
    auto* documents = reinterpret_cast<KRArray<DocumentWindow*>*>(list);
    if (documents) {
        KRWin32Window* window = KRWin32Window::FromHandle(child);
        if (window && typeid(*window) == typeid(DocumentWindow))
            documents->Add(static_cast<DocumentWindow*>(window));
    }
    return TRUE;
}

void MainWindow::NotifyDocuments(const DocumentNotice& notice)
{
    KRArray<DocumentWindow*> documents;
    CollectDocuments(documents);
    for (int i = 0; i < documents.GetCount(); i++) {
        DocumentWindow* document = documents[i];
        if (notice.scope != 0) {
            if (document == notice.excluded)
                continue;
            if (notice.scope == 1 && document->modified)
                continue;
        }
        document->OnMainWindowNotify(notice.code, notice.argument);
    }
}

// Works toward the soft budget (the memory setting in MB) in rising cost: the other documents' oldest
// undo entries, the active document's, then swapping the other documents' layers out (unmodified
// ones first, sub-layers before own pixels), and when forced the active document's layers too.
// Each phase stops as soon as it makes no progress. Undo entries stay while an undo or redo runs.
bool MainWindow::ReduceMemory(bool force)
{
    if (!heap)
        return true;
    DocumentWindow* active = GetActiveDocument();
    const int64_t budget = static_cast<int64_t>(memoryLimitMB) << 20;
    int64_t used = HeapUsed(heap);
    bool done = false;
    if (historyReplayDepth == 0) {
        while (used > budget) {
            NotifyDocuments({2, 2, 0, active});
            const int64_t now = HeapUsed(heap);
            if (now >= used)
                break;
            used = now;
        }
        if (active) {
            while (used > budget && active->history.GetCount() > 0) {
                active->history.RemoveOldest();
                const int64_t now = HeapUsed(heap);
                if (now >= used)
                    break;
                used = now;
            }
            done = used <= budget;
        }
    }
    if (!done) {
        static const DocumentNotice kSwaps[] = {{1, 3, 0, nullptr}, {2, 3, 0, nullptr}, {1, 3, 1, nullptr},
                                                {2, 3, 1, nullptr}};
        for (const DocumentNotice& swap : kSwaps) {
            if (used <= budget)
                break;
            DocumentNotice notice = swap;
            notice.excluded = active;
            NotifyDocuments(notice);
            used = HeapUsed(heap);
        }
    }
    if (force && used > budget && active) {
        struct Pass {
            bool ownPixels;
            bool includeCurrent;
        };
        static const Pass kPasses[] = {{false, false}, {true, false}, {true, true}};
        for (const Pass& pass : kPasses) {
            if (used <= budget || !active->EnsureWorkDirectory())
                break;
            for (int i = 0; i < active->layers.GetCount(); i++) {
                if (i == active->currentLayer && !pass.includeCurrent)
                    continue;
                if (!active->layers[i]->SwapOut(active->workDirectory, pass.ownPixels, true))
                    break;
            }
            used = HeapUsed(heap);
        }
    }
    const int64_t limit = heap->GetLimit();
    return limit <= 0 || used <= limit;
}

// The system's folder comes with its trailing backslash; a configured folder is given as stored (the
// environment dialog gives it its form). Empty when the system cannot say.
KRString MainWindow::GetTempDirectory()
{
    if (!tempDirectorySetting.IsEmpty())
        return tempDirectorySetting;
    return KRWin32QueryPath(::GetTempDirectory);
}

DocumentWindow* MainWindow::GetActiveDocument()
{
    KRWin32Window* window = KRWin32Window::FromHandle(KRWin32MDIWindow::GetActiveDocument());
    return dynamic_cast<DocumentWindow*>(window);
}

bool MainWindow::IsToolWindow(HWND window)
{
    if (!window)
        return false;
    for (int i = 0; i < toolWindows.GetCount(); i++) {
        if (toolWindows[i] == window)
            return true;
    }
    return false;
}

void MainWindow::RecordDocumentMaximized(bool maximized)
{
    documentsMaximized = maximized ? 1 : 0;
}

// The grid shows the active document's own setting, else the program's.
void MainWindow::UpdateToolBarChecks()
{
    DocumentWindow* document = GetActiveDocument();
    const bool grid = document && document->ownGrid ? document->gridShown != 0 : gridVisible != 0;
    SetToolButtonChecked(kCommandGrid, grid);
    SetToolButtonChecked(kCommandPaths, pathsVisible != 0);
}

void MainWindow::EnableToolButton(int command, bool enabled)
{
    if (toolBar)
        SendMessageA(toolBar, kToolBarEnableMessage, static_cast<WPARAM>(command), enabled ? 1 : 0);
}

// The multiplier is odd, so a step is a permutation of the 32-bit values; it is fixed for good,
// since recorded strokes replay their jitter from a stored state.
uint32_t MainWindow::NextRandom()
{
    randomState = ~randomState * randomMultiplier;
    return randomState >> 16;
}

uint32_t MainWindow::DrawSeed()
{
    const int steps = int((randomState >> 16) & 15) + 1;
    for (int i = 0; i < steps; i++)
        NextRandom();
    return randomState;
}
