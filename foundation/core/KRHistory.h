#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

// One step of an undo or redo: the document derives its records from it.
class KRHistoryProc {
public:
    KRHistoryProc() = default;
    KRHistoryProc(const KRHistoryProc&) = delete;
    KRHistoryProc& operator=(const KRHistoryProc&) = delete;
    virtual ~KRHistoryProc() = default;

    virtual int Reserved1();
    // position: -1 for the first step of a list of two or more, 1 for the last (or only) step,
    // 0 for the steps between. False means the step failed.
    virtual bool Execute(void* context, int position) = 0;
    virtual int Reserved3();
};

// One history entry: the steps that undo it, the steps that redo it, and the flags from which the
// document's modified state is read after stepping over it. Owns its steps.
class KRHistoryData {
public:
    explicit KRHistoryData(KRHistoryProc* undoStep = nullptr, KRHistoryProc* redoStep = nullptr);
    KRHistoryData(const KRHistoryData&) = delete;
    KRHistoryData& operator=(const KRHistoryData&) = delete;
    virtual ~KRHistoryData();

    // Deletes the undo steps and empties their list; the redo steps stay.
    void ClearUndoSteps();

    KRArray<KRHistoryProc*> undoSteps;
    KRArray<KRHistoryProc*> redoSteps;
    uint8_t changesDocument = 0; // 1 when the entry changes the document's content
    uint8_t modifiedBefore = 0;  // the document differs from its saved state without this entry
    uint8_t modifiedAfter = 0;   // the document differs from its saved state with this entry
};

// The undo history of one document: entries newest first, at most limit of them; entries
// 0 .. position - 1 are undone (the redo side), entry position is the next to undo.
class KRHistory {
public:
    KRHistory() = default;
    KRHistory(const KRHistory&) = delete;
    KRHistory& operator=(const KRHistory&) = delete;
    virtual ~KRHistory();

    // Takes ownership on success; on failure the entry stays the caller's.
    bool Add(KRHistoryData* entry);
    bool Undo(void* context);
    bool Redo(void* context);
    void Clear();
    void SetLimit(int n);
    void RemoveUpTo(KRHistoryData* entry);
    void RemoveOldest();
    // Makes the document's current state the saved one.
    void MarkSaved();
    // Runs a list in index order with the position words; false at the first step that fails.
    static bool RunSteps(const KRArray<KRHistoryProc*>& steps, void* context);

    int GetCount() const { return entries.GetCount(); }
    KRHistoryData* GetEntry(int i) const { return entries[i]; }

    KRArray<KRHistoryData*> entries; // index 0 is the newest; owned
    int32_t limit = 0;
    int32_t position = 0;

protected:
    void DeleteRange(int first, int count);
};
