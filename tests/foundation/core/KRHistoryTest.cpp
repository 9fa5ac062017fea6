/*
 * Exercises an undo history through steps that write each run and each deletion into a shared
 * journal, so order and ownership can be read back as text. Entries are indexed newest first, and
 * position counts the undone ones: indices below it can be redone, those from it on can be undone.
 * Undo runs the entry at position and moves it up by one; Redo runs the entry at position - 1 and
 * moves it down. The tests also cover what Add, limits, failing steps and removals delete, and how
 * MarkSaved spreads modified flags from the current position.
 */
#include "foundation/core/KRHistory.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What the steps did, in order: "name:word" per Execute, "~name" per deletion.
struct Journal {
    std::vector<std::string> lines;
    // Context of the latest Execute, compared with the pointer given to Undo or Redo.
    void* lastContext = nullptr;
};

// The step borrows the journal and writes to it from its destructor, so the journal has to outlive
// it. A step built to fail logs its run before returning false, so the failing call is visible
// too.
class RecordingStep : public KRHistoryProc {
public:
    RecordingStep(Journal* journal, std::string name, bool fails = false)
        : journal(journal), name(std::move(name)), fails(fails)
    {
    }
    ~RecordingStep() override { journal->lines.push_back(std::string("~").append(name)); }

    bool Execute(void* context, int position) override
    {
        journal->lastContext = context;
        journal->lines.push_back(name + ":" + std::to_string(position));
        return !fails;
    }

private:
    Journal* journal;
    std::string name;
    bool fails;
};

class HistoryTest : public ::testing::Test {
protected:
    // An entry named name with one undo step "name.u" and one redo step "name.r".
    KRHistoryData* Entry(const std::string& name, bool changes = true)
    {
        // The entry deletes both steps when it goes, and the .u and .r endings tell the two
        // deletions apart.
        auto* e = new KRHistoryData(new RecordingStep(&journal, name + ".u"), new RecordingStep(&journal, name + ".r"));
        e->changesDocument = changes ? 1 : 0;
        return e;
    }

    // ASSERT_TRUE returns from the function it stands in, so a failure here ends this loop but not
    // the calling test.
    void AddEntries(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            ASSERT_TRUE(history.Add(Entry(n)));
    }

    // Which entries the history holds, newest first, told by their undo step's name.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < history.GetCount(); i++) {
            // Running the first undo step directly journals a line such as "a.u:1" without moving
            // the position, and the text before the dot is the name. Each entry therefore needs a
            // non-null first undo step, and earlier journal lines are lost.
            journal.lines.clear();
            history.GetEntry(i)->undoSteps[0]->Execute(nullptr, 1);
            names.push_back(journal.lines[0].substr(0, journal.lines[0].find('.')));
        }
        journal.lines.clear();
        return names;
    }

    // Matches the undo step's deletion line alone, so an entry deleted once counts as 1 although
    // its redo step logs a line as well.
    int Deleted(const std::string& name)
    {
        int n = 0;
        for (auto& l : journal.lines)
            n += l == std::string("~").append(name).append(".u");
        return n;
    }

    // Declared before the history so that it is destroyed after it: steps still held by the
    // history write to the journal as they are deleted.
    Journal journal;
    KRHistory history;
};

using List = std::vector<std::string>;

TEST_F(HistoryTest, AddAfterUndoDiscardsTheRedoSide)
{
    history.SetLimit(30);
    AddEntries({"a", "b", "c"});
    ASSERT_TRUE(history.Undo(nullptr));
    ASSERT_TRUE(history.Undo(nullptr));
    EXPECT_EQ(history.position, 2);
    journal.lines.clear();
    // Newest first the list is c, b, a with position 2. Add deletes c and b, puts d at index 0 and
    // sets the position back to 0.
    ASSERT_TRUE(history.Add(Entry("d")));
    // The deletions are counted before Names() is called, because that clears the journal.
    EXPECT_EQ(Deleted("b"), 1);
    EXPECT_EQ(Deleted("c"), 1);
    EXPECT_EQ(history.position, 0);
    EXPECT_EQ(Names(), (List{"d", "a"}));
}

