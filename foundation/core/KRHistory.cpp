#include "foundation/core/KRHistory.h"

int KRHistoryProc::Reserved1()
{
    return -1;
}

int KRHistoryProc::Reserved3()
{
    return 0;
}

// A step that cannot be stored would otherwise leak and silently vanish from the entry: it is
// deleted, and the entry's lists show what it really holds.
KRHistoryData::KRHistoryData(KRHistoryProc* undoStep, KRHistoryProc* redoStep)
{
    if (undoStep && undoSteps.Add(undoStep) < 0)
        delete undoStep;
    if (redoStep && redoSteps.Add(redoStep) < 0)
        delete redoStep;
}

static void DeleteSteps(KRArray<KRHistoryProc*>& steps)
{
    const int n = steps.GetCount();
    for (int i = 0; i < n; i++)
        delete steps[i];
    steps.RemoveAll();
}

KRHistoryData::~KRHistoryData()
{
    DeleteSteps(undoSteps);
    DeleteSteps(redoSteps);
}

void KRHistoryData::ClearUndoSteps()
{
    DeleteSteps(undoSteps);
}

// Runs a list in index order and tells each step where it stands: -1 first, 1 last (and only),
// 0 between. Null steps are skipped but keep their place in the numbering.
bool KRHistory::RunSteps(const KRArray<KRHistoryProc*>& steps, void* context)
{
    const int n = steps.GetCount();
    for (int i = 0; i < n; i++) {
        KRHistoryProc* step = steps[i];
        if (!step)
            continue;
        const int word = i == n - 1 ? 1 : (i == 0 ? -1 : 0);
        if (!step->Execute(context, word))
            return false;
    }
    return true;
}

KRHistory::~KRHistory()
{
    Clear();
}

void KRHistory::DeleteRange(int first, int count)
{
    if (count <= 0)
        return;
    for (int i = first; i < first + count; i++)
        delete entries[i];
    entries.RemoveAt(first, count);
}

// A limit below 1 still keeps the entry just added, so the command the user has just run can be
// taken back; the application passes 5 to 100 anyway.
bool KRHistory::Add(KRHistoryData* entry)
{
    if (!entry)
        return false;
    DeleteRange(0, position);
    position = 0;
    const int keep = limit < 1 ? 0 : limit - 1;
    if (entries.GetCount() > keep)
        DeleteRange(keep, entries.GetCount() - keep);
    const int n = entries.GetCount();
    if (!entries.SetSize(n + 1))
        return false;
    for (int i = n; i > 0; i--)
        entries[i] = entries[i - 1];
    entries[0] = entry;
    return true;
}

// A step that fails leaves the entry half applied. Every entry from the failing one on in the
// direction of travel could then only be reached through that broken state, so they are deleted:
// the user cannot step into a document that no longer matches its history.
bool KRHistory::Undo(void* context)
{
    if (position >= entries.GetCount())
        return true;
    if (!RunSteps(entries[position]->undoSteps, context)) {
        DeleteRange(position, entries.GetCount() - position);
        return false;
    }
    position++;
    return true;
}

bool KRHistory::Redo(void* context)
{
    if (position <= 0)
        return true;
    if (!RunSteps(entries[position - 1]->redoSteps, context)) {
        DeleteRange(0, position);
        position = 0;
        return false;
    }
    position--;
    return true;
}

void KRHistory::Clear()
{
    DeleteRange(0, entries.GetCount());
    entries.RemoveAll();
    position = 0;
}

void KRHistory::SetLimit(int n)
{
    limit = n;
    const int keep = n < 0 ? 0 : n;
    if (entries.GetCount() > keep)
        DeleteRange(keep, entries.GetCount() - keep);
    if (position > limit)
        position = limit;
    if (position < 0)
        position = 0;
}

void KRHistory::RemoveUpTo(KRHistoryData* entry)
{
    const int n = entries.GetCount();
    for (int i = 0; i < n; i++) {
        if (entries[i] == entry) {
            DeleteRange(0, i + 1);
            position = 0;
            return;
        }
    }
}

void KRHistory::RemoveOldest()
{
    const int n = entries.GetCount();
    if (n == 0)
        return;
    DeleteRange(n - 1, 1);
    if (position > n - 1)
        position = n - 1;
}

// Walks from the current state away from it, one side at a time. Entries that leave the document
// alone read unmodified either way; the first that changes it reads unmodified on the side that
// faces the saved state (after it when applied, before it when undone) and modified on the other;
// every entry beyond reads modified.
static void MarkSavedSide(const KRArray<KRHistoryData*>& entries, int from, int step, bool applied)
{
    bool changed = false;
    for (int i = from; i >= 0 && i < entries.GetCount(); i += step) {
        KRHistoryData* e = entries[i];
        if (changed) {
            e->modifiedBefore = e->modifiedAfter = 1;
        } else if (!e->changesDocument) {
            e->modifiedBefore = e->modifiedAfter = 0;
        } else {
            e->modifiedAfter = applied ? 0 : 1;
            e->modifiedBefore = applied ? 1 : 0;
            changed = true;
        }
    }
}

// Entries at and beyond the position are applied, those before it undone.
void KRHistory::MarkSaved()
{
    MarkSavedSide(entries, position, 1, true);
    MarkSavedSide(entries, position - 1, -1, false);
}
