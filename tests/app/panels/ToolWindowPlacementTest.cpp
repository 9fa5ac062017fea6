#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PaletteDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/panels/TextureListDialog.h"
#include "foundation/ui/KRWin32DialogSheet.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "foundation/ui/KRWin32ToolBar.h"

namespace {

// The tool windows, each opened as the frame opens it. The user sizes the resizable ones; the others
// take the size of their content.
struct ToolWindowKind {
    const char* name;
    int index; // in the main window's tool-window rectangles
    bool resizable;
    std::function<KRWin32Window*(MainWindow*)> open;
};

const std::vector<ToolWindowKind>& ToolWindowKinds()
{
    static const std::vector<ToolWindowKind> kinds = {
        {"tool modes", ModeToolBar::kToolWindowIndex, false, [](MainWindow* m) { return ModeToolBar::Open(m); }},
        {"brush settings", BrushParamDialog::kToolWindowIndex, false,
         [](MainWindow* m) { return BrushParamDialog::Open(m); }},
        {"colour", ColorDialog::kToolWindowIndex, false, [](MainWindow* m) { return ColorDialog::Open(m); }},
        {"palette", PaletteDialog::kToolWindowIndex, true, [](MainWindow* m) { return PaletteDialog::Open(m); }},
        {"brush list", BrushListDialog::kToolWindowIndex, true, [](MainWindow* m) { return BrushListDialog::Open(m); }},
        {"texture list", TextureListDialog::kToolWindowIndex, true,
         [](MainWindow* m) { return TextureListDialog::Open(m); }},
        {"layers", LayerDialogWindow::kToolWindowIndex, true, [](MainWindow* m) { return LayerDialogWindow::Open(m); }},
        {"preview", PreviewWindow::kToolWindowIndex, true, [](MainWindow* m) { return PreviewWindow::Open(m); }},
    };
    return kinds;
}

std::wstring ClassOf(HWND window)
{
    wchar_t kind[64] = {};
    GetClassNameW(window, kind, 64);
    return kind;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::string Utf8(const std::wstring& text)
{
    char bytes[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes, sizeof(bytes), nullptr, nullptr);
    return bytes;
}

std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

RECT ScreenRectOf(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

bool Meet(const RECT& a, const RECT& b)
{
    RECT common = {};
    return IntersectRect(&common, &a, &b) != FALSE;
}

// The extent of texts in a control's own font, and the font's average character width.
class TextMeasure {
public:
    explicit TextMeasure(HWND control) : control(control), dc(GetDC(control))
    {
        old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        GetTextMetricsW(dc, &metrics);
    }
    ~TextMeasure()
    {
        SelectObject(dc, old);
        ReleaseDC(control, dc);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    SIZE Extent(const std::wstring& text) const
    {
        RECT rect = {};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        return SIZE{rect.right - rect.left, rect.bottom - rect.top};
    }
    int AverageWidth() const { return metrics.tmAveCharWidth; }

private:
    HWND control;
    HDC dc;
    HGDIOBJ old = nullptr;
    TEXTMETRICW metrics = {};
};

// Every text a control shows fits it, measured in its own font: a label's text; a check box's or
// radio button's beside the square and a gap after it; a push button's inside its edge; an edit box's
// inside its formatting rectangle; every entry of a combo box beside the drop-down button.
void ExpectTextsShow(HWND control)
{
    const std::wstring kind = ClassOf(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT client = {};
    GetClientRect(control, &client);
    TextMeasure measure(control);
    std::vector<std::wstring> texts;
    LONG room = client.right;
    bool checkHeight = true;
    if (kind == L"Button") {
        if (style & (BS_BITMAP | BS_ICON))
            return;
        const LONG type = style & BS_TYPEMASK;
        const bool boxed = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                           type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
        room -=
            boxed ? GetSystemMetrics(SM_CXMENUCHECK) + measure.AverageWidth() : 2 * (GetSystemMetrics(SM_CXEDGE) + 1);
        texts.push_back(TextOf(control));
    } else if (kind == L"Static") {
        if ((style & SS_TYPEMASK) != SS_LEFT)
            return;
        texts.push_back(TextOf(control));
    } else if (kind == L"Edit") {
        RECT format = {};
        SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
        room = format.right - format.left;
        checkHeight = false;
        texts.push_back(TextOf(control));
    } else if (kind == L"ComboBox") {
        COMBOBOXINFO info = {};
        info.cbSize = sizeof(info);
        GetComboBoxInfo(control, &info);
        room = info.rcItem.right - info.rcItem.left - 2;
        checkHeight = false;
        const int count = static_cast<int>(SendMessageW(control, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; i++) {
            wchar_t entry[256] = {};
            if (SendMessageW(control, CB_GETLBTEXTLEN, i, 0) < 256)
                SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry));
            texts.push_back(entry);
        }
    } else {
        return;
    }
    for (const std::wstring& text : texts) {
        if (text.empty())
            continue;
        const SIZE size = measure.Extent(text);
        EXPECT_LE(size.cx, room) << "the text \"" << Utf8(text) << "\" is cut";
        if (checkHeight) {
            EXPECT_LE(size.cy, client.bottom) << "the text \"" << Utf8(text) << "\" is cut";
        }
    }
}

// Every control of the page lies inside the frame's client area, none lies over another or under a
// bar the frame docks (the tool or tab bar), its text shows, and every button (check boxes too) is
// what the pointer meets at its middle. Hidden controls count as well, but for the pointer: they show
// when the page switches to another kind of brush or edit mode.
void ExpectControlsReachable(HWND frame, HWND page)
{
    RECT client = {};
    GetClientRect(frame, &client);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<RECT> bars;
    for (HWND child : ChildrenOf(frame)) {
        if (ClassOf(child) != L"#32770" && (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
            bars.push_back(ScreenRectOf(child));
    }
    const std::vector<HWND> controls = ChildrenOf(page);
    EXPECT_FALSE(controls.empty());
    for (size_t i = 0; i < controls.size(); i++) {
        const HWND control = controls[i];
        SCOPED_TRACE(GetDlgCtrlID(control));
        const RECT rect = ScreenRectOf(control);
        EXPECT_GE(rect.left, client.left);
        EXPECT_GE(rect.top, client.top);
        EXPECT_LE(rect.right, client.right);
        EXPECT_LE(rect.bottom, client.bottom);
        for (const RECT& bar : bars)
            EXPECT_FALSE(Meet(rect, bar)) << "under a bar";
        for (size_t j = i + 1; j < controls.size(); j++)
            EXPECT_FALSE(Meet(rect, ScreenRectOf(controls[j]))) << "over control " << GetDlgCtrlID(controls[j]);
        ExpectTextsShow(control);
        if (ClassOf(control) != L"Button" || !(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE))
            continue;
        POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ScreenToClient(page, &middle);
        EXPECT_EQ(ChildWindowFromPointEx(page, middle, CWP_SKIPINVISIBLE), control);
    }
}

// The tool buttons lie inside the bar, and the pointer at a button's middle meets that button.
void ExpectToolButtonsReachable(ModeToolBar& bar)
{
    HWND buttons = bar.GetToolButtons()->GetHandle();
    RECT inside = {};
    GetClientRect(buttons, &inside);
    const int count = static_cast<int>(SendMessageW(buttons, TB_BUTTONCOUNT, 0, 0));
    EXPECT_EQ(count, ModeToolBar::kToolCount);
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(i);
        RECT rect = {};
        SendMessageW(buttons, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&rect));
        EXPECT_GE(rect.left, inside.left);
        EXPECT_GE(rect.top, inside.top);
        EXPECT_LE(rect.right, inside.right);
        EXPECT_LE(rect.bottom, inside.bottom);
        POINT middle = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        EXPECT_EQ(SendMessageW(buttons, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&middle)), i);
    }
}

// Every page of the window: each sheet of the tool-mode bar, the one dialog of the others.
void ExpectPagesReachable(KRWin32Window& window)
{
    if (auto* bar = dynamic_cast<ModeToolBar*>(&window)) {
        ExpectToolButtonsReachable(*bar);
        for (int i = 0; i < bar->GetSheets().GetCount(); i++) {
            const int id = bar->GetSheets()[i]->GetDialogId();
            SCOPED_TRACE(id);
            ASSERT_TRUE(bar->ShowSheet(id, false));
            ExpectControlsReachable(bar->GetHandle(), bar->GetDialogHandle());
        }
    } else if (auto* dialog = dynamic_cast<KRWin32DialogWindow*>(&window)) {
        ExpectControlsReachable(dialog->GetHandle(), dialog->GetDialogHandle());
    }
}

// The default places of the tool windows for a frame filling that screen's work area.
void PlaceForScreen(MainWindow& main, const RECT& screen)
{
    const KRWin32MDIWindowCreateInfo frame;
    MainWindow::GetDefaultToolWindowRects(MainWindow::GetFrameRectFillingWorkArea(screen, frame.style, frame.exStyle),
                                          main.toolWindowRects);
}

class ToolWindowPlacementTest : public PanelTest {};

} // namespace

// At the default places of both layouts every tool window lies in its place: a resizable window as
// large as the place, the others no larger. Every control shows, its text whole, and every button
// takes clicks, again once the user made a resizable window larger. The templates were larger than
// the places, and the growing lists covered the buttons below them.
TEST_F(ToolWindowPlacementTest, ButtonsShowAndTakeClicksAtTheDefaultSizeAndWhenEnlarged)
{
    const struct {
        const char* name;
        RECT frame;
    } layouts[] = {{"short frame", {0, 0, 1024, 760}}, {"tall frame", {0, 0, 1280, 1000}}};
    for (const auto& layout : layouts) {
        MainWindow::GetDefaultToolWindowRects(layout.frame, main.toolWindowRects);
        for (const ToolWindowKind& kind : ToolWindowKinds()) {
            SCOPED_TRACE(std::string(layout.name) + ", " + kind.name);
            PanelPtr<KRWin32Window> window(kind.open(&main));
            ASSERT_TRUE(window);
            const RECT placed = ScreenRectOf(window->GetHandle());
            const RECT& wanted = main.toolWindowRects[kind.index];
            EXPECT_EQ(placed.left, wanted.left);
            EXPECT_EQ(placed.top, wanted.top);
            if (kind.resizable) {
                EXPECT_EQ(placed.right, wanted.right) << "the default width";
                EXPECT_EQ(placed.bottom, wanted.bottom) << "the default height";
            } else {
                EXPECT_LE(placed.right, wanted.right) << "the width of the content";
                EXPECT_LE(placed.bottom, wanted.bottom) << "the height of the content";
            }
            ExpectPagesReachable(*window);
            if (!kind.resizable)
                continue;
            SetWindowPos(window->GetHandle(), nullptr, 0, 0, placed.right - placed.left + 120,
                         placed.bottom - placed.top + 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            ExpectPagesReachable(*window);
        }
    }
}

// On a 1600 x 1000 screen (the taller layout) and a 1280 x 800 one (the shorter) the eight default
// places do not overlap and lie on the screen, and so do the windows opened at them, as large as
// their content makes them.
TEST_F(ToolWindowPlacementTest, DefaultWindowsDoNotOverlapAndStayOnTheScreen)
{
    const RECT screens[] = {{0, 0, 1600, 1000}, {0, 0, 1280, 800}};
    for (const RECT& screen : screens) {
        SCOPED_TRACE(screen.right);
        PlaceForScreen(main, screen);
        std::vector<PanelPtr<KRWin32Window>> windows;
        std::vector<RECT> places;
        std::vector<RECT> rects;
        for (const ToolWindowKind& kind : ToolWindowKinds()) {
            SCOPED_TRACE(kind.name);
            places.push_back(main.toolWindowRects[kind.index]);
            windows.emplace_back(kind.open(&main));
            ASSERT_TRUE(windows.back());
            rects.push_back(ScreenRectOf(windows.back()->GetHandle()));
        }
        for (const std::vector<RECT>* list : {&places, &rects}) {
            SCOPED_TRACE(list == &places ? "the places" : "the windows");
            for (size_t i = 0; i < list->size(); i++) {
                SCOPED_TRACE(ToolWindowKinds()[i].name);
                const RECT& rect = (*list)[i];
                EXPECT_GE(rect.left, screen.left);
                EXPECT_GE(rect.top, screen.top);
                EXPECT_LE(rect.right, screen.right);
                EXPECT_LE(rect.bottom, screen.bottom);
                for (size_t other = 0; other < i; other++)
                    EXPECT_FALSE(Meet(rect, (*list)[other])) << "over " << ToolWindowKinds()[other].name;
            }
        }
    }
}