TEST_F(HistoryTest, LimitDeletesTheOldestBeforeTheNewEntryGoesIn)
{
    history.SetLimit(5);
    AddEntries({"1", "2", "3", "4", "5"});
    journal.lines.clear();
    // The history is full at five entries, so the oldest, "1", has to go for "6" to fit.
    ASSERT_TRUE(history.Add(Entry("6")));
    EXPECT_EQ(Deleted("1"), 1);
    EXPECT_EQ(Names(), (List{"6", "5", "4", "3", "2"}));
    for (int i = 7; i < 20; i++)
        ASSERT_TRUE(history.Add(Entry(std::to_string(i))));
    EXPECT_EQ(history.GetCount(), 5);
}

TEST_F(HistoryTest, SetLimitKeepsTheNewestAndClampsThePosition)
{
    history.SetLimit(30);
    for (int i = 0; i < 20; i++)
        ASSERT_TRUE(history.Add(Entry(std::to_string(i))));
    for (int i = 0; i < 8; i++)
        ASSERT_TRUE(history.Undo(nullptr));
    // Eight of twenty entries are undone. The five newest that survive are all on the undone side,
    // so position 8 drops to 5, the new count, and nothing is left to undo.
    history.SetLimit(5);
    EXPECT_EQ(history.limit, 5);
    EXPECT_EQ(history.position, 5);
    EXPECT_EQ(Names(), (List{"19", "18", "17", "16", "15"}));
}

TEST_F(HistoryTest, StepsRunInOrderWithTheirPositionWords)
{
    struct Row {
        int steps;
        const char* expected;
    };
    // The first step gets -1, the last 1 and those between 0. A lone step is both first and last
    // and gets 1.
    const Row rows[] = {
        {1, "s0:1"},
        {2, "s0:-1 s1:1"},
        {3, "s0:-1 s1:0 s2:1"},
        {4, "s0:-1 s1:0 s2:0 s3:1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        KRHistory h;
        h.SetLimit(5);
        auto* e = new KRHistoryData();
        for (int i = 0; i < row.steps; i++) {
            e->undoSteps.Add(new RecordingStep(&journal, std::string("s").append(std::to_string(i))));
            e->redoSteps.Add(new RecordingStep(&journal, std::string("s").append(std::to_string(i))));
        }
        ASSERT_TRUE(h.Add(e));
        // Pass 0 undoes and pass 1 redoes. Both lists hold the same names in the same order, so
        // one expected string shows that redo also runs its list from index 0 upwards.
        for (int pass = 0; pass < 2; pass++) {
            journal.lines.clear();
            int context = 0;
            ASSERT_TRUE(pass == 0 ? h.Undo(&context) : h.Redo(&context));
            EXPECT_EQ(journal.lastContext, &context);
            std::string got;
            for (auto& l : journal.lines)
                got += (got.empty() ? "" : " ") + l;
            EXPECT_EQ(got, row.expected);
        }
        journal.lines.clear();
    }
}

TEST_F(HistoryTest, NullStepsAreSkippedButKeepTheirPlace)
{
    history.SetLimit(5);
    auto* e = new KRHistoryData();
    // The position word comes from the list's length of three, nulls included, so this step gets
    // -1 and not the 1 of a lone step.
    e->undoSteps.Add(new RecordingStep(&journal, "first"));
    e->undoSteps.Add(nullptr);
    e->undoSteps.Add(nullptr);
    ASSERT_TRUE(history.Add(e));
    journal.lines.clear();
    ASSERT_TRUE(history.Undo(nullptr));
    EXPECT_EQ(journal.lines, (List{"first:-1"}));
}

TEST_F(HistoryTest, NothingToUndoOrRedoIsSuccessAndChangesNothing)
{
    history.SetLimit(5);
    EXPECT_TRUE(history.Undo(nullptr));
    EXPECT_TRUE(history.Redo(nullptr));
    AddEntries({"a"});
    EXPECT_TRUE(history.Redo(nullptr));
    EXPECT_EQ(history.position, 0);
    EXPECT_TRUE(history.Undo(nullptr));
    journal.lines.clear();
    // Position 1 already equals the count, so no applied entry remains and no step runs.
    EXPECT_TRUE(history.Undo(nullptr));
    EXPECT_EQ(history.position, 1);
    EXPECT_TRUE(journal.lines.empty());
}

// A failing step used to leave the position in front of a half-undone entry, so the next undo or
// redo stepped into a document that no longer matched the history.
TEST_F(HistoryTest, FailingUndoDropsTheBrokenEntryAndEverythingOlder)
{
    history.SetLimit(10);
    AddEntries({"old", "x"});
    auto* broken = new KRHistoryData();
    broken->undoSteps.Add(new RecordingStep(&journal, "b0"));
    // Fails in the middle, after b0 has already run, which is the half-undone case.
    broken->undoSteps.Add(new RecordingStep(&journal, "b1", true));
    broken->undoSteps.Add(new RecordingStep(&journal, "b2"));
    ASSERT_TRUE(history.Add(broken));
    AddEntries({"new"});
    // Newest first the list is new, broken, x, old. This undo moves the position to 1, which makes
    // the broken entry the next to be undone.
    ASSERT_TRUE(history.Undo(nullptr));
    journal.lines.clear();

    EXPECT_FALSE(history.Undo(nullptr));
    EXPECT_EQ(journal.lines[0], "b0:-1");
    EXPECT_EQ(journal.lines[1], "b1:0");
    EXPECT_EQ(Deleted("old"), 1);
    EXPECT_EQ(Deleted("x"), 1);
    // Indices 1 to 3 are gone and only the undone entry remains, so position 1 now equals the
    // count.
    EXPECT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.position, 1);
    // Nothing left to undo; the entry undone before the failure can still be redone.
    EXPECT_TRUE(history.Undo(nullptr));
    EXPECT_EQ(history.position, 1);
    EXPECT_TRUE(history.Redo(nullptr));
    EXPECT_EQ(history.position, 0);
}

