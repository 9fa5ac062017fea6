/*
 * Drives the brush list window through real window messages and menu commands and checks its tabs,
 * brushes, grid and files. Most tests write a BrushList.dat byte by byte, open the window on it,
 * act on it and compare the tab bar, the records and the grid, which have to agree. Closing the
 * window writes the settings if something changed, so tests that look at the file first let the
 * window pointer go. Message boxes, file dialogs, name prompts and menus are answered from fixture
 * variables such as boxAnswer and nameAnswer, which must be set before the command that uses them.
 */
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureListTestSupport.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/BrushParamDialog.h"
#include "app/shell/AppSeams.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32PictureList.h"
#include "foundation/ui/KRWin32TabBar.h"

namespace {

using WindowPtr = PanelPtr<BrushListDialog>;

// Command ids of the tab menu. They serve both to send a command with Choose and to check which
// entries an opened menu holds.
constexpr int kTabRename = 32771;
constexpr int kTabLeft = 32774;
constexpr int kTabRight = 32777;
constexpr int kTabDelete = 32779;
constexpr int kTabAdd = 32803;
constexpr int kTabImport = 32979;
constexpr int kTabExport = 32980;
// Command ids of the menu that opens on a brush cell.
constexpr int kBrushRename = 32789;
constexpr int kBrushDelete = 32791;

// Builds the 16 bytes that start the list file: two four-byte tags, the version and the tab count.
// The count is written as given and not checked against the tabs appended later, which lets tests
// announce more than they supply.
FileBytes BrushListHeader(uint32_t version, int32_t tabs)
{
    FileBytes file;
    file.Tag("KRo2").Tag("BRls").I32(int32_t(version)).I32(tabs);
    return file;
}

// Everything but the name and size keeps the BrushObject defaults, so brushes made here differ
// only in what a test looks at.
BrushObject NamedBrush(const char* name, float size)
{
    BrushObject brush;
    brush.SetName(name);
    brush.size = size;
    return brush;
}

// The brush settings window as a pick and its register button see it: it takes picked brushes and
// hands out its current brush with a tip of its own.
class PickedBrushWindow : public FakeBrushWindow {
public:
    // The size stands in for the brush's identity, since the test files give each brush of a tab
    // its own size. A null brush is recorded as -1.
    void SetBrush(const BrushObject* brush) override { picked.push_back(brush ? brush->size : -1.0f); }
    // The base call fills the target, then a fresh tip is made from the current brush. The
    // returned pointer belongs to this object and lasts only until the next call.
    BrushTip* GetCurrentBrush(BrushObject* target) override
    {
        FakeBrushWindow::GetCurrentBrush(target);
        tip.reset(current.CreateBrushTip());
        return tip.get();
    }
    // Sizes in the order the brushes were picked, so the length also tells how many picks arrived.
    std::vector<float> picked;
    std::unique_ptr<BrushTip> tip;
};

// Adds a recording brush settings window to the picture list fixture, along with helpers that open
// the list window on a missing or a prepared file.
class BrushListDialogTest : public PictureListTest {
protected:
    // The recorder is hooked up after the base set-up and before any test opens a window, so picks
    // made in the list end up in it.
    void SetUp() override
    {
        PictureListTest::SetUp();
        main.brushParamWindow = &picks;
    }

    // The expectation cannot end the calling test, so a failed opening comes back as null and
    // callers assert on the pointer again.
    WindowPtr OpenWindow()
    {
        WindowPtr window(BrushListDialog::Open(&main));
        EXPECT_NE(window, nullptr);
        return window;
    }

    // A window whose file holds the given tabs of brushes named by their sizes.
    WindowPtr OpenWithTabs(const std::vector<std::pair<std::string, int>>& tabs)
    {
        // Brush i of a tab is called "b" plus i and has size i + 1, so the third brush is "b2"
        // with size 3.
        FileBytes file = BrushListHeader(14, int32_t(tabs.size()));
        for (const auto& tab : tabs) {
            file.Name(tab.first).I32(tab.second);
            for (int i = 0; i < tab.second; i++)
                file.Brush(NamedBrush(("b" + std::to_string(i)).c_str(), float(i + 1)));
        }
        // The file has to be there before the window opens, because that is when it is read.
        WriteBytes(SettingsFile("BrushList.dat"), file.bytes);
        return OpenWindow();
    }

    // Lists the names in record order, which shows moves and deletions in the data apart from what
    // the grid draws.
    static std::vector<std::string> BrushNames(BrushListDialog& window, int tab)
    {
        std::vector<std::string> names;
        for (int i = 0; i < window.GetEntryCount(tab); i++)
            names.push_back(window.GetEntry(i, tab)->GetName().GetData());
        return names;
    }

    PickedBrushWindow picks;
};

// Dark pixels of a grey preview: indices below the button face's grey.
int DarkPixels(KRBitmap* preview, uint8_t below)
{
    // Counts strictly below the limit, so pixels equal to the background grey do not count. Each
    // pixel is read as one byte, which requires a paletted preview.
    int dark = 0;
    for (int y = 0; y < preview->GetHeight(); y++) {
        const uint8_t* row = preview->ReadIndexRow(y);
        for (int x = 0; x < preview->GetWidth(); x++)
            dark += row[x] < below ? 1 : 0;
    }
    return dark;
}

} // namespace

