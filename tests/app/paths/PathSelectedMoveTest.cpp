// The paths with selected points on the clipboard (copy and cut) and moved into a new path layer.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../ClipboardOwnerWindow.h"
#include "PathStructureSupport.h"
#include "../../support/ArrayRequests.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Paths A to D on one layer: A and C share a brush, B is hidden; the clipboard is reached through a hidden owner
// window that the main window takes as its own.
class PathSelectedMoveTest : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        main.AdoptHandle(owner.handle);
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        ASSERT_TRUE(PutClipboardThrough(owner.handle, 0, {}));
        brush = new PathBrushObject();
        brush->size = 7.0f;
        a = Path('A', 2);
        b = Path('B', 6);
        c = Path('C', 12);
        d = Path('D', 18);
        b->visible = 0;
        for (PathObject* shared : {a, c}) {
            for (int i = 0; i < shared->points.GetCount(); i++)
                shared->points[i].point.SetBrush(brush);
        }
        layer->RecountPoints();
        ASSERT_EQ(document.UpdatePathLayer(0, nullptr, false, false), 0);
    }
    void TearDown() override
    {
        main.AdoptHandle(nullptr);
        PathStructureTest::TearDown();
    }
    PathObject* Path(char letter, float y)
    {
        return AddPath(0, {{4, y}, {30, y + 3}}, 0xFF000000u | uint32_t(letter - 'A'));
    }
    std::vector<uint8_t> ReadOwn() { return ReadClipboardThrough(owner.handle, main.clipboardFormat); }
    void PutMarker() { ASSERT_TRUE(PutClipboardThrough(owner.handle, main.clipboardFormat, {99, 0, 0, 0, 0, 0, 0, 0})); }
    bool HasMarker()
    {
        const std::vector<uint8_t> own = ReadOwn();
        return own.size() >= 8 && own[0] == 99;
    }
    // The order of the sub-layers of a layer by their letters.
    static std::string OrderOf(LayerObject* of)
    {
        std::string out;
        for (int i = 0; i < of->GetSubLayerCount(); i++) {
            auto* path = dynamic_cast<PathObject*>(of->GetSubLayer(i));
            out += path ? char('A' + (path->points[0].point.colour & 0xFF)) : '?';
        }
        return out;
    }

    ClipboardOwnerWindow owner;
    PathBrushObject* brush = nullptr;
    PathObject *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
};

// Copy writes one record per selected visible path and each brush once, changes nothing, and pastes back equal.
TEST_F(PathSelectedMoveTest, CopyPutsTheSelectedVisiblePathsOnTheClipboard)
{
    Select(a, {1});
    Select(b, {0});
    Select(c, {0, 1});
    const DocumentSnapshot before = Snapshot();

    ASSERT_EQ(document.CopySelectedPaths(false), 0);
    const std::vector<uint8_t> block = ReadOwn();
    ASSERT_GE(block.size(), 16u);
    EXPECT_EQ(U32(block, 0), 5u);
    EXPECT_GE(block.size(), 8 + U32(block, 4));
    EXPECT_EQ(U32(block, 8), 1u) << "the shared brush once";
    EXPECT_EQ(U32(block, 12), 14u);
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
    EXPECT_EQ(Entries(), 0);

    LayerObjectPath* into = PushPathLayer("into");
    ASSERT_EQ(document.Paste(), 0);
    ASSERT_EQ(OrderOf(into), "AC");
    for (int i = 0; i < 2; i++) {
        PathObject* pasted = into->GetPathAt(i, true);
        PathObject* source = i == 0 ? a : c;
        EXPECT_EQ(Xy(pasted), Xy(source));
        ASSERT_NE(pasted->points[0].point.brush, nullptr);
        EXPECT_EQ(pasted->points[0].point.brush->size, brush->size);
    }
    EXPECT_EQ(into->GetPathAt(0, true)->points[0].point.brush, into->GetPathAt(1, true)->points[0].point.brush);
}

