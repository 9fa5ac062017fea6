/*
 * Creates real MDI frames with documents and checks how they share menus, placement, commands,
 * activation and closing. A frame is given two menu bars and must be created before CreateDocument
 * can put document windows into the MDI client, which GetControlHandle returns. Frame, Document
 * and ActivationDocument record the virtual calls they receive, so a test acts through messages or
 * Close and then reads the records. Document objects are made with new and deleted by the document
 * procedure along with their window, so a test keeps the handle, not the object, for checks after
 * a close.
 */
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32MDIWindow.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// A menu bar of count popups, each with one item.
HMENU MenuBar(int count)
{
    // Appending with MF_POPUP hands the popup over to the bar, so destroying the bar later
    // destroys its popups too.
    HMENU bar = CreateMenu();
    for (int i = 0; i < count; i++) {
        HMENU popup = CreatePopupMenu();
        AppendMenuW(popup, MF_STRING, 100 + i, L"Item");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"Menu");
    }
    return bar;
}

KRWin32MDIWindowCreateInfo FrameInfo(HMENU frameMenu, HMENU documentMenu)
{
    KRWin32MDIWindowCreateInfo info;
    // The document class name is derived from this one, so a unique name here keeps both classes
    // of a frame apart from those of other frames.
    info.className = UniqueClassName();
    info.style = WS_POPUP | WS_BORDER;
    // Shows the frame without activating it.
    info.showCommand = SW_SHOWNOACTIVATE;
    // Left, top, right and bottom: a frame of 640 by 480 at 100, 100.
    info.rect = RECT{100, 100, 740, 580};
    info.frameMenu = frameMenu;
    info.documentMenu = documentMenu;
    return info;
}

// A frame that counts its menu bar switches.
class Frame : public KRWin32MDIWindow {
public:
    Frame() : KRWin32MDIWindow(GetModuleHandleW(nullptr)) {}
    ~Frame() override
    {
        // Tests may have destroyed the window themselves, hence both checks. Doing it here rather
        // than leaving it to the base class means that menu bar switches during the destruction
        // still find this override and its list.
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }
    void SetMenuBar(bool document) override
    {
        // Noted first and then passed on, so the real menu bar changes as well and a test can
        // check both.
        switches.push_back(document);
        KRWin32MDIWindow::SetMenuBar(document);
    }
    std::vector<bool> switches;
};

// A document object that may refuse to close and reports its deletion and commands.
class Document : public KRWin32Window {
public:
    Document(std::vector<Document*>* deleted, bool allowClose = true)
        : KRWin32Window(GetModuleHandleW(nullptr)), deleted(deleted), allowClose(allowClose)
    {
    }
    ~Document() override
    {
        // The list must outlive the document. The stored pointer is good for comparing only, as
        // the object is on its way out.
        if (deleted)
            deleted->push_back(this);
    }
    // Answering false refuses the close and keeps both window and object.
    bool PreClose() override { return allowClose; }
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        commandWindows.push_back(hwnd);
        // 0 says that the command is dealt with; anything else leaves it to the frame. This
        // document takes 500 and nothing more.
        return LOWORD(wParam) == 500 ? 0 : 1;
    }
    std::vector<Document*>* deleted;
    bool allowClose;
    std::vector<int> commands;
    std::vector<HWND> commandWindows;
};

// Records what reaches the MDI client with WM_MDICREATE.
struct CreateRecord {
    int x, y, cx, cy;
    DWORD style;
};
// A window procedure is a plain function without an object, so the records and the procedure to
// pass messages on to are globals.
std::vector<CreateRecord> theCreates;
WNDPROC theClientProc = nullptr;

LRESULT CALLBACK SpyClient(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The structure is copied before the message goes on, and the message still goes on, so the
    // document is really created while its rectangle is being watched.
    if (message == WM_MDICREATE) {
        const MDICREATESTRUCTW* c = reinterpret_cast<const MDICREATESTRUCTW*>(lParam);
        theCreates.push_back(CreateRecord{c->x, c->y, c->cx, c->cy, c->style});
    }
    return CallWindowProcW(theClientProc, hwnd, message, wParam, lParam);
}