// Without a file the window makes its two default tabs and shows the first; shutting down writes
// them, and a run that changes nothing leaves the file as it is.
TEST_F(BrushListDialogTest, MissingFileGivesTheDefaultTabsWrittenAtShutDown)
{
    {
        // The inner block matters: leaving it closes the window, and only then is the file
        // written.
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし"}));
        EXPECT_EQ(window->GetShownTab(), 0);
        EXPECT_EQ(window->GetList()->items.GetCount(), 12);
        // Both default tabs use the same twelve sizes in this order and differ in name and blur.
        const int sizes[] = {1, 2, 4, 8, 12, 16, 20, 30, 40, 60, 80, 100};
        for (int tab = 0; tab < 2; tab++) {
            ASSERT_EQ(window->GetEntryCount(tab), 12);
            EXPECT_EQ(window->GetSelectedEntry(tab), 0);
            for (int i = 0; i < 12; i++) {
                SCOPED_TRACE(testing::Message() << "tab " << tab << " brush " << i);
                BrushObject* brush = window->GetEntry(i, tab);
                // Names are the tab's name and the size with one decimal, such as "円形1.0" or
                // "ぼかし100.0".
                const std::string name = (tab == 0 ? "円形" : "ぼかし") + std::to_string(sizes[i]) + ".0";
                EXPECT_EQ(std::string(brush->GetName().GetData()), name);
                EXPECT_EQ(brush->size, float(sizes[i]));
                EXPECT_EQ(brush->blur, tab == 0 ? 0 : 100);
                EXPECT_EQ(brush->kind, int(kBrushCircle));
                ASSERT_NE(brush->preview, nullptr);
                EXPECT_EQ(brush->preview->GetBitmap()->GetWidth(), 50);
                EXPECT_EQ(brush->preview->GetBitmap()->GetHeight(), 50);
            }
        }
    }
    const std::vector<uint8_t> written = ReadBytes(SettingsFile("BrushList.dat"));
    // 16 bytes are the whole header, so the comparison below cannot run past the end.
    ASSERT_GE(written.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 16),
              BrushListHeader(14, 2).bytes);
    const FILETIME firstWrite = LastWrite(SettingsFile("BrushList.dat"));

    // The pause lets the clock move on, so a second write would leave a different time stamp.
    Sleep(20);
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし"}));
        EXPECT_EQ(window->GetEntryCount(1), 12);
        EXPECT_FALSE(window->IsModified());
    }
    // Equal bytes alone would not reveal a rewrite with the same content, which is why the write
    // times are compared as well.
    EXPECT_EQ(ReadBytes(SettingsFile("BrushList.dat")), written);
    const FILETIME secondWrite = LastWrite(SettingsFile("BrushList.dat"));
    EXPECT_EQ(CompareFileTime(&firstWrite, &secondWrite), 0);
    EXPECT_FALSE(TempFolder::Exists(SettingsFile("BrushList.dat.bak")));
}

// Reading stops at the first bad value and keeps what came before; a count the file cannot hold
// and pictures outside their bounds are bad values too.
TEST_F(BrushListDialogTest, ReadingKeepsWhatCameBeforeTheFirstBadValue)
{
    // The pattern is one pixel over the 512 limit and the preview one over its width of 50, so
    // each is just outside what reading accepts.
    KRBitmapObject* bigPattern = GreyPicture(513, 2, 0, 9);
    KRBitmapObject* wrongPreview = GreyPicture(51, 50, 0, 0);
    BrushObject bigPatternBrush = NamedBrush("big", 4);
    bigPatternBrush.kind = kBrushPattern;
    bigPatternBrush.size = 50;
    bigPatternBrush.SetPicture(bigPattern);
    BrushObject wrongPreviewBrush = NamedBrush("wide", 4);
    wrongPreviewBrush.SetPreview(wrongPreview);

    FileBytes cutPacked = BrushListHeader(14, 1);
    cutPacked.Name("a").I32(1).Brush(wrongPreviewBrush);
    cutPacked.bytes.resize(cutPacked.bytes.size() - 10);

    // The tabs and counts are what has to survive. A tab with a bad name or brush count is dropped
    // whole, while a bad brush only ends its tab's list: with four brushes announced and the third
    // one bad, tab "b" stays with two.
    const struct {
        const char* name;
        FileBytes file;
        std::vector<std::string> tabs;
        std::vector<int> counts;
    } cases[] = {
        {"second tab without a name",
         BrushListHeader(14, 2).Name("a").I32(1).Brush(NamedBrush("x", 3)).I32(0).I32(0), {"a"}, {1}},
        {"third brush of the second tab bad",
         BrushListHeader(14, 2).Name("a").I32(0).Name("b").I32(4).Brush(NamedBrush("x", 3)).Brush(NamedBrush("y", 5))
             .BadBrush().Brush(NamedBrush("z", 6)),
         {"a", "b"}, {0, 2}},
        {"a 21-byte tab name", BrushListHeader(14, 2).Name("a").I32(0).Name(std::string(21, 'n')).I32(0), {"a"}, {0}},
        {"a 20-byte tab name", BrushListHeader(14, 1).Name(std::string(20, 'n')).I32(0), {std::string(20, 'n')}, {0}},
        {"more brushes than bytes left", BrushListHeader(14, 2).Name("a").I32(0).Name("b").I32(1000000).I32(0),
         {"a"}, {0}},
        {"a pattern picture over 512 a side",
         BrushListHeader(14, 1).Name("a").I32(2).Brush(NamedBrush("x", 3)).Brush(bigPatternBrush), {"a"}, {1}},
        {"a preview other than 50 x 50", BrushListHeader(14, 1).Name("a").I32(1).Brush(wrongPreviewBrush), {"a"},
         {0}},
        {"a packed preview longer than the file", cutPacked, {"a"}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(SettingsFile("BrushList.dat"), c.file.bytes);
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), c.tabs);
        // Both limits are needed: if too few tabs were read, the loop stops instead of asking for
        // a tab that is not there.
        for (size_t t = 0; t < c.counts.size() && int(t) < window->GetTabCount(); t++)
            EXPECT_EQ(window->GetEntryCount(int(t)), c.counts[t]);
        // A partial read does not count as a change, otherwise closing the window would replace
        // the user's file with the shortened list.
        EXPECT_FALSE(window->IsModified());
        // Closing comes first, since that is the moment a write would happen.
        window.reset();
        EXPECT_EQ(ReadBytes(SettingsFile("BrushList.dat")), c.file.bytes) << "nothing changed, nothing written";
    }
}

