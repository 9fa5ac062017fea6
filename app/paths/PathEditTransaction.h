#pragma once

#include "app/document/PathCP.h"
#include "foundation/core/KRHeapArray.h"

class DocumentWindow;
class EditPathCPDocumentHistoryProc;
class KRHistoryData;
class KRHistoryProc;
class LayerObjectPath;
class PathObject;

// The control-point lists of the path records, n default elements on the main window's heap; null
// when memory is refused.
KRHeapArray<PathCPDataHist>* NewPathPointList(int n);
KRHeapArray<PathCPIndexHist>* NewPathIndexList(int n);
KRHeapArray<PathCPCommandHist>* NewPathCommandList(int n);

// The live path the control-point primitives edit: layer (negative: the current one) must name a
// path layer that is not rasterised, path (negative: its current sub-layer) a path object of it,
// hidden or not, that is not rasterised either. Both indexes come back resolved; null when either
// names nothing.
PathObject* ResolveEditablePath(DocumentWindow& document, int& layer, int& path, LayerObjectPath** owner = nullptr);

// The undo entry of one path command, built change by change: each change runs its redo step and,
// once it has touched the document, its undo step goes to the front of the entry and its redo step to
// the end, so that undo takes the changes back newest first. A command that fails after a change
// either takes back everything it changed or keeps what stands as its entry, and returns the
// failure's code: no change is ever left without its record.
class PathEditTransaction {
public:
    explicit PathEditTransaction(DocumentWindow& document);
    // A transaction neither pushed nor failed pushes what it holds.
    ~PathEditTransaction();
    PathEditTransaction(const PathEditTransaction&) = delete;
    PathEditTransaction& operator=(const PathEditTransaction&) = delete;

    // Runs redo's primitive and keeps both steps, which belong to the transaction from here on. 0;
    // -1 when the path is not there (nothing changed, both steps deleted); 2 when the entry cannot
    // take the steps (the change is taken back at once); or the primitive's failure, whose change
    // stands recorded for Fail to take back.
    int Apply(EditPathCPDocumentHistoryProc* undo, EditPathCPDocumentHistoryProc* redo);
    // Keeps the steps of a change the command made itself; false when the entry cannot take them (the
    // undo step is then run at once and both are deleted).
    bool Record(KRHistoryProc* undo, KRHistoryProc* redo);
    bool HasChanges() const;
    // The entry goes into the document's history (or is deleted when it holds nothing).
    void Push();
    // Takes back every change, newest first, deletes the entry and returns code.
    int Fail(int code);
    // Pushes the changes made so far as the command's entry and returns code.
    int Keep(int code);
    // The entry being built, for an operation that adds its own steps to it (null once pushed or
    // failed).
    KRHistoryData* GetEntry() const { return entry; }

private:
    DocumentWindow& document;
    KRHistoryData* entry;
};