class KRWin32MDIWindowTest : public WindowTest {
protected:
    // Creates the frame with a frame menu of two popups and a document menu of five.
    void CreateFrame(Frame& frame)
    {
        frameMenu = MenuBar(2);
        documentMenu = MenuBar(5);
        KRWin32MDIWindowCreateInfo info = FrameInfo(frameMenu, documentMenu);
        // ASSERT_TRUE needs a function returning void, and when it fails it leaves this helper,
        // not the test that called it.
        ASSERT_TRUE(frame.CreateAndShow(&info));
        ASSERT_NE(frame.GetControlHandle(), nullptr);
    }
    Document* NewDocument(Frame& frame, bool allowClose = true)
    {
        KRWin32MDIDocumentCreateInfo* info = new KRWin32MDIDocumentCreateInfo;
        Document* document = new Document(&deleted, allowClose);
        info->window = document;
        info->title = KRWideString(L"Test");
        // EXPECT_EQ and not ASSERT_EQ, because this helper returns a value. The create info is
        // handed over with the call and not touched again here.
        EXPECT_EQ(frame.CreateDocument(info), document);
        return document;
    }
    std::vector<HWND> Documents(Frame& frame)
    {
        std::vector<HWND> list;
        // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so the list is in
        // stacking order, not in order of creation.
        for (HWND child = GetWindow(frame.GetControlHandle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            list.push_back(child);
        return list;
    }
    HMENU frameMenu = nullptr;
    HMENU documentMenu = nullptr;
    std::vector<Document*> deleted;
};

} // namespace

TEST_F(KRWin32MDIWindowTest, WindowSubmenuComesFromThePositionOrTheItemCount)
{
    struct Row {
        const char* name;
        int items;
        int position;
        int expected;
    };
    // A negative position picks the last popup but one: of five, 5 - 2 = 3, and of two, 0. With a
    // single popup that would be -1, so 0 is expected instead. A position of 0 or more is used as
    // it stands.
    const Row rows[] = {
        {"five items, negative position", 5, -1, 3},
        {"one item, negative position", 1, -1, 0},
        {"two items, negative position", 2, -5, 0},
        {"five items, position 1", 5, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HMENU frameBar = MenuBar(2);
        HMENU documentBar = MenuBar(row.items);
        Frame frame;
        KRWin32MDIWindowCreateInfo info = FrameInfo(frameBar, documentBar);
        info.windowSubmenuPosition = row.position;
        ASSERT_TRUE(frame.CreateAndShow(&info));
        EXPECT_EQ(frame.GetDocumentWindowMenu(), GetSubMenu(documentBar, row.expected));
        // The frame bar has two popups, so 0 is expected in the rows with a negative position. The
        // last row shows that a given position of 1 applies to the document bar alone.
        EXPECT_EQ(frame.GetFrameWindowMenu(), GetSubMenu(frameBar, 0));
        EXPECT_EQ(GetMenu(frame.GetHandle()), frameBar);
        // FrameInfo does not ask for this style, so the frame must have added it; without it,
        // painting the frame would draw over the MDI client.
        EXPECT_TRUE(GetWindowLongPtrW(frame.GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN);
        EXPECT_EQ(Wide(frame.GetDocumentClassName()), Wide(frame.GetWindowClassName()) + L"_MDIChild");
        DestroyWindow(frame.GetHandle());
        // The frame bar is attached to the window and goes with it. The document bar was not
        // attached, since no document was opened, and has to be destroyed here.
        DestroyMenu(documentBar);
    }
}

// Each frame registers a document class of its own; deleting the frame must give the name back,
// or a later frame of the same class could not register its documents.
TEST_F(KRWin32MDIWindowTest, DeletedFrameUnregistersItsDocumentClass)
{
    std::wstring documentClass;
    {
        // The inner block ends the frame's life before the second lookup, as it is the deletion of
        // the object that must unregister the class.
        Frame frame;
        CreateFrame(frame);
        documentClass = Wide(frame.GetDocumentClassName());
        WNDCLASSEXW wc = {sizeof(wc)};
        EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), documentClass.c_str(), &wc));
        EXPECT_EQ(wc.lpfnWndProc, KRWin32MDIDocumentProcedure);
        // Windows does not unregister a class while a window of it exists, so the windows go first
        // and the object after them.
        DestroyWindow(frame.GetHandle());
    }
    WNDCLASSEXW wc = {sizeof(wc)};
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), documentClass.c_str(), &wc));
}