// A refused or partly read file is kept as "BrushList.dat.bak" before it is first replaced; later
// writes of the same run leave the copy alone.
TEST_F(BrushListDialogTest, RefusedOrPartlyReadFileIsKeptBeforeItIsReplaced)
{
    // Losing 20 bytes leaves too little for the one brush that tab "b" announces, so only "a" is
    // expected to be read.
    FileBytes secondCut = BrushListHeader(14, 2).Name("a").I32(0).Name("b").I32(1).Brush(NamedBrush("x", 2));
    secondCut.bytes.resize(secondCut.bytes.size() - 20);
    // The first three files are refused as a whole and give the default tabs; the last is read up
    // to its damaged tab.
    const struct {
        const char* name;
        FileBytes file;
        std::vector<std::string> tabs;
    } cases[] = {
        {"version 15", BrushListHeader(15, 1).Name("a").I32(0), {"円形", "ぼかし"}},
        {"other tag", FileBytes().Tag("KRo2").Tag("BRtb").I32(14).I32(0), {"円形", "ぼかし"}},
        {"more tabs than bytes left", BrushListHeader(14, 100000).Name("a").I32(0), {"円形", "ぼかし"}},
        {"second tab cut", secondCut, {"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy left by the case before would hide a missing backup or be mistaken for this
        // one's.
        DeleteFileA(SettingsFile("BrushList.dat.bak").c_str());
        WriteBytes(SettingsFile("BrushList.dat"), c.file.bytes);
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), c.tabs);
        // The new tab gives the window something to write, and this first write has to save the
        // old file beforehand.
        window->InsertTab("new", -1);
        ASSERT_TRUE(window->WriteSettings());
        EXPECT_EQ(ReadBytes(SettingsFile("BrushList.dat.bak")), c.file.bytes);
        // By now the list file holds the window's own output. If the second write made a copy
        // again, the user's bytes in the backup would be lost.
        window->InsertTab("newer", -1);
        ASSERT_TRUE(window->WriteSettings());
        EXPECT_EQ(ReadBytes(SettingsFile("BrushList.dat.bak")), c.file.bytes);
        // Shows that the list file really was replaced, so the copy was needed.
        EXPECT_NE(ReadBytes(SettingsFile("BrushList.dat")), c.file.bytes);
    }
    // The last case left a complete file behind. The block below changes and rewrites it, and no
    // new copy may appear.
    DeleteFileA(SettingsFile("BrushList.dat.bak").c_str());
    {
        WindowPtr window = OpenWindow();
        window->InsertTab("x", -1);
    }
    EXPECT_FALSE(TempFolder::Exists(SettingsFile("BrushList.dat.bak"))) << "a whole file needs no copy";
}

