#include "app/paths/PathEditTransaction.h"

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

template <class T> KRHeapArray<T>* NewList(int n)
{
    MainWindow* main = GetMainWindow();
    auto* list = new KRHeapArray<T>(main ? main->heap : nullptr);
    if (n < 0 || !list->SetSize(n)) {
        delete list;
        return nullptr;
    }
    return list;
}

} // namespace

KRHeapArray<PathCPDataHist>* NewPathPointList(int n)
{
    return NewList<PathCPDataHist>(n);
}

KRHeapArray<PathCPIndexHist>* NewPathIndexList(int n)
{
    return NewList<PathCPIndexHist>(n);
}

KRHeapArray<PathCPCommandHist>* NewPathCommandList(int n)
{
    return NewList<PathCPCommandHist>(n);
}

PathObject* ResolveEditablePath(DocumentWindow& document, int& layer, int& path, LayerObjectPath** owner)
{
    auto* pathLayer = dynamic_cast<LayerObjectPath*>(ResolveSubLayer(document, layer, path));
    if (!pathLayer)
        return nullptr;
    if (owner)
        *owner = pathLayer;
    return pathLayer->GetPathAt(path, true);
}

PathEditTransaction::PathEditTransaction(DocumentWindow& owner) : document(owner), entry(new KRHistoryData())
{
}

PathEditTransaction::~PathEditTransaction()
{
    Push();
}

bool PathEditTransaction::HasChanges() const
{
    return entry && (entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0);
}

// Whether the path is there is asked before the primitive runs: any failure after that comes from a
// change already made (a drawing that failed over moved points), which must be recorded.
int PathEditTransaction::Apply(EditPathCPDocumentHistoryProc* undo, EditPathCPDocumentHistoryProc* redo)
{
    int layer = redo->layer;
    int path = redo->path;
    if (!entry || !ResolveEditablePath(document, layer, path)) {
        delete undo;
        delete redo;
        return -1;
    }
    const int result = redo->Apply();
    if (!Record(undo, redo))
        return 2;
    return result;
}

bool PathEditTransaction::Record(KRHistoryProc* undo, KRHistoryProc* redo)
{
    if (entry && entry->undoSteps.InsertAt(0, undo) >= 0) {
        if (entry->redoSteps.Add(redo) >= 0)
            return true;
        entry->undoSteps.RemoveAt(0, 1);
    }
    if (undo)
        undo->Execute(nullptr, 1);
    delete undo;
    delete redo;
    return false;
}

void PathEditTransaction::Push()
{
    if (!entry)
        return;
    document.PushHistory(entry, true);
    entry = nullptr;
}

// Each step runs on its own, so that one that fails (a drawing refused for memory after its points
// went back) does not leave the steps after it unrun: the points come back whole either way.
int PathEditTransaction::Fail(int code)
{
    if (!entry)
        return code;
    for (int i = 0; i < entry->undoSteps.GetCount(); i++) {
        // The entry keeps the step: the one-step entry lends it and gives it back.
        KRHistoryData single;
        if (single.undoSteps.Add(entry->undoSteps[i]) < 0)
            continue;
        document.UndoHistoryData(&single);
        single.undoSteps.RemoveAll();
    }
    delete entry;
    entry = nullptr;
    return code;
}

int PathEditTransaction::Keep(int code)
{
    Push();
    return code;
}