TEST_F(KRWin32MDIWindowTest, MenuBarFollowsTheFirstAndTheLastDocument)
{
    Frame frame;
    CreateFrame(frame);
    Document* first = NewDocument(frame);
    EXPECT_EQ(GetMenu(frame.GetHandle()), documentMenu);
    EXPECT_EQ(frame.switches, std::vector<bool>{true});

    Document* second = NewDocument(frame);
    // WM_MDIACTIVATE sent to the MDI client makes the given child active. The second document was
    // in front, so this is a true switch between two documents.
    SendMessageW(frame.GetControlHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first->GetHandle()), 0);
    EXPECT_EQ(frame.GetActiveDocument(), first->GetHandle());
    EXPECT_EQ(frame.switches, std::vector<bool>{true}) << "switching between documents changed the menu bar";
    EXPECT_EQ(GetMenu(frame.GetHandle()), documentMenu);

    // Kept because closing deletes the object; after that, first serves for comparing pointers and
    // must not be called.
    HWND firstHandle = first->GetHandle();
    EXPECT_TRUE(first->Close());
    EXPECT_FALSE(IsWindow(firstHandle));
    EXPECT_EQ(deleted, std::vector<Document*>{first}) << "the document procedure deletes the object";
    EXPECT_EQ(GetMenu(frame.GetHandle()), documentMenu);
    EXPECT_TRUE(second->Close());
    // With the last document gone the frame's own menu returns, which is the second and last
    // switch recorded.
    EXPECT_EQ(GetMenu(frame.GetHandle()), frameMenu);
    EXPECT_EQ(frame.switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(deleted.size(), 2u);
}