// A tab record the array cannot take leaves the bar as it was: tab i of the bar stays record i.
TEST_F(BrushListDialogTest, TabThatCannotBeStoredLeavesTheBarAsItWas)
{
    // Replaces only the step that stores a tab's record, so the test can make storing fail while
    // the tab bar itself works as usual.
    class RefusingList : public BrushListDialog {
    public:
        // The main window is set by hand because this object is not created through
        // BrushListDialog::Open.
        explicit RefusingList(MainWindow* main) { mainWindow = main; }
        // Off at first, so the default tabs can be stored while the window is being created.
        bool refuse = false;

    protected:
        // While refusing, the base method is not called at all, so no record is added.
        bool InsertTabRecord(int index, const KRString& name) override
        {
            return !refuse && BrushListDialog::InsertTabRecord(index, name);
        }
    };
    // Bypassing Open means supplying the dialog's layout here: a single picture list with cells of
    // 58 x 70.
    KRWin32DialogItem* items[1] = {new KRWin32DialogItemPictureList(BrushListDialog::kListId, 58, 70, 0x0C, 0x30)};
    KRWin32DialogWindowCreateInfo info(BrushListDialog::kDialogId, false, 1, items);
    PanelPtr<RefusingList> window(new RefusingList(&main));
    ASSERT_TRUE(window->CreateAndShow(&info));
    // Refusal starts once the two default tabs exist, which gives the bar a known state to keep.
    window->refuse = true;
    EXPECT_EQ(window->InsertTab("x", 1), -1);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし"}));
    const std::vector<uint8_t> oneTab = BrushListHeader(14, 1).Name("a").I32(0).bytes;
    // The bytes are handed over whole, so the read can fail only because the tab's record is
    // refused. The tabs already there have to survive that too.
    ReadPrefix(oneTab, oneTab.size(), [&](KRFile& file) {
        EXPECT_FALSE(window->ReadSettingsFrom(file));
        return 0;
    });
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし"}));
    window->refuse = false;
    // The same insertion now succeeds at the same index, so the refused attempts left nothing
    // behind that shifts the tabs.
    EXPECT_EQ(window->InsertTab("x", 1), 1);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "x", "ぼかし"}));
}

// The tab menu greys the moves at the ends and the deletion of the last tab left.
TEST_F(BrushListDialogTest, TabMenuGreysWhatCannotBeDone)
{
    // The rows cover a lone tab, which can neither move nor be deleted, and the first, middle and
    // last of three.
    const struct {
        int tabs;
        int menuTab;
        bool left;
        bool right;
        bool remove;
    } cases[] = {
        {1, 0, false, false, false},
        {3, 0, false, true, true},
        {3, 1, true, true, true},
        {3, 2, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tabs << " tabs, menu of tab " << c.menuTab);
        std::vector<std::pair<std::string, int>> tabs;
        for (int i = 0; i < c.tabs; i++)
            tabs.push_back({"t" + std::to_string(i), 0});
        WindowPtr window = OpenWithTabs(tabs);
        ASSERT_TRUE(window);
        // Cleared so that a count of 1 below can only come from this right click.
        openedMenu = OpenedMenu();
        RightClickTab(*window, c.menuTab);
        ASSERT_EQ(openedMenu.count, 1);
        // The menu's tab outlives the menu, because the command chosen afterwards still has to
        // know which tab it applies to.
        EXPECT_EQ(window->menuTab, c.menuTab);
        EXPECT_EQ(window->menuContext, -1) << "the context ends with the menu";
        // The enabled flags are compared by position, so the ids and their order have to be right
        // first.
        ASSERT_EQ(openedMenu.ids,
                  (std::vector<int>{kTabRename, kTabLeft, kTabRight, kTabDelete, kTabAdd, kTabImport, kTabExport}));
        EXPECT_EQ(openedMenu.enabled,
                  (std::vector<bool>{true, c.left, c.right, c.remove, true, true, true}));
    }
}