TEST_F(HistoryTest, FailingRedoDropsTheBrokenEntryAndEverythingNewer)
{
    history.SetLimit(10);
    AddEntries({"a"});
    // With no real undo step, undoing this entry succeeds and the failure waits for the redo.
    auto* broken = new KRHistoryData(nullptr, new RecordingStep(&journal, "b.r", true));
    ASSERT_TRUE(history.Add(broken));
    AddEntries({"c"});
    // Newest first the list is c, broken, a. Three undos bring the position to 3 and redoing a
    // brings it to 2, so the next redo takes index 1, the broken entry.
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(history.Undo(nullptr));
    ASSERT_TRUE(history.Redo(nullptr)); // a again
    EXPECT_EQ(history.position, 2);
    journal.lines.clear();

    EXPECT_FALSE(history.Redo(nullptr));
    EXPECT_EQ(Deleted("c"), 1);
    // Indices 0 and 1 are deleted, leaving a applied at index 0 with nothing to redo.
    EXPECT_EQ(history.position, 0);
    EXPECT_EQ(Names(), (List{"a"}));
    EXPECT_TRUE(history.Redo(nullptr));
    EXPECT_EQ(history.position, 0);
}

TEST_F(HistoryTest, RemoveUpToRemoveOldestAndClear)
{
    history.SetLimit(10);
    AddEntries({"a", "b", "c", "d"});
    ASSERT_TRUE(history.Undo(nullptr));
    KRHistoryData* b = history.GetEntry(2);

    KRHistoryData stranger;
    // An entry the history does not hold matches nothing, so count and position stay as they are.
    history.RemoveUpTo(&stranger);
    EXPECT_EQ(history.GetCount(), 4);
    EXPECT_EQ(history.position, 1);

    // Removal runs from the newest end up to and including b: d, c and b go. The undone d was
    // among them, so the position falls from 1 to 0.
    history.RemoveUpTo(b);
    EXPECT_EQ(Names(), (List{"a"}));
    EXPECT_EQ(history.position, 0);

    AddEntries({"e"});
    ASSERT_TRUE(history.Undo(nullptr));
    ASSERT_TRUE(history.Undo(nullptr));
    // Both entries are undone, so position 2 would exceed the count once a is removed; it follows
    // down to 1.
    history.RemoveOldest();
    EXPECT_EQ(Names(), (List{"e"}));
    EXPECT_EQ(history.position, 1);
    history.RemoveOldest();
    // The history is already empty here, and the call leaves count and position at 0.
    history.RemoveOldest();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(history.position, 0);

    AddEntries({"f", "g"});
    journal.lines.clear();
    history.Clear();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(Deleted("f") + Deleted("g"), 2);
}

TEST_F(HistoryTest, EntryDeletesUndoStepsThenRedoSteps)
{
    {
        KRHistoryData e(new RecordingStep(&journal, "u"), new RecordingStep(&journal, "r"));
        e.undoSteps.Add(new RecordingStep(&journal, "u2"));
        // Deletes the undo steps in list order and empties the list, leaving the redo step for the
        // entry's destructor at the end of the scope.
        e.ClearUndoSteps();
        EXPECT_EQ(journal.lines, (List{"~u", "~u2"}));
        EXPECT_EQ(e.undoSteps.GetCount(), 0);
        EXPECT_EQ(e.redoSteps.GetCount(), 1);
    }
    EXPECT_EQ(journal.lines.back(), "~r");
}