// The record describes the client area; the MDI client is given the window's, unless the size is
// left to it.
TEST_F(KRWin32MDIWindowTest, DocumentPlaceIsTurnedIntoAWindowRectangle)
{
    Frame frame;
    CreateFrame(frame);
    // SetWindowLongPtrW returns the procedure it replaces, and SpyClient needs that one to pass
    // messages on.
    theClientProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(frame.GetControlHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpyClient)));
    const int cw = CW_USEDEFAULT;
    // Works out the expected window rectangle from a client rectangle. AdjustWindowRect takes no
    // account of scroll bars, so their height and width are added first; FALSE means that there is
    // no menu.
    auto Adjusted = [](RECT r, DWORD style) {
        if (style & WS_HSCROLL)
            r.bottom += GetSystemMetrics(SM_CYHSCROLL);
        if (style & WS_VSCROLL)
            r.right += GetSystemMetrics(SM_CXVSCROLL);
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        return r;
    };
    // Place 40, 30 with size 300 by 200 gives right 340 and bottom 230.
    const RECT plain = Adjusted(RECT{40, 30, 340, 230}, 0);
    // Used where the place is left to the client: just the width and height of the result matter,
    // so the rectangle starts at 0, 0.
    const RECT atOrigin = Adjusted(RECT{0, 0, 300, 200}, 0);
    const RECT scrolled = Adjusted(RECT{40, 30, 340, 230}, WS_HSCROLL | WS_VSCROLL);
    struct Row {
        const char* name;
        int x, y, width, height;
        DWORD style;
        CreateRecord expected;
    };
    // A default width or height hands over the whole record untouched, place included. A default x
    // alone still converts the size, but makes y a default too, so the 30 given in that row is
    // dropped.
    const Row rows[] = {
        {"all left to the client", cw, cw, cw, cw, 0, {cw, cw, cw, cw, 0}},
        {"default width passes everything unchanged", 40, 30, cw, 200, 0, {40, 30, cw, 200, 0}},
        {"default height passes everything unchanged", 40, 30, 300, cw, 0, {40, 30, 300, cw, 0}},
        {"client area",
         40,
         30,
         300,
         200,
         0,
         {plain.left, plain.top, plain.right - plain.left, plain.bottom - plain.top, 0}},
        {"default place, given size",
         cw,
         30,
         300,
         200,
         0,
         {cw, cw, atOrigin.right - atOrigin.left, atOrigin.bottom - atOrigin.top, 0}},
        {"client area beside scroll bars",
         40,
         30,
         300,
         200,
         WS_HSCROLL | WS_VSCROLL,
         {scrolled.left, scrolled.top, scrolled.right - scrolled.left, scrolled.bottom - scrolled.top,
          WS_HSCROLL | WS_VSCROLL}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for the new row, so that entry 0 below belongs to this document.
        theCreates.clear();
        KRWin32MDIDocumentCreateInfo* info = new KRWin32MDIDocumentCreateInfo;
        Document* document = new Document(&deleted);
        info->window = document;
        info->x = row.x;
        info->y = row.y;
        info->width = row.width;
        info->height = row.height;
        info->style = row.style;
        ASSERT_EQ(frame.CreateDocument(info), document);
        ASSERT_EQ(theCreates.size(), 1u);
        EXPECT_EQ(theCreates[0].x, row.expected.x);
        EXPECT_EQ(theCreates[0].y, row.expected.y);
        EXPECT_EQ(theCreates[0].cx, row.expected.cx);
        EXPECT_EQ(theCreates[0].cy, row.expected.cy);
        EXPECT_EQ(theCreates[0].style, row.expected.style);
        // Messages a document does not handle must end in DefMDIChildProcW; with the ordinary
        // default procedure, activating and maximising MDI children would not work properly.
        EXPECT_EQ(document->GetDefaultProc(), DefMDIChildProcW);
        // Closed so that the next row starts without an open document. The object is deleted by
        // this, so it must be the last use of the pointer.
        document->Close();
    }

    // While the active document is maximised, a new one is created maximised.
    Document* big = NewDocument(frame);
    SendMessageW(frame.GetControlHandle(), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(big->GetHandle()), 0);
    ASSERT_TRUE(IsZoomed(big->GetHandle()));
    theCreates.clear();
    Document* next = NewDocument(frame);
    ASSERT_EQ(theCreates.size(), 1u);
    EXPECT_TRUE(theCreates[0].style & WS_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(next->GetHandle()));
    // Put back while the client still exists, so that the spy is out of the way when the frame is
    // destroyed.
    SetWindowLongPtrW(frame.GetControlHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(theClientProc));
}

