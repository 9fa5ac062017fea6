/*
 * Checks a camera layer and its list of camera sets inside one document: names, streams, clones,
 * edits with their undo steps, and the block commands that undo and redo replay. Many tests
 * compare Body(), the bytes the layer writes, before and after an action, so a stray change to a
 * written field shows without being named. Surroundings are under the test's control: testTick is
 * the clock, boxAnswer and nameAnswer reply to the prompts, and LimitHeapTo makes allocations
 * fail. An edit returns -1 when it changes nothing and 2 when memory is refused.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CameraLayerTestSupport.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "../../foundation/core/TempFolder.h"

namespace {

// A 400 x 300 document with one camera layer. Current() asks the layer again at each call, so it
// follows the current set through additions, deletions and moves; a reference kept from it stays
// with the set it was taken from.
class CameraLayerTest : public CameraDocumentTest {
protected:
    void SetUp() override
    {
        CameraDocumentTest::SetUp();
        MakeDocument(400, 300);
        layer = AddLayerOf<CameraLayerObject>(cameraProcess);
        ASSERT_NE(layer, nullptr);
    }
    std::string Body(CameraLayerObject* l = nullptr) { return BodyOf(l ? l : layer); }
    // Runs an edit that should make one undo step, then checks that undo and redo give the body back
    // byte for byte.
    void ExpectOneStep(const std::function<int()>& edit, int expected = 0)
    {
        // Changes a test makes directly to the set must come before this point, or they would be
        // counted as part of the edit.
        const int entries = document.history.GetCount();
        const std::string before = Body();
        // A failed ASSERT leaves this helper only; the calling test goes on with its next line.
        ASSERT_EQ(edit(), expected);
        const std::string after = Body();
        EXPECT_NE(after, before);
        // An edit that folds into the step before it would leave the count as it was, so callers
        // keep foldable edits apart in time.
        ASSERT_EQ(document.history.GetCount(), entries + 1);
        document.Undo();
        EXPECT_EQ(Body(), before);
        // Ends with the edit redone, so the caller carries on from the edited state.
        document.Redo(false);
        EXPECT_EQ(Body(), after);
    }
    CameraSet& Current() { return *layer->GetCameraSet(); }

    CameraLayerObject* layer = nullptr;
};

TEST_F(CameraLayerTest, ANewLayerHasOneSetAndNewNamesFollowTheLargestNumber)
{
    EXPECT_EQ(Text(layer->name), "カメラレイヤー1");
    EXPECT_EQ(Text(layer->GetDisplayName()), "【カメラ】");
    EXPECT_EQ(layer->GetTypeTag(), 0x5593fb48u);
    ASSERT_EQ(layer->sets.GetCount(), 1);
    EXPECT_EQ(layer->current, 0);
    EXPECT_EQ(Text(Current().name), "カメラ1");
    // Tag 0 reaches a set by its index, with null past the end; the layer's own type tag finds
    // nothing here.
    EXPECT_EQ(layer->QueryByTag(0, 0), &Current());
    EXPECT_EQ(layer->QueryByTag(0, 1), nullptr);
    EXPECT_EQ(layer->QueryByTag(int(CameraLayerObject::kTypeTag), 0), nullptr);

    // The next name is one above the largest number in use, not the count of sets: with "カメラ7" and
    // "x" in the list it is 8, not 3.
    Current().SetName("カメラ7");
    ASSERT_EQ(layer->AddSet(), 0);
    Current().SetName("x");
    EXPECT_EQ(Text(layer->MakeUniqueName()), "カメラ8");
    // A number too long for an int does not wrap round to a small one.
    Current().SetName("カメラ99999999999999999999");
    // The long number is held at 1000000000, and one more gives the expected name.
    EXPECT_EQ(Text(layer->MakeUniqueName()), "カメラ1000000001");
}

TEST_F(CameraLayerTest, BodiesRoundTripThroughTheLayerStreamAndHdi)
{
    // One perspective set and one free, edited set, so both kinds pass through the stream; current
    // is then put back to 0, away from the set added last.
    ASSERT_EQ(layer->AddSet(), 0);
    Current().mode = kCameraSetFree;
    Current().camera.yaw = 0.4;
    Current().camera.ApplyAngles();
    Current().freeEdited = 1;
    layer->current = 0;
    const std::string body = Body();

    const std::string stream = WrittenBytes([&](KRFile* f) { return layer->WriteHeader(f) && layer->WriteBody(f); });
    KRMemoryFile* in = StreamOver(stream);
    // Create takes the header from the stream and makes the layer it describes; ReadBody goes on
    // from where that stopped, so the two calls must keep this order.
    LayerObject* read = LayerObject::Create(&document, in, kLayerKindEx);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->ReadBody(&document, in, 0, 14));
    delete in;
    auto* camera = dynamic_cast<CameraLayerObject*>(read);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Body(camera), body);
    // The layer was never put into the document's list, so the test deletes it itself.
    delete read;

    TempFolder temp;
    const std::string path = temp.File("camera.hdi");
    HdiImageSaver saver;
    int32_t mode = 1, keepAlpha = 0, threshold = 0;
    ASSERT_GT(saver.Begin(path.c_str(), &mode, &keepAlpha, &threshold, ""), 0);
    ASSERT_TRUE(saver.Finish(document.SaveImage(&saver, mode, false, 0, -1)));
    DocumentWindow loaded;
    HdiImageLoader loader;
    ASSERT_EQ(loader.Open(path.c_str(), false), 1);
    // The second trip takes the whole document through a file into a second window, where the
    // layer is found again by its place in the list.
    ASSERT_EQ(loaded.LoadImage(&loader), 0);
    loader.Close();
    ASSERT_GE(loaded.layers.GetCount(), 1);
    auto* back = dynamic_cast<CameraLayerObject*>(loaded.layers[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Text(back->name), "カメラレイヤー1");
    EXPECT_EQ(Body(back), body);
    loaded.ClearDocument();
}

// The values' bytes as they lie in memory. A layer body begins with two such integers, the current
// index and then the number of sets.
std::string Ints(std::initializer_list<int32_t> values)
{
    std::string bytes;
    for (int32_t v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

// A set record is at least 865 bytes: a count the stream cannot hold fails at its end, and the list
// is not sized for it first (that once asked for 1.6 GB for a body of a few bytes).
TEST_F(CameraLayerTest, RefusedBodiesLeaveTheLayerAsItWas)
{
    // One well-formed record, taken before the set is renamed below; the rows are refused for
    // their counts, index, length or tag, not for a damaged record.
    const std::string set = WrittenBytes([&](KRFile* f) { return Current().Write(f); });
    ASSERT_GE(set.size(), 865u);
    const struct {
        const char* name;
        std::string bytes;
        // The tag handed to ReadBody. The accepted body at the end is read with 0 too, so in the
        // rows with 0 the bytes alone cause the refusal.
        uint32_t tag;
    } rows[] = {
        {"current equal to the count", Ints({1, 1}) + set, 0},
        {"current -1", Ints({-1, 1}) + set, 0},
        {"no sets", Ints({0, 0}), 0},
        {"second set missing", Ints({0, 2}) + set, 0},
        {"the scene tag", Ints({0, 1}) + set, 0x3d6a454d},
        {"a short count", Ints({0}), 0},
        {"2^31 - 1 sets", Ints({0, INT32_MAX}) + set, 0},
        {"200000000 sets", Ints({0, 200000000}) + set, 0},
    };
    // The name now differs from the one in the record, so a body read halfway into the layer would
    // show in the comparison.
    Current().SetName("kept");
    const std::string before = Body();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KRMemoryFile* in = StreamOver(row.bytes);
        // Reset after the stream is built, so that its own buffer does not count.
        ResetLargestAllocation();
        EXPECT_FALSE(layer->ReadBody(&document, in, row.tag, 14));
        // Pointers for 200000000 sets would take 200000000 x 8 bytes, the 1.6 GB named above, so
        // 64 KB is far below any list sized from the count.
        EXPECT_LT(LargestAllocation(), size_t(65536));
        delete in;
        EXPECT_EQ(Body(), before);
    }
    // The counterpart to the refused rows: two records for a count of 2 and the last valid index,
    // 1.
    const std::string two = Ints({1, 2}) + set + set;
    KRMemoryFile* in = StreamOver(two);
    EXPECT_TRUE(layer->ReadBody(&document, in, 0, 14));
    delete in;
    EXPECT_EQ(layer->sets.GetCount(), 2);
    EXPECT_EQ(layer->current, 1);
}

TEST_F(CameraLayerTest, ACopyForAnotherSizeSolvesPerspectiveSetsAndKeepsFreeCameras)
{
    // Pair 0 crosses at (50, 150) and pair 1 at (350, 150): a two-point camera.
    CameraSet& perspective = Current();
    // The first two lines are y = x + 100 and y = 200 - x, which meet at x = 50, y = 150; the
    // second pair is the same shape moved 300 to the right.
    SetGuidePoints(perspective, {{0.0, 100.0}, {100.0, 200.0}, {0.0, 200.0}, {100.0, 100.0}, {300.0, 100.0},
                                 {400.0, 200.0}, {300.0, 200.0}, {400.0, 100.0}});
    perspective.Solve(0, 0);
    ASSERT_EQ(perspective.vanishing.count, 2);
    // The duplicate starts with the solved camera and is then made free, so both sets hold the
    // same camera and differ in how a new size treats it.
    ASSERT_EQ(layer->DuplicateSet(), 0);
    Current().mode = kCameraSetFree;
    const KRRenderCamera freeCamera = Current().camera;
    // Values unlike a new layer's, to show that the clone carries the layer's own properties as
    // well as its sets.
    layer->visible = 0;
    layer->opacity = 40;

    // At the document's own size nothing needs solving, and the copy's body is the same byte for
    // byte.
    LayerObject* same = layer->Clone(false, true, false, 400, 300);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(Body(static_cast<CameraLayerObject*>(same)), Body());
    delete same;

    LayerObject* wider = layer->Clone(false, true, false, 500, 300);
    ASSERT_NE(wider, nullptr);
    auto* copy = static_cast<CameraLayerObject*>(wider);
    EXPECT_EQ(copy->visible, 0);
    EXPECT_EQ(copy->opacity, 40);
    EXPECT_EQ(copy->current, 1);
    ASSERT_EQ(copy->sets.GetCount(), 2);
    // The expected camera is worked out separately, by solving a copy of the first set for 500 x
    // 300. The clone must have its stamp and no longer the original's, while the free set keeps
    // the stamp it had.
    CameraSet solvedHere(perspective);
    solvedHere.Solve(500, 300);
    EXPECT_EQ(solvedHere.vanishing.count, 2);
    EXPECT_EQ(copy->sets[0]->camera.stamp, solvedHere.camera.stamp);
    EXPECT_NE(copy->sets[0]->camera.stamp, perspective.camera.stamp);
    EXPECT_EQ(copy->sets[1]->camera.stamp, freeCamera.stamp);
    delete wider;

    // With the second argument false the sets are not copied: the clone has one set, although this
    // layer has two.
    LayerObject* bare = layer->Clone(false, false, false, 800, 300);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(static_cast<CameraLayerObject*>(bare)->sets.GetCount(), 1);
    delete bare;
}

TEST_F(CameraLayerTest, ListOperationsRecordTheirUndoPairs)
{
    ExpectOneStep([&] { return layer->AddSet(); });
    EXPECT_EQ(layer->current, 1);
    EXPECT_EQ(Text(Current().name), "カメラ2");
    // Set directly, outside the history. The spacing of 2.5 differs from the 1.0 a new set starts
    // with, so the check below tells a real duplicate from a fresh set.
    Current().originsMoved = 1;
    Current().gridSpacing = 2.5;
    ExpectOneStep([&] { return layer->DuplicateSet(); });
    EXPECT_EQ(layer->sets.GetCount(), 3);
    EXPECT_EQ(layer->current, 2);
    EXPECT_EQ(Current().gridSpacing, 2.5);

    // Deleting the last of three makes the new last one current.
    ExpectOneStep([&] { return layer->DeleteSet(); });
    EXPECT_EQ(layer->sets.GetCount(), 2);
    EXPECT_EQ(layer->current, 1);

    // true moves the current set towards the front, and current goes with it from 1 to 0.
    ExpectOneStep([&] { return layer->MoveSet(true); });
    EXPECT_EQ(layer->current, 0);
    EXPECT_EQ(Text(layer->sets[0]->name), "カメラ2");
    // Moving the first set up does nothing and records nothing.
    const int entries = document.history.GetCount();
    const std::string body = Body();
    EXPECT_EQ(layer->MoveSet(true), -1);
    EXPECT_EQ(Body(), body);
    EXPECT_EQ(document.history.GetCount(), entries);
    ExpectOneStep([&] { return layer->MoveSet(false); });
    EXPECT_EQ(layer->current, 1);

    ExpectOneStep([&] { return layer->DeleteSet(); });
    // The one set left is never deleted.
    EXPECT_EQ(layer->DeleteSet(), -1);
    EXPECT_EQ(layer->sets.GetCount(), 1);
    // Counted since the first move up: one step for the move down and one for the deletion, none
    // for the refused move and the refused deletion.
    EXPECT_EQ(document.history.GetCount(), entries + 2);
}

TEST_F(CameraLayerTest, SettingsAndResetsRecordTheirUndoPairs)
{
    // A solve keeps the grid of a set whose origins were placed, so each step's grid values stay.
    Current().originsMoved = 1;
    // The rows run in order on the same set, each starting from what the one before left behind.
    const struct {
        const char* name;
        // Gives a reset something to undo; on an untouched grid or guide line it might leave the
        // body as it was, which ExpectOneStep counts as a failure. Null where the edit makes its
        // own change.
        std::function<void(CameraSet&)> prepare;
        std::function<int(CameraLayerObject&)> edit;
    } rows[] = {
        {"planes", nullptr, [](CameraLayerObject& l) { return l.SetGridPlanes(5); }},
        {"linked", nullptr, [](CameraLayerObject& l) { return l.SetGridLinked(false); }},
        {"line count", nullptr, [](CameraLayerObject& l) { return l.SetGridLineCount(2, 17); }},
        {"spacing", nullptr, [](CameraLayerObject& l) { return l.SetGridSpacing(0.25); }},
        {"grid reset", [](CameraSet& s) { s.gridOrigins[1] = {3.0, 4.0, 5.0}; },
         [](CameraLayerObject& l) { return l.ResetGridCommand(1); }},
        {"guide line reset", [](CameraSet& s) { s.guidePoints[4] = {10.0, 20.0}; },
         [](CameraLayerObject& l) { return l.ResetGuideLinesCommand(12 + 4, false); }},
        {"position",
         nullptr,
         [](CameraLayerObject& l) {
             const KRVector3Dbl origins[3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
             return l.SetPosition({0.5, 0.25, -1.0}, origins);
         }},
        {"mode", nullptr, [](CameraLayerObject& l) { return l.SetCurrentMode(kCameraSetFree) == 1 ? 0 : -9; }},
    };
    // Each edit lands more than the fold time after the one before, so none folds.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testTick += 6000;
        // Done before ExpectOneStep takes its first body, so that undo is expected to return to
        // the prepared state.
        if (row.prepare)
            row.prepare(Current());
        ExpectOneStep([&] { return row.edit(*layer); });
    }
    // An unchanged value records nothing.
    const int entries = document.history.GetCount();
    EXPECT_EQ(layer->SetGridPlanes(Current().gridPlanes), -1);
    // Spacings are compared with a tolerance: a difference of 1e-7 still counts as the same value.
    EXPECT_EQ(layer->SetGridSpacing(Current().gridSpacing + 1e-7), -1);
    EXPECT_EQ(layer->SetCurrentMode(Current().mode), -1);
    EXPECT_EQ(document.history.GetCount(), entries);
}

TEST_F(CameraLayerTest, NamesComeFromTheNameEntryAndGoToTheToolWindowList)
{
    CameraToolWindow* tool = cameraProcess.GetCameraToolWindow();
    ASSERT_NE(tool, nullptr);
    // The window has to be open and attached to the layer before its list can follow the names.
    ASSERT_TRUE(tool->Open(&window));
    tool->AttachLayer(&document, layer);
    // Reads the first list entry from the control itself, so what is compared is the text shown
    // and not the layer's own name.
    const auto entry = [&] {
        char text[64] = {};
        SendMessageA(GetDlgItem(tool->GetDialogHandle(), CameraToolWindow::kListId), LB_GETTEXT, 0,
                     reinterpret_cast<LPARAM>(text));
        return std::string(text);
    };
    nameAnswer = "正面";
    // The expected prompt begins with the set's present name and ends with 20, the length a name
    // may have.
    ExpectOneStep([&] { return layer->SetCurrentSetName(); });
    ASSERT_EQ(namePrompts.size(), 1u);
    EXPECT_EQ(namePrompts[0], "カメラ1|名前を入力してください|1|20");
    EXPECT_EQ(Text(Current().name), "正面");
    // Applied, undone, redone: the list entry follows each time.
    EXPECT_EQ(entry(), "正面");
    document.Undo();
    EXPECT_EQ(entry(), "カメラ1");
    document.Redo(false);
    EXPECT_EQ(entry(), "正面");
    tool->Destroy(false);

    const int entries = document.history.GetCount();
    EXPECT_EQ(layer->SetCurrentSetName(), -1); // the same name
    nameAnswer = nullptr;
    EXPECT_EQ(layer->SetCurrentSetName(), -1); // cancelled
    EXPECT_EQ(document.history.GetCount(), entries);
}

TEST_F(CameraLayerTest, SpacingChangesWithinTheFoldTimeMakeOneStep)
{
    const int entries = document.history.GetCount();
    // Two changes 2000 ms apart: 1.0 to 2.0 to 3.0 is kept as one step from 1.0 to 3.0, so undo
    // goes straight to 1.0 and redo straight to 3.0.
    ASSERT_EQ(layer->SetGridSpacing(2.0), 0);
    testTick += 2000;
    ASSERT_EQ(layer->SetGridSpacing(3.0), 0);
    testTick += 2000;
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    EXPECT_EQ(Current().gridSpacing, 3.0);
    document.Undo();
    EXPECT_EQ(Current().gridSpacing, 1.0);
    document.Redo(false);
    EXPECT_EQ(Current().gridSpacing, 3.0);

    // After an undo the entry is no longer the last edit: a new one begins.
    document.Undo();
    // Had it folded into the undone step, the return to 1.0 below could not be told from that
    // step's own undo.
    ASSERT_EQ(layer->SetGridSpacing(2.0), 0);
    // Back to the starting value within the fold time: the step goes away.
    testTick += 5000;
    // Exactly 5000 ms still folds. The step would now lead from 1.0 to 1.0, so it is removed and
    // the count is back where the test began.
    ASSERT_EQ(layer->SetGridSpacing(1.0), 0);
    EXPECT_EQ(document.history.GetCount(), entries);
    EXPECT_EQ(Current().gridSpacing, 1.0);

    // 5001 ms after the push a new step begins.
    ASSERT_EQ(layer->SetGridSpacing(2.0), 0);
    // One millisecond past the limit, so 2.0 and 3.0 become separate steps and the count is two
    // above the start.
    testTick += 5001;
    ASSERT_EQ(layer->SetGridSpacing(3.0), 0);
    EXPECT_EQ(document.history.GetCount(), entries + 2);

    // Line counts fold for the same axis only.
    testTick += 6000;
    // Axis 0 makes one step; axis 1 makes another, into which its change from 7 to 9 folds: 2 + 2
    // = 4. Undo then takes axis 1 back to its starting 5, not to 7, and leaves axis 0 at 7.
    ASSERT_EQ(layer->SetGridLineCount(0, 7), 0);
    ASSERT_EQ(layer->SetGridLineCount(1, 7), 0);
    ASSERT_EQ(layer->SetGridLineCount(1, 9), 0);
    EXPECT_EQ(document.history.GetCount(), entries + 4);
    document.Undo();
    EXPECT_EQ(Current().gridLineCounts[1], 5);
    EXPECT_EQ(Current().gridLineCounts[0], 7);
}

TEST_F(CameraLayerTest, LeavingAnEditedFreeCameraAsksFirst)
{
    Current().mode = kCameraSetFree;
    // This flag is what makes the layer ask; the last part of the test clears it and expects no
    // box.
    Current().freeEdited = 1;
    Current().camera.yaw = 0.7;
    Current().camera.ApplyAngles();
    const std::string before = Body();
    const int entries = document.history.GetCount();
    // 7 is the answer No (IDNO) of a Windows message box and 6, used below, is Yes (IDYES).
    boxAnswer = 7;
    EXPECT_EQ(layer->SetCurrentMode(kCameraSetPerspective), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "パースモードに戻るとカメラ情報が初期化されます。\nよろしいですか？");
    EXPECT_EQ(boxes[0].caption, "変更の確認");
    EXPECT_EQ(Body(), before);
    EXPECT_EQ(document.history.GetCount(), entries);

    boxAnswer = 6;
    // SetCurrentMode returns 1 for a completed switch where the other edits return 0, hence the
    // expected value given here.
    ExpectOneStep([&] { return layer->SetCurrentMode(kCameraSetPerspective); }, 1);
    EXPECT_EQ(Current().mode, kCameraSetPerspective);
    EXPECT_EQ(Current().freeEdited, 0);
    // The switch resets the free camera, so its undo step has to hold the camera and the edited
    // flag as well as the mode.
    document.Undo();
    EXPECT_EQ(Current().freeEdited, 1);
    EXPECT_EQ(Current().camera.yaw, 0.7);

    // An unedited free camera is left without asking; going back at once takes the step away.
    Current().freeEdited = 0;
    boxes.clear();
    // Puts the next switch beyond the fold time of the earlier one, so that it begins a step of
    // its own.
    testTick += 6000;
    ASSERT_EQ(layer->SetCurrentMode(kCameraSetPerspective), 1);
    const int now = document.history.GetCount();
    // Returning within the fold time leaves no difference between the step's start and end, so the
    // step is dropped: now - 1.
    ASSERT_EQ(layer->SetCurrentMode(kCameraSetFree), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(document.history.GetCount(), now - 1);
    EXPECT_EQ(Current().mode, kCameraSetFree);
}

// The resets and the mode switch once went ahead without their snapshot, leaving an undo step that
// restored nothing.
TEST_F(CameraLayerTest, AnEditWhoseSnapshotIsRefusedChangesNothing)
{
    // Mode, flag, origin and guide point are all moved off their starting values, so a reset or a
    // switch that went ahead would show in the body.
    Current().mode = kCameraSetFree;
    Current().freeEdited = 1;
    Current().gridOrigins[0] = {1.0, 2.0, 3.0};
    Current().guidePoints[0] = {5.0, 6.0};
    // With a single set the deletion would be refused with -1 before it needed memory. Current
    // then goes back to the set prepared above.
    ASSERT_EQ(layer->AddSet(), 0);
    layer->current = 0;
    const struct {
        const char* name;
        std::function<int()> edit;
    } rows[] = {
        {"grid reset", [&] { return layer->ResetGridCommand(-1); }},
        {"guide reset", [&] { return layer->ResetGuideLinesCommand(-1, false); }},
        {"mode", [&] { return layer->SetCurrentMode(kCameraSetPerspective); }},
        {"add", [&] { return layer->AddSet(); }},
        {"duplicate", [&] { return layer->DuplicateSet(); }},
        {"delete", [&] { return layer->DeleteSet(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        const std::string before = Body();
        const int entries = document.history.GetCount();
        // The two calls look alike but do the opposite: LimitHeapTo(0) leaves the edit no memory,
        // and SetLimit(0) lifts the limit before the checks go on.
        LimitHeapTo(0);
        EXPECT_EQ(row.edit(), 2);
        heap->SetLimit(0);
        EXPECT_EQ(Body(), before);
        EXPECT_EQ(document.history.GetCount(), entries);
        ASSERT_FALSE(boxes.empty());
        // The mode row first asks about the edited camera, so the error is looked for in the last
        // box rather than the only one.
        EXPECT_EQ(boxes.back().caption, "エラー");
        // Cleared so that the next row does not start with this one's error.
        window.errorState = 0;
    }
}

// Every index and value of a block is checked before anything changes.
TEST_F(CameraLayerTest, OutOfRangeBlockValuesChangeNothing)
{
    // With two sets, index 2 is the first one past the end, both for the set a command names and
    // for the place a set is moved to.
    ASSERT_EQ(layer->AddSet(), 0);
    struct Row {
        const char* name;
        int command;
        int index;
        // Placed from the start of the block, four bytes each, so the third value lies at byte 8.
        std::vector<int32_t> ints;
        // Pairs of byte offset and value, since the doubles begin at different places in different
        // commands.
        std::vector<std::pair<int, double>> doubles;
    };
    // A row is aimed at the value it is named for. Both axis rows, for example, carry the line
    // count 7, which axis 0 accepts in another test, so it is the axis that is refused.
    const Row rows[] = {
        {"set index past the end", kCameraGridPlanes, 2, {3}, {}},
        {"negative set index", kCameraGridPlanes, -1, {3}, {}},
        {"grid planes 8", kCameraGridPlanes, 0, {8}, {}},
        {"mode 2", kCameraMode, 0, {2, -1}, {}},
        {"free edited 2", kCameraMode, 0, {1, 2}, {}},
        {"axis 3", kCameraLineCount, 0, {3, 7}, {}},
        {"axis -1", kCameraLineCount, 0, {-1, 7}, {}},
        {"line count 0", kCameraLineCount, 0, {0, 0}, {}},
        {"line count 101", kCameraLineCount, 0, {0, 101}, {}},
        {"spacing 0.00001", kCameraSpacing, 0, {}, {{0, 0.00001}}},
        {"spacing 101", kCameraSpacing, 0, {}, {{0, 101.0}}},
        {"plane 3", kCameraGridOrigin, 0, {3, 1}, {{8, 1.0}}},
        {"plane -2", kCameraResetGrid, 0, {-2}, {}},
        {"guide point 12", kCameraGuidePoints, 0, {12, 0, -1}, {{16, 1.0}}},
        {"guide point -1", kCameraGuidePoints, 0, {-1, 0, -1}, {{16, 1.0}}},
        {"end 2", kCameraGuidePoints, 0, {0, 2, -1}, {{16, 1.0}}},
        {"other end 2", kCameraGuidePoints, 0, {0, 0, 2}, {{16, 1.0}}},
        {"other end -2", kCameraGuidePoints, 0, {0, 0, -2}, {{16, 1.0}}},
        {"move to 2", kCameraMoveSet, 0, {2}, {}},
        {"move to -1", kCameraMoveSet, 0, {-1}, {}},
        {"pair 2", kCameraResetGuideLines, 0, {12, 2}, {}},
        {"not finite position", kCameraPosition, 0, {}, {{0, std::numeric_limits<double>::infinity()}}},
        {"unknown command", 18, 0, {0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so bytes the row does not set read as 0 and nothing is left from
        // the row before.
        uint8_t block[CameraLayerObject::kBlockSize] = {};
        for (size_t i = 0; i < row.ints.size(); i++)
            std::memcpy(block + 4 * i, &row.ints[i], 4);
        for (const auto& d : row.doubles)
            std::memcpy(block + d.first, &d.second, 8);
        const std::string before = Body();
        // The answer is true for a refused block as well: the command counts as handled, and the
        // unchanged body alone shows the refusal.
        EXPECT_TRUE(layer->OnToolCommand(row.command, row.index, block, sizeof block, nullptr, 0, true));
        EXPECT_EQ(Body(), before);
    }
    // A name without its end within 20 bytes.
    uint8_t name[CameraLayerObject::kBlockSize];
    // No zero byte anywhere in the block, so the name has no end to find.
    std::memset(name, 'a', sizeof name);
    const std::string before = Body();
    EXPECT_TRUE(layer->OnToolCommand(kCameraSetName, 0, name, sizeof name, nullptr, 0, true));
    // The end now stands right after 20 characters, the longest name accepted; the same block goes
    // through.
    name[20] = 0;
    EXPECT_EQ(Body(), before);
    EXPECT_TRUE(layer->OnToolCommand(kCameraSetName, 0, name, sizeof name, nullptr, 0, true));
    EXPECT_EQ(Text(layer->sets[0]->name), std::string(20, 'a'));
    // A block too short, and a data block that is no record.
    EXPECT_TRUE(layer->OnToolCommand(kCameraGridPlanes, 0, name, 8, nullptr, 0, true));
    const char junk[] = "not a record";
    // Taken again because the accepted name has changed the body since the last reading.
    const std::string named = Body();
    EXPECT_TRUE(layer->OnToolCommand(kCameraInsertSet, 0, nullptr, 0, junk, sizeof junk, true));
    EXPECT_TRUE(layer->OnToolCommand(kCameraReplaceSet, 0, nullptr, 0, junk, sizeof junk, true));
    EXPECT_EQ(Body(), named);
}

// The commands the drags and the snapshots replay, each with the field it sets.
TEST_F(CameraLayerTest, ReplayedCommandsSetTheirFields)
{
    // Builds a block from pairs of byte offset and value, so the layout of each command can be
    // read from its call.
    auto block = [](std::initializer_list<std::pair<int, int32_t>> ints,
                    std::initializer_list<std::pair<int, double>> doubles) {
        std::vector<uint8_t> b(CameraLayerObject::kBlockSize, 0);
        for (const auto& i : ints)
            std::memcpy(&b[i.first], &i.second, 4);
        for (const auto& d : doubles)
            std::memcpy(&b[d.first], &d.second, 8);
        return b;
    };
    // Commands go to set 0, the one the reference below stands for.
    auto run = [&](int command, const std::vector<uint8_t>& b, const void* data = nullptr, int length = 0) {
        EXPECT_TRUE(layer->OnToolCommand(command, 0, b.data(), int(b.size()), data, length, true));
    };
    // Used to the end of the test, also after the whole set is replaced, which works because that
    // command fills the existing set in place.
    CameraSet& set = Current();
    // The integer at 0 picks the plane and the one at 4 becomes originsMoved; x, y and z follow at
    // 8, 16 and 24. Plane 0 keeps its z of -5.
    run(kCameraGridOrigin, block({{0, 1}, {4, 1}}, {{8, 2.0}, {16, 3.0}, {24, 4.0}}));
    EXPECT_EQ(set.gridOrigins[1].z, 4.0);
    EXPECT_EQ(set.gridOrigins[0].z, -5.0);
    EXPECT_EQ(set.originsMoved, 1);
    // Plane -1 sets all three origins, 24 bytes apart from byte 8: the second begins at 32, the
    // third at 56, and its z is at 56 + 16 = 72.
    run(kCameraGridOrigin, block({{0, -1}, {4, -1}}, {{8, 1.0}, {32, 5.0}, {72, 9.0}}));
    EXPECT_EQ(set.gridOrigins[0].x, 1.0);
    EXPECT_EQ(set.gridOrigins[1].x, 5.0);
    EXPECT_EQ(set.gridOrigins[2].z, 9.0);

    // Point 3 belongs to the line of points 2 and 3. End 0 takes the position at byte 16 and
    // becomes point 2; other end 1 takes the one at byte 32 and becomes point 3.
    run(kCameraGuidePoints, block({{0, 3}, {4, 0}, {8, 1}}, {{16, 11.0}, {24, 12.0}, {32, 13.0}, {40, 14.0}}));
    EXPECT_EQ(set.guidePoints[2].x, 11.0);
    EXPECT_EQ(set.guidePoints[3].y, 14.0);

    // A copy is changed and written, so the set keeps its old yaw until the command brings in the
    // record.
    KRRenderCamera camera = set.camera;
    camera.yaw = 0.25;
    camera.UpdateStamp();
    const std::string cameraRecord = WrittenBytes([&](KRFile* f) { return camera.Write(f); });
    // The camera comes from the data record and the edited flag from the block's first integer.
    run(kCameraCamera, block({{0, 1}}, {}), cameraRecord.data(), int(cameraRecord.size()));
    EXPECT_EQ(set.camera.yaw, 0.25);
    EXPECT_EQ(set.freeEdited, 1);
    run(kCameraCamera, block({{0, 0}}, {}));
    EXPECT_EQ(set.freeEdited, 1); // no record: nothing

    // Snapshots and a whole set record give back what they hold.
    const std::string grid = WrittenBytes([&](KRFile* f) { return set.WriteGrid(f); });
    const std::string guides = WrittenBytes([&](KRFile* f) { return set.WriteGuides(f); });
    const std::string whole = WrittenBytes([&](KRFile* f) { return set.Write(f); });
    // Spoiled after the records were written, so the old values can come back only from them.
    set.gridSpacing = 7.0;
    set.guidePoints[2] = {0.0, 0.0};
    // Snapshots need no block; what they restore is all in the data.
    layer->OnToolCommand(kCameraGridSnapshot, 0, nullptr, 0, grid.data(), int(grid.size()), true);
    layer->OnToolCommand(kCameraGuideSnapshot, 0, nullptr, 0, guides.data(), int(guides.size()), true);
    EXPECT_EQ(set.gridSpacing, 1.0);
    EXPECT_EQ(set.guidePoints[2].x, 11.0);
    set.SetName("changed");
    layer->OnToolCommand(kCameraReplaceSet, 0, nullptr, 0, whole.data(), int(whole.size()), true);
    EXPECT_EQ(Text(set.name), "カメラ1");
}

// Notes each point as it was before moving it one to the right, and returns false on the 20th call
// to stop the visit.
bool ShiftPoint(void* user, int, double* x, double* y)
{
    auto* calls = static_cast<std::vector<std::pair<double, double>>*>(user);
    calls->push_back({*x, *y});
    *x += 1.0;
    return calls->size() < 20;
}

TEST_F(CameraLayerTest, GuidePointsAreVisitedInOrderAndCamerasSolvedAgain)
{
    ASSERT_EQ(layer->AddSet(), 0);
    // A recognisable first point for the second set: twelve points of the first set take calls 0
    // to 11, so it must turn up as call 12.
    layer->sets[1]->guidePoints[0] = {7.0, 8.0};
    std::vector<std::pair<double, double>> calls;
    // Twelve points of the first set, then the second set's until the callback says stop.
    EXPECT_FALSE(document.EnumGuidePoints(layer, ShiftPoint, &calls));
    ASSERT_EQ(calls.size(), 20u);
    // The note was made before the move, so it is one less than what the layer now holds.
    EXPECT_EQ(calls[0].first, layer->sets[0]->guidePoints[0].x - 1.0);
    EXPECT_EQ(calls[12], std::make_pair(7.0, 8.0));
    EXPECT_EQ(layer->sets[1]->guidePoints[0].x, 8.0);
    // The 20th call is point 7 of the second set (12 + 8 = 20). Point 8 was not reached and stays
    // one short of its counterpart in the first set, which did move.
    EXPECT_EQ(layer->sets[1]->guidePoints[8].x, layer->sets[0]->guidePoints[8].x - 1.0);

    // The moved points give the perspective set a camera once solved; a free set keeps its own.
    CameraSet& set = *layer->sets[0];
    SetGuidePoints(set, {{0.0, 100.0}, {100.0, 200.0}, {0.0, 200.0}, {100.0, 100.0}, {300.0, 100.0}, {400.0, 200.0},
                         {300.0, 200.0}, {400.0, 100.0}});
    layer->sets[1]->mode = kCameraSetFree;
    layer->sets[1]->camera.yaw = 0.3;
    const KRRenderCamera freeCamera = layer->sets[1]->camera;
    // Moving guide points does not solve anything by itself: the set still has no vanishing point
    // until SolveCameras is called.
    ASSERT_EQ(set.vanishing.count, 0);
    EXPECT_TRUE(document.SolveCameras(layer));
    EXPECT_EQ(set.vanishing.count, 2);
    // The free set is passed over, so the yaw given by hand survives.
    EXPECT_EQ(layer->sets[1]->camera.yaw, freeCamera.yaw);
}

} // namespace