// The document's modified flag after undo is the entry's modifiedBefore, after redo its
// modifiedAfter.
TEST_F(HistoryTest, SavedPointFlagsFollowUndoAndRedo)
{
    history.SetLimit(10);
    history.Add(Entry("b"));
    history.Add(Entry("a"));
    // Saved with both entries applied: only the state after a is unmodified, so undoing a or
    // anything older reads modified.
    history.MarkSaved();
    KRHistoryData* a = history.GetEntry(0);
    KRHistoryData* b = history.GetEntry(1);
    EXPECT_EQ(a->modifiedBefore, 1);
    EXPECT_EQ(a->modifiedAfter, 0);
    EXPECT_EQ(b->modifiedBefore, 1);
    EXPECT_EQ(b->modifiedAfter, 1);

    ASSERT_TRUE(history.Undo(nullptr)); // undo a: modified
    // After an undo the entry just undone sits at position - 1; after a redo the entry just redone
    // sits at position.
    EXPECT_EQ(history.GetEntry(history.position - 1)->modifiedBefore, 1);
    ASSERT_TRUE(history.Redo(nullptr)); // back to the saved state
    EXPECT_EQ(history.GetEntry(history.position)->modifiedAfter, 0);

    // Saved after undoing both: redoing b leaves the saved state, undoing it again returns.
    ASSERT_TRUE(history.Undo(nullptr));
    ASSERT_TRUE(history.Undo(nullptr));
    // The saved state now lies before b, so b starts unmodified and ends modified, while a is
    // modified on both sides.
    history.MarkSaved();
    EXPECT_EQ(b->modifiedBefore, 0);
    EXPECT_EQ(b->modifiedAfter, 1);
    EXPECT_EQ(a->modifiedBefore, 1);
    EXPECT_EQ(a->modifiedAfter, 1);
}

TEST_F(HistoryTest, EntriesThatLeaveTheDocumentAloneKeepItSaved)
{
    history.SetLimit(10);
    history.Add(Entry("c1"));
    history.Add(Entry("sel1", false));
    history.Add(Entry("c2"));
    history.Add(Entry("sel2", false));
    ASSERT_TRUE(history.Undo(nullptr));
    ASSERT_TRUE(history.Undo(nullptr));
    // The two undone entries, sel2 and c2, are discarded by this Add, which leaves sel3, sel1, c1.
    history.Add(Entry("sel3", false));
    ASSERT_TRUE(history.Undo(nullptr));
    history.MarkSaved();
    // Newest first: sel3 (undone) | sel1, c1 (applied).
    struct Row {
        int index;
        int before, after;
    };
    // Neither selection entry changes the document, so the saved state extends across both.
    // Undoing c1 is the first move that leaves it, hence before 1 and after 0.
    const Row rows[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(history.GetEntry(r.index)->modifiedBefore, r.before);
        EXPECT_EQ(history.GetEntry(r.index)->modifiedAfter, r.after);
    }

    // A selection change undone and redone around the saved point never reads modified.
    KRHistory h;
    h.SetLimit(10);
    h.Add(Entry("paint"));
    h.MarkSaved();
    h.Add(Entry("select", false));
    h.MarkSaved();
    ASSERT_TRUE(h.Undo(nullptr));
    EXPECT_EQ(h.GetEntry(0)->modifiedBefore, 0);
    ASSERT_TRUE(h.Redo(nullptr));
    EXPECT_EQ(h.GetEntry(0)->modifiedAfter, 0);

    // Undone side: the first changing entry newer than the saved point and everything past it.
    KRHistory u;
    u.SetLimit(10);
    u.Add(Entry("base"));
    u.Add(Entry("s", false));
    u.Add(Entry("p1"));
    u.Add(Entry("p2"));
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(u.Undo(nullptr));
    u.MarkSaved();
    // Newest first the entries are p2, p1, s, base, with only base applied. Redoing s stays in the
    // saved state, p1 leaves it, p2 starts and ends outside it, and undoing base steps back out of
    // it.
    const Row undone[] = {{0, 1, 1}, {1, 0, 1}, {2, 0, 0}, {3, 1, 0}};
    for (const Row& r : undone) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(u.GetEntry(r.index)->modifiedBefore, r.before);
        EXPECT_EQ(u.GetEntry(r.index)->modifiedAfter, r.after);
    }
}

} // namespace