// The walk goes in the MDI client's order: the documents before the refusing one are closed, it
// and the ones after it stay.
TEST_F(KRWin32MDIWindowTest, CloseAllStopsAtTheFirstRefusal)
{
    Frame frame;
    CreateFrame(frame);
    for (int i = 0; i < 4; i++)
        NewDocument(frame);
    // Taken before anything is closed, because the walk follows this order and not the order in
    // which the documents were created.
    const std::vector<HWND> order = Documents(frame);
    ASSERT_EQ(order.size(), 4u);
    // The cast holds because the four windows were made by NewDocument, whose objects are of the
    // type Document.
    static_cast<Document*>(KRWin32Window::FromHandle(order[1]))->allowClose = false;

    EXPECT_EQ(SendMessageW(frame.GetHandle(), WM_COMMAND, KRWin32MDIWindow::kCommandCloseAll, 0), 0);
    EXPECT_FALSE(IsWindow(order[0]));
    EXPECT_TRUE(IsWindow(order[1]));
    // Documents 2 and 3 would have allowed the close, but the refusal of document 1 ends the walk
    // before it reaches them.
    EXPECT_TRUE(IsWindow(order[2]));
    EXPECT_TRUE(IsWindow(order[3]));
    EXPECT_EQ(deleted.size(), 1u);

    // Closing the frame asks the same way: the refusal keeps the frame.
    EXPECT_FALSE(frame.Close());
    EXPECT_TRUE(IsWindow(frame.GetHandle()));
    static_cast<Document*>(KRWin32Window::FromHandle(order[1]))->allowClose = true;
    // Kept for the check afterwards, when the frame's window is gone.
    HWND frameHandle = frame.GetHandle();
    EXPECT_TRUE(frame.Close());
    EXPECT_FALSE(IsWindow(frameHandle));
    // One document went in the first attempt and the other three now: 1 + 3 = 4.
    EXPECT_EQ(deleted.size(), 4u);
}

TEST_F(KRWin32MDIWindowTest, CommandsGoToTheActiveDocumentFirst)
{
    Frame frame;
    CreateFrame(frame);
    // No document is open yet, so nobody is asked first and the frame creates a default one
    // itself.
    EXPECT_EQ(SendMessageW(frame.GetHandle(), WM_COMMAND, KRWin32MDIWindow::kCommandNewDocument, 0), 0);
    ASSERT_EQ(Documents(frame).size(), 1u);
    EXPECT_EQ(GetMenu(frame.GetHandle()), documentMenu);
    Document* document = NewDocument(frame);
    ASSERT_EQ(frame.GetActiveDocument(), document->GetHandle());

    // The active document takes 500 and answers 0, which becomes the result of the message.
    EXPECT_EQ(SendMessageW(frame.GetHandle(), WM_COMMAND, 500, 0), 0);
    EXPECT_EQ(SendMessageW(frame.GetHandle(), WM_COMMAND, KRWin32MDIWindow::kCommandTile, 0), 0);
    EXPECT_EQ(document->commands, std::vector<int>{500}) << "the frame's own commands stay with the frame";
    // The document is told the window that received the command, which is the frame and not the
    // document's own.
    EXPECT_EQ(document->commandWindows, std::vector<HWND>{frame.GetHandle()});

    // The document leaves 105, so the frame closes, asking its documents first.
    HWND frameHandle = frame.GetHandle();
    SendMessageW(frameHandle, WM_COMMAND, KRWin32StandardWindow::kCommandClose, 0);
    EXPECT_FALSE(IsWindow(frameHandle));
    // Two documents were open, but the one made by kCommandNewDocument is not a Document of this
    // test and has no entry in the list.
    EXPECT_EQ(deleted.size(), 1u);
}

TEST_F(KRWin32MDIWindowTest, DefaultDocumentIsAPlainWindowTitledDocument)
{
    Frame frame;
    CreateFrame(frame);
    // A null create info is allowed and gives a default document, unlike an info without a window
    // object, which is refused.
    KRWin32Window* document = frame.CreateDocument(nullptr);
    ASSERT_NE(document, nullptr);
    wchar_t title[32] = {};
    GetWindowTextW(document->GetHandle(), title, 32);
    EXPECT_STREQ(title, L"Document");
    EXPECT_EQ(GetParent(document->GetHandle()), frame.GetControlHandle());
    // The MDI client numbers its children upwards from the first id, so the first document must
    // have exactly that id.
    EXPECT_EQ(GetWindowLongPtrW(document->GetHandle(), GWLP_ID), frame.GetFirstDocumentId());
    // The two parents differ: the window's parent is the MDI client, while the object's parent is
    // the frame.
    EXPECT_EQ(document->GetParent(), &frame);
}