// Deleting asks first (No, the default, keeps the tab); the tab shown next is the one that took the
// deleted one's place, or the new last.
TEST_F(BrushListDialogTest, DeletingATabAsksAndShowsItsNeighbour)
{
    // Answer 6 is Yes and 7 is No, as in Windows. With tab 2 shown and tab 0 deleted, "c" stays
    // shown but is now tab 1; with tab 2 shown and deleted, the new last tab 1 takes over.
    const struct {
        int shown;
        int deleted;
        int answer;
        std::vector<std::string> left;
        int shownAfter;
    } cases[] = {
        {0, 0, 7, {"円形", "b", "c"}, 0},
        {2, 2, 6, {"円形", "b"}, 1},
        {0, 0, 6, {"b", "c"}, 0},
        {2, 0, 6, {"b", "c"}, 1},
        {0, 1, 6, {"円形", "c"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", deleted " << c.deleted);
        WindowPtr window = OpenWithTabs({{"円形", 1}, {"b", 2}, {"c", 3}});
        ASSERT_TRUE(window);
        // The shown tab and the menu's tab are set separately, since deleting works on the menu's
        // tab even when another one is shown.
        ClickTab(*window, c.shown);
        boxes.clear();
        boxAnswer = c.answer;
        RightClickTab(*window, c.deleted);
        Choose(*window, kTabDelete);
        ASSERT_EQ(boxes.size(), 1u);
        if (c.deleted == 0) {
            EXPECT_EQ(boxes[0].text, "「円形」タブを削除しますか？");
        }
        EXPECT_EQ(boxes[0].caption, "タブ削除の確認");
        EXPECT_EQ(boxes[0].buttons, kKRMsgBoxYesNo);
        EXPECT_EQ(boxes[0].defaultButton, 2);
        EXPECT_EQ(TabNames(*window), c.left);
        EXPECT_EQ(window->GetShownTab(), c.shownAfter);
        const int shown = window->GetShownTab();
        // The tabs hold one, two and three brushes, so a grid still filled from the wrong tab
        // would have the wrong number of cells.
        EXPECT_EQ(window->GetList()->items.GetCount(), window->GetEntryCount(shown));
        // Answering No must leave the window unmodified, or closing it would rewrite the file for
        // nothing.
        EXPECT_EQ(window->IsModified(), c.answer == 6);
    }
}

// Adding from the menu of tab k puts the new tab at k + 1 and shows it; renaming and the moves keep
// the bar and the records in step.
TEST_F(BrushListDialogTest, TabCommandsAddRenameAndMove)
{
    WindowPtr window = OpenWithTabs({{"a", 1}, {"b", 2}, {"c", 3}});
    ASSERT_TRUE(window);
    // This right click makes tab 0 the menu's tab for both add commands below, the cancelled one
    // and the real one.
    RightClickTab(*window, 0);
    // A null answer stands for a cancelled name prompt.
    nameAnswer = nullptr;
    Choose(*window, kTabAdd);
    EXPECT_EQ(askedName.prompt, "追加するタブの名前を入力してください");
    EXPECT_EQ(askedName.minLength, 1);
    EXPECT_EQ(askedName.maxLength, 20);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"a", "b", "c"})) << "cancelled";
    EXPECT_FALSE(window->IsModified());

    nameAnswer = "new";
    Choose(*window, kTabAdd);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"a", "new", "b", "c"}));
    // The menu belonged to tab 0, so the new tab lands at 1 and is shown, with an empty grid.
    EXPECT_EQ(window->GetShownTab(), 1);
    EXPECT_EQ(window->GetList()->items.GetCount(), 0);

    // Tab 2 is "b" now, because the new tab pushed it one place on.
    RightClickTab(*window, 2);
    nameAnswer = "renamed";
    Choose(*window, kTabRename);
    EXPECT_EQ(askedName.initial, "b");
    EXPECT_EQ(askedName.prompt, "変更するタブの名前を入力してください");
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"a", "new", "renamed", "c"}));

    ClickTab(*window, 2);
    // The menu's tab is still 2, so "renamed" swaps places with "c" and the shown index follows
    // from 2 to 3.
    Choose(*window, kTabRight);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"a", "new", "c", "renamed"}));
    EXPECT_EQ(window->GetShownTab(), 3) << "the shown tab moves with its records";
    // Two brushes are the ones "b" was loaded with, so the records moved together with the name.
    EXPECT_EQ(window->GetEntryCount(3), 2);
    EXPECT_EQ(window->GetList()->items.GetCount(), 2);
    // Moves a tab that is not shown. Tab 3 stays shown, as the swap of 1 and 2 does not touch it.
    RightClickTab(*window, 2);
    Choose(*window, kTabLeft);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"a", "c", "new", "renamed"}));
    EXPECT_EQ(window->GetShownTab(), 3);
    // Three brushes came with "c", which proves that its records moved along.
    EXPECT_EQ(window->GetEntryCount(1), 3);
    EXPECT_TRUE(window->IsModified());
}

// A brush dropped on another cell moves there and becomes the grid's selected cell; the tab's
// selected brush stays the index it was. A drop on itself does nothing.
TEST_F(BrushListDialogTest, DroppingACellMovesItsBrush)
{
    WindowPtr window = OpenWithTabs({{"a", 4}});
    ASSERT_TRUE(window);
    KRWin32DialogItemPictureList* list = window->GetList();
    // Press and release on the same cell make a click, which picks the brush but must not reorder
    // anything.
    MouseOnCell(*window, 0, WM_LBUTTONDOWN);
    MouseOnCell(*window, 0, WM_LBUTTONUP);
    EXPECT_EQ(BrushNames(*window, 0), (std::vector<std::string>{"b0", "b1", "b2", "b3"}));
    // Saved before the drag, because the drag sets the flag; the check further down shows that the
    // click alone did not.
    const bool modified = window->IsModified();

    // The press that starts the drag picks the first brush.
    MouseOnCell(*window, 0, WM_LBUTTONDOWN);
    // The brush is taken out and put in at cell 3, so the three others each move up by one place.
    MouseOnCell(*window, 3, WM_LBUTTONUP);
    EXPECT_EQ(BrushNames(*window, 0), (std::vector<std::string>{"b1", "b2", "b3", "b0"}));
    EXPECT_EQ(list->firstSelected, 3);
    EXPECT_EQ(list->selectedCount, 1);
    // Index 0 now names "b1": the tab's selection is an index and does not follow the dragged
    // brush.
    EXPECT_EQ(window->GetSelectedEntry(0), 0);
    EXPECT_TRUE(window->IsModified());
    EXPECT_FALSE(modified);

    EXPECT_FALSE(window->MoveEntry(2, 2));
    EXPECT_FALSE(window->MoveEntry(4, 0)) << "past the last brush";
    // The target comes first and the source second. This takes "b0" from 3 back to 0 and restores
    // the starting order.
    EXPECT_TRUE(window->MoveEntry(0, 3));
    EXPECT_EQ(BrushNames(*window, 0), (std::vector<std::string>{"b0", "b1", "b2", "b3"}));
}