// Pasting the list back into its own layer makes the pasted paths the selection; undo gives the points selected before
// back with the rest of the document, those of the hidden path too, which the paste deselects though they count for
// nothing while it stays hidden.
TEST_F(PathSelectedMoveTest, UndoOfAPasteGivesTheEarlierSelectionBack)
{
    Select(a, {1});
    Select(b, {0});
    Select(c, {0});
    ASSERT_EQ(document.CopySelectedPaths(false), 0);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.Paste(), 0);
    EXPECT_EQ(Order(), "ACABCD");
    EXPECT_EQ(layer->selectedCount, 4) << "the pasted paths alone";
    ExpectUndoAndRedo(before);
}

// Points selected on a hidden path do not count: copy, cut and the new layer all refuse, and the clipboard keeps
// what it held.
TEST_F(PathSelectedMoveTest, SelectionsOnHiddenPathsDoNotCount)
{
    Select(b, {0, 1});
    PutMarker();
    const DocumentSnapshot before = Snapshot();
    EXPECT_EQ(document.CopySelectedPaths(false), -1);
    EXPECT_EQ(document.CopySelectedPaths(true), -1);
    EXPECT_EQ(document.CreateLayerFromSelectedPaths(), -1);
    EXPECT_TRUE(HasMarker());
    EXPECT_EQ(document.layers.GetCount(), 1);
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
}

// Cut removes the selected visible paths and keeps the others in order; undo puts them back, redo takes them again.
TEST_F(PathSelectedMoveTest, CutRemovesTheSelectedVisiblePaths)
{
    Select(a, {0});
    Select(b, {0});
    Select(d, {1});
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.CopySelectedPaths(true), 0);
    EXPECT_EQ(Order(), "BC");
    EXPECT_EQ(Entries(), 1);
    ExpectUndoAndRedo(before);
    document.Undo();
    EXPECT_EQ(PathAt(0), a);
    EXPECT_EQ(PathAt(3), d);
}

// Cut leaves the layer alone when the copy cannot be made or handed over, and during a pointer operation.
TEST_F(PathSelectedMoveTest, CutRemovesNothingWhenTheCopyFails)
{
    Select(a, {0});
    const DocumentSnapshot before = Snapshot();
    PutMarker();

    document.toolMode = 36;
    EXPECT_EQ(document.CopySelectedPaths(true), -1) << "a pointer operation runs";
    document.toolMode = -1;

    HWND other = CreateWindowExA(0, "STATIC", "other", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(other));
    EXPECT_EQ(document.CopySelectedPaths(true), 5) << "the clipboard is held elsewhere";
    CloseClipboard();
    DestroyWindow(other);
    EXPECT_EQ(main.clipboardBlock, nullptr);

    // A list that cannot be made whole never reaches the clipboard.
    RefuseArrayRequestsAfter(0);
    const int written = document.CopySelectedPaths(true);
    StopRefusingArrayRequests();
    EXPECT_EQ(written, 2);

    EXPECT_TRUE(HasMarker());
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(Entries(), 0);
    EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
}

// The new layer stands at the source's old index and is current, the moved paths in their order; one undo takes
// both back, redo repeats both.
TEST_F(PathSelectedMoveTest, ANewLayerTakesTheSelectedPathsInOrder)
{
    PushLayer(document, VMRect(0, 0, 4, 4), 0xFF00FF00);
    std::swap(document.layers[0], document.layers[1]);
    document.currentLayer = 0;
    Select(a, {0});
    Select(b, {1});
    Select(c, {0, 1});
    const DocumentSnapshot before = Snapshot();
    const int count = document.layers.GetCount();

    ASSERT_EQ(document.CreateLayerFromSelectedPaths(), 0);
    ASSERT_EQ(document.layers.GetCount(), count + 1);
    EXPECT_EQ(document.currentLayer, 0);
    EXPECT_EQ(document.layers[1], layer);
    EXPECT_EQ(OrderOf(document.layers[0]), "AC");
    EXPECT_EQ(Order(), "BD");
    EXPECT_EQ(Entries(), 1);
    EXPECT_EQ(static_cast<LayerObjectPath*>(document.layers[0])->selectedCount, 3) << "the points stay selected";
    ExpectUndoAndRedo(before);
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), count);
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(PathAt(2), c);
}

} // namespace