TEST_F(KRWin32MDIWindowTest, PointInsideTheFrameFindsItsDocument)
{
    Frame frame;
    CreateFrame(frame);
    theMainWindow = &frame;
    // Other test programs share the display: keep their windows from covering the points.
    SetWindowPos(frame.GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Document* document = NewDocument(frame);
    RECT r = ClientOnScreen(document->GetHandle());
    POINT inside = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(frame.GetWindowFromPoint(&inside), document);
    RECT client = ClientOnScreen(frame.GetControlHandle());
    // Three pixels inside the bottom right corner of the MDI client, where the new document is not
    // expected to reach. The bare client must answer with the frame.
    POINT free = {client.right - 3, client.bottom - 3};
    EXPECT_EQ(frame.GetWindowFromPoint(&free), &frame);
    EXPECT_EQ(frame.GetWindowFromPoint(nullptr), nullptr);
}

TEST_F(KRWin32MDIWindowTest, FailuresWriteTheirTraceLines)
{
    struct Row {
        const char* name;
        bool mdiInfo;
        bool frameMenu;
        bool documentMenu;
        const char* frameResource;
        const char* line;
    };
    // Each row spoils one thing. In the last one the frame menu is to come from a resource that
    // cannot be loaded, and the message names its number, 4242.
    const Row rows[] = {
        {"a plain create info", false, true, true, nullptr,
         "[KRWin32MDIWindow::PreCreate]ウィンドウ生成情報が指定されていません。\n"},
        {"no frame menu", true, false, true, nullptr,
         "[KRWin32MDIWindow::PreCreate]フレームメニューが指定されていません。\n"},
        {"no document menu", true, true, false, nullptr,
         "[KRWin32MDIWindow::PreCreate]ドキュメントメニューが指定されていません。\n"},
        {"missing frame menu resource", true, false, true, MAKEINTRESOURCEA(4242),
         "[KRWin32MDIWindow::PreCreate]フレームメニューの読み込みに失敗した。リソースID=4242\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HMENU frameBar = row.frameMenu ? MenuBar(1) : nullptr;
        HMENU documentBar = row.documentMenu ? MenuBar(1) : nullptr;
        // Both infos are built in each round, and the row decides which one is passed; the plain
        // one is of a type that carries no menus.
        KRWin32MDIWindowCreateInfo mdi = FrameInfo(frameBar, documentBar);
        mdi.frameMenuResource = row.frameResource;
        KRWin32WindowCreateInfo plain = TestInfo();
        Frame frame;
        TraceCapture capture;
        EXPECT_FALSE(frame.CreateAndShow(row.mdiInfo ? &mdi : &plain));
        // The whole text is compared, so a second trace line from a later step of the failed
        // creation would fail the row too.
        EXPECT_EQ(capture.Text(), row.line);
        // No window was created that could have taken over a menu, so the test destroys both bars
        // itself.
        if (frameBar)
            DestroyMenu(frameBar);
        if (documentBar)
            DestroyMenu(documentBar);
    }

    Frame frame;
    CreateFrame(frame);
    TraceCapture capture;
    KRWin32MDIDocumentCreateInfo* info = new KRWin32MDIDocumentCreateInfo;
    // The info has no window object set, so nothing is created and the caller gets null, even
    // though the frame itself is ready.
    EXPECT_EQ(frame.CreateDocument(info), nullptr);
    EXPECT_EQ(capture.Text(), "[KRWin32MDIWindow::CreateDocument]ウィンドウオブジェクトが設定されてません。\n");
}

// A modal dialog's nested run leaves the menus; the outermost run ends the program and takes them.
TEST_F(KRWin32MDIWindowTest, OnlyTheOutermostRunDestroysTheMenus)
{
    Frame frame;
    CreateFrame(frame);
    // The call returns the state before it: the first one shows that the accelerators are on to
    // begin with, the second that the first has switched them off.
    EXPECT_TRUE(frame.EnableMDISysAccel(false));
    EXPECT_FALSE(frame.EnableMDISysAccel(true));

    // The quit message is waiting before the loop starts, so Run ends straight away and returns
    // the posted code.
    PostQuitMessage(2);
    EXPECT_EQ(frame.Run(true), 2);
    EXPECT_TRUE(IsMenu(frameMenu));
    EXPECT_TRUE(IsMenu(documentMenu));
    EXPECT_EQ(frame.GetFrameMenu(), frameMenu);

    PostQuitMessage(0);
    EXPECT_EQ(frame.Run(false), 0);
    // Without an open document this menu is not attached to the frame, so destroying the window
    // would not free it and Run has to.
    EXPECT_FALSE(IsMenu(documentMenu));
    // The handles are cleared as well, so that nothing can go on using a destroyed menu.
    EXPECT_EQ(frame.GetFrameMenu(), nullptr);
    EXPECT_EQ(frame.GetDocumentMenu(), nullptr);
}

namespace {

// Records the activation calls a document gets: (active, other, from frame).
class ActivationDocument : public KRWin32Window {
public:
    ActivationDocument() : KRWin32Window(GetModuleHandleW(nullptr)) {}
    struct Call {
        char kind; // 'a' application, 'd' document
        bool active;
        // Wide enough for a window handle, and also used for the plain number that comes with
        // WM_ACTIVATEAPP.
        int64_t other;
        // True when the frame passes on its own activation, false when the change is between
        // documents.
        bool fromFrame;
        // Lets EXPECT_EQ compare whole vectors of calls, so that the order and number of calls are
        // checked as well.
        bool operator==(const Call&) const = default;
    };
    void OnActivateDocumentApp(bool active, int64_t other, bool fromFrame) override
    {
        calls.push_back({'a', active, other, fromFrame});
    }
    void OnActivateDocument(bool active, int64_t other, bool fromFrame) override
    {
        calls.push_back({'d', active, other, fromFrame});
    }
    std::vector<Call> calls;
};

} // namespace

TEST_F(KRWin32MDIWindowTest, DocumentsLearnOfTheirActivation)
{
    using Call = ActivationDocument::Call;
    Frame frame;
    CreateFrame(frame);
    auto Create = [&]() {
        KRWin32MDIDocumentCreateInfo* info = new KRWin32MDIDocumentCreateInfo;
        ActivationDocument* document = new ActivationDocument;
        info->window = document;
        EXPECT_EQ(frame.CreateDocument(info), document);
        return document;
    };
    ActivationDocument* first = Create();
    // There was no document before this one, so the other window is 0. The application call comes
    // before the document call.
    EXPECT_EQ(first->calls, (std::vector<Call>{{'a', true, 0, false}, {'d', true, 0, false}}));

    first->calls.clear();
    ActivationDocument* second = Create();
    const int64_t secondHandle = reinterpret_cast<int64_t>(second->GetHandle());
    // The first document learns that it has lost the activation and to which window.
    EXPECT_EQ(first->calls, (std::vector<Call>{{'a', false, secondHandle, false}, {'d', false, secondHandle, false}}));

    second->calls.clear();
    first->calls.clear();
    // Sent to the frame, not to a document: the 77 must reach the active document unchanged as the
    // other value, and fromFrame must be true.
    SendMessageW(frame.GetHandle(), WM_ACTIVATEAPP, FALSE, 77);
    // WM_ACTIVATE leads to the document call alone, so the two messages together give two calls
    // and not four.
    SendMessageW(frame.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(second->calls, (std::vector<Call>{{'a', false, 77, true}, {'d', true, 0, true}}));
    EXPECT_TRUE(first->calls.empty()) << "only the active document hears of the frame's activation";
    EXPECT_TRUE(frame.IsActive());
}