// A click hands the brush to the brush settings window and makes it the tab's selected one; a
// click past the brushes does nothing.
TEST_F(BrushListDialogTest, ClickPicksTheBrush)
{
    WindowPtr window = OpenWithTabs({{"a", 1}, {"b", 3}});
    ASSERT_TRUE(window);
    ClickTab(*window, 1);
    ASSERT_EQ(window->GetList()->items.GetCount(), 3);
    MouseOnCell(*window, 2, WM_LBUTTONDOWN);
    MouseOnCell(*window, 2, WM_LBUTTONUP);
    // Cell 2 holds the brush of size 3. A single entry also shows that press and release together
    // make only one pick.
    EXPECT_EQ(picks.picked, (std::vector<float>{3.0f}));
    EXPECT_EQ(window->GetSelectedEntry(1), 2);
    // Each tab keeps a selection of its own, so the pick in tab 1 leaves that of tab 0 alone.
    EXPECT_EQ(window->GetSelectedEntry(0), 0);
    // Index 3 is one past the last of the three brushes, so no further pick may arrive.
    window->OnItemNotify(window->GetDialogHandle(), BrushListDialog::kListId, 4, 3, 0, 0, 0);
    EXPECT_EQ(picks.picked.size(), 1u);
    // A notification from a control other than the list is reported as not handled.
    EXPECT_FALSE(window->OnItemNotify(window->GetDialogHandle(), 1999, 4, 0, 0, 0, 0));

    // Showing the other tab refills the grid and marks that tab's own selected brush.
    ClickTab(*window, 0);
    EXPECT_EQ(window->GetList()->items.GetCount(), 1);
    EXPECT_EQ(window->GetList()->firstSelected, 0);
}

// The entry menu renames (1 to 12 bytes) and deletes after asking.
TEST_F(BrushListDialogTest, EntryMenuRenamesAndDeletes)
{
    WindowPtr window = OpenWithTabs({{"a", 3}});
    ASSERT_TRUE(window);
    MouseOnCell(*window, 1, WM_RBUTTONDOWN);
    ASSERT_EQ(openedMenu.count, 1);
    EXPECT_EQ(openedMenu.ids, (std::vector<int>{kBrushRename, kBrushDelete}));
    // The commands below act on this stored brush index, as no further right click follows.
    EXPECT_EQ(window->menuEntry, 1);
    nameAnswer = "soft";
    Choose(*window, kBrushRename);
    EXPECT_EQ(askedName.prompt, "変更するブラシの名前を入力してください");
    EXPECT_EQ(askedName.initial, "b1");
    EXPECT_EQ(askedName.minLength, 1);
    EXPECT_EQ(askedName.maxLength, 12);
    EXPECT_EQ(BrushNames(*window, 0), (std::vector<std::string>{"b0", "soft", "b2"}));

    // With No the brush stays. The question already uses the new name, so it is built from the
    // record and not from what the menu opened on.
    boxAnswer = 7;
    Choose(*window, kBrushDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "「soft」ブラシを削除しますか？");
    EXPECT_EQ(boxes[0].caption, "ブラシ削除の確認");
    EXPECT_EQ(boxes[0].defaultButton, 2);
    EXPECT_EQ(window->GetEntryCount(0), 3);
    boxAnswer = 6;
    // The same menu entry is used again, now with Yes, and both the records and the grid lose the
    // brush.
    Choose(*window, kBrushDelete);
    EXPECT_EQ(BrushNames(*window, 0), (std::vector<std::string>{"b0", "b2"}));
    EXPECT_EQ(window->GetList()->items.GetCount(), 2);
}

// Deleting a brush moves the tab's selection with it, and removing the selected first brush leaves
// the new first selected.
TEST_F(BrushListDialogTest, DeletingBrushesKeepsTheSelectionOnABrush)
{
    // With brush 2 selected, deleting 0 moves the selection to 1, which is the same brush;
    // deleting 2 itself also gives 1, the new last. Deleting after the selection changes nothing.
    const struct {
        int selected;
        int deleted;
        int after;
    } cases[] = {{2, 0, 1}, {2, 2, 1}, {1, 2, 1}, {0, 0, 0}};
    WindowPtr window = OpenWithTabs({{"a", 0}});
    ASSERT_TRUE(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", deleted " << c.deleted);
        // Each case removes one brush, so the tab is filled up to three again before the next.
        while (window->GetEntryCount(0) < 3)
            window->AddEntry(NamedBrush("x", 1), 0);
        window->SetSelectedEntry(0, c.selected);
        // The tab argument -1 names no tab, and the deletion falls on the shown one, tab 0.
        window->DeleteEntry(c.deleted, -1);
        EXPECT_EQ(window->GetSelectedEntry(0), c.after);
        EXPECT_EQ(window->GetList()->items.GetCount(), 2);
    }
}

// A tab written to a brush tab file and read back by "ファイルから追加(&I)" is the same tab, put
// after the menu's tab and shown.
TEST_F(BrushListDialogTest, ExportedTabReadsBackEqual)
{
    // With no file present the default tabs appear, so tab 1 has twelve brushes to export.
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string path = SettingsFile("soft.btd");
    RightClickTab(*window, 1);
    dialogAnswer = path;
    Choose(*window, kTabExport);
    EXPECT_TRUE(dialogWasSave);
    // The proposed file name is the tab's name with the tab file extension.
    EXPECT_EQ(dialogProposal, "ぼかし.btd");
    EXPECT_TRUE(boxes.empty());
    const std::vector<uint8_t> file = ReadBytes(path);
    // Two tags and a version take 12 bytes, which makes the reads below valid.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "KRo2BRtb");
    // The version follows the tags with its low byte first, so byte 8 alone shows 14.
    EXPECT_EQ(file[8], 14);

    // dialogAnswer still holds the path just exported to, so the import reads that same file. The
    // menu's tab is 0, so the copy goes in at 1 and the exported tab moves to 2.
    RightClickTab(*window, 0);
    Choose(*window, kTabImport);
    EXPECT_FALSE(dialogWasSave);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし", "ぼかし"}));
    EXPECT_EQ(window->GetShownTab(), 1);
    ASSERT_EQ(window->GetEntryCount(1), 12);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        BrushObject* read = window->GetEntry(i, 1);
        BrushObject* original = window->GetEntry(i, 2);
        // The brush comparison is followed by one of the preview pixels, so a preview damaged on
        // the way through the file is noticed as well.
        EXPECT_TRUE(read->IsEqual(*original));
        ASSERT_TRUE(read->preview && original->preview);
        KRBitmap* a = read->preview->GetBitmap();
        KRBitmap* b = original->preview->GetBitmap();
        for (int y = 0; y < 50; y++)
            ASSERT_EQ(std::memcmp(a->ReadIndexRow(y), b->ReadIndexRow(y), 50), 0) << "row " << y;
    }
    EXPECT_TRUE(messageBoxes.empty());
}

// A file of another kind names itself in the read error; an export that cannot be written says so.
TEST_F(BrushListDialogTest, ImportAndExportFailuresAreReported)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string other = SettingsFile("other.btd");
    // The file is well formed apart from its second tag, so the tag alone has to make the import
    // fail.
    WriteBytes(other, FileBytes().Tag("KRo2").Tag("TXtb").I32(1).Name("t").I32(0).bytes);
    RightClickTab(*window, 0);
    dialogAnswer = other;
    Choose(*window, kTabImport);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "ファイルが正しく読み込めませんでした。\n\n" + other + "\n");
    EXPECT_EQ(boxes[0].caption, "エラー");
    // A failed import must not leave a half-made tab behind.
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"円形", "ぼかし"}));

    boxes.clear();
    // The folder does not exist, so the file cannot be created and the export has to report it.
    dialogAnswer = SettingsFile("no such folder\\x.btd");
    Choose(*window, kTabExport);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "タブの保存に失敗しました。");
    EXPECT_EQ(boxes[0].caption, "エラー");
    EXPECT_EQ(boxes[0].buttons, kKRMsgBoxOk);

    // Emptied again so that a message from the two cancelled commands would show up.
    boxes.clear();
    dialogAnswer.clear();
    Choose(*window, kTabImport);
    Choose(*window, kTabExport);
    EXPECT_TRUE(boxes.empty()) << "cancelled dialogs";
}

// The preview is the tip once in the middle: a soft brush of size 100 covers the square, one of
// size 1 is a dot. Without a shown tab nothing is registered.
TEST_F(BrushListDialogTest, AddBrushMakesTheGreyPreview)
{
    WindowPtr window = OpenWithTabs({{"a", 0}});
    ASSERT_TRUE(window);
    // The bounds leave room for edge pixels. A hard disc of size 8 covers about 50 pixels, and a
    // disc as wide as the 50-pixel square covers about 1963 of its 2500.
    const struct {
        const char* name;
        float size;
        uint8_t smooth;
        int leastDark;
        int mostDark;
    } cases[] = {
        {"soft 100", 100, 1, 1800, 2100},
        {"soft 1", 1, 1, 1, 4},
        {"hard 8", 8, 0, 40, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BrushObject brush;
        brush.size = c.size;
        brush.smooth = c.smooth;
        // Tab 0 is given outright and the returned index is used for the lookup, since the tab
        // grows with every case.
        const int index = window->AddBrush(c.name, &brush, 0);
        ASSERT_GE(index, 0);
        BrushObject* added = window->GetEntry(index, 0);
        EXPECT_EQ(std::string(added->GetName().GetData()), c.name);
        ASSERT_NE(added->preview, nullptr);
        EXPECT_EQ(added->preview->id, 0);
        KRBitmap* preview = added->preview->GetBitmap();
        ASSERT_TRUE(preview->IsPaletted());
        // No disc reaches the corner, so its pixel gives the background grey without the test
        // having to know the value.
        const uint8_t face = preview->ReadIndexRow(0)[0];
        const int dark = DarkPixels(preview, face);
        EXPECT_GE(dark, c.leastDark);
        EXPECT_LE(dark, c.mostDark);
        EXPECT_LT(preview->ReadIndexRow(25)[25], face) << "the centre is inked";
        if (c.size == 100) {
            // The middles of all four edges are inked while the corner is not, so the disc fills
            // the square exactly once.
            EXPECT_LT(preview->ReadIndexRow(25)[0], face) << "the disc reaches every edge";
            EXPECT_LT(preview->ReadIndexRow(25)[49], face);
            EXPECT_LT(preview->ReadIndexRow(0)[25], face);
            EXPECT_LT(preview->ReadIndexRow(49)[25], face);
        }
    }
    // A null brush for a tab that is not there gives -1 and adds nothing, as the count of 4 below
    // confirms.
    EXPECT_EQ(window->AddBrush("x", nullptr, 5), -1);

    // The register button of the brush settings window: its current brush goes to the shown tab.
    picks.current.size = 20;
    picks.current.blur = 40;
    // The register function finds the list through the main window. The pointer is cleared right
    // after the call, so the main window does not keep it beyond the window's life.
    main.brushListWindow = window.get();
    AddBrushToList(&main, picks.current, KRString("reg"));
    main.brushListWindow = nullptr;
    // Three brushes came from the table above and the fourth from the register call.
    ASSERT_EQ(window->GetEntryCount(0), 4);
    BrushObject* registered = window->GetEntry(3, 0);
    EXPECT_EQ(std::string(registered->GetName().GetData()), "reg");
    EXPECT_EQ(registered->size, 20.0f);
    EXPECT_EQ(registered->blur, 40);
    EXPECT_NE(registered->preview, nullptr);
    EXPECT_EQ(window->GetList()->items.GetCount(), 4);
    // Selecting tab -1 leaves the tab control with no selection, so the tab argument -1 below has
    // no shown tab to fall back on.
    SendMessageA(window->GetTabBar()->GetHandle(), TCM_SETCURSEL, WPARAM(-1), 0);
    BrushObject brush;
    EXPECT_EQ(window->AddBrush("x", &brush, -1), -1) << "no tab shown";
}

// The cell: the preview clipped to its 49-pixel square at (4, 4), a frame one pixel out, two when
// selected, in the text colours.
TEST_F(BrushListDialogTest, CellDrawsThePreviewInItsFrame)
{
    WindowPtr window = OpenWithTabs({{"a", 0}});
    ASSERT_TRUE(window);
    BrushObject brush;
    brush.SetPreview(GreyPicture(50, 50, 0x40, 0));
    ASSERT_EQ(window->AddEntry(brush, 0), 0);
    // Fills the colour table before the cell is drawn and before the expected ink is read from it.
    KRWin32InitSysColors();
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        KRWin32DIB32 frame;
        ASSERT_TRUE(frame.Create(100, 100));
        // A colour the cell does not use, so pixels that were left alone can be recognised.
        frame.Clear(0xFF123456);
        PictureListItemBrush cell(window.get(), 0, 0);
        cell.selected = selected;
        // The cell starts at (10, 10), so its preview square begins at 14 and its 49 pixels end at
        // 62.
        cell.DrawCell(window->GetList(), &frame, 10, 10, 58, 70, 0);
        const uint32_t* p = frame.GetPixels();
        // The top byte is masked off, so only the colour is compared.
        auto at = [&](int x, int y) { return p[y * 100 + x] & 0xFFFFFF; };
        EXPECT_NE(at(14, 14), 0x123456u);
        // 62 is the last preview pixel both ways. At 63 the background has to show, although the
        // picture is 50 wide.
        EXPECT_EQ(at(62, 62), at(14, 14));
        EXPECT_EQ(at(63, 30), 0x123456u) << "clipped before x + 53";
        EXPECT_EQ(at(63, 63), 0x123456u);
        const uint32_t ink = (selected ? KRWin32SysColors[7] : KRWin32SysColors[6]) & 0xFFFFFF;
        // The frame lines run at 13 and 64, or at 12 and 65 when selected. One pixel on each side
        // is enough to tell the two apart.
        const int first = selected ? 12 : 13;
        const int last = selected ? 65 : 64;
        EXPECT_EQ(at(first, 30), ink);
        EXPECT_EQ(at(last, 30), ink);
        EXPECT_EQ(at(30, first), ink);
        EXPECT_EQ(at(30, last), ink);
    }
}

// The pattern picture of an id is the first in tab order; documents get it without a reference.
TEST_F(BrushListDialogTest, FindPatternImageGivesTheFirstInTabOrder)
{
    WindowPtr window = OpenWithTabs({{"a", 1}, {"b", 0}});
    ASSERT_TRUE(window);
    // Both pictures carry the id 77, so only their position can decide which one is found.
    KRBitmapObject* first = GreyPicture(4, 4, 0, 77);
    KRBitmapObject* second = GreyPicture(4, 4, 0, 77);
    BrushObject later;
    later.kind = kBrushPattern;
    later.SetPicture(second);
    BrushObject earlier;
    earlier.kind = kBrushPattern;
    earlier.SetPicture(first);
    // The brush of tab 1 is added first on purpose: a search in order of adding would return the
    // wrong picture.
    window->AddEntry(later, 1);
    window->AddEntry(earlier, 0);
    // Counted after both brushes are in, so a difference below could only come from the lookup.
    // The caller gets a borrowed pointer and must not release it.
    const int references = first->refCount;
    EXPECT_EQ(window->FindPatternImage(77), first);
    EXPECT_EQ(first->refCount, references);
    // No brush carries the id 78, and the answer is null instead of some other picture.
    EXPECT_EQ(window->FindPatternImage(78), nullptr);
    EXPECT_EQ(window->FindPatternImage(0), nullptr) << "circle brushes carry no picture";
}
