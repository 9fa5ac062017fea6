#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "foundation/ui/KRWin32DialogItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "tests/foundation/ui/DialogTestResources.h"
#include "tests/foundation/ui/WindowTestSupport.h"

// One OnItemNotify call as a window received it.
struct ItemNote {
    int id;
    int code;
    int64_t value;
    bool operator==(const ItemNote&) const = default;
};

inline void PrintTo(const ItemNote& note, std::ostream* os)
{
    *os << "{id " << note.id << ", code " << note.code << ", value " << note.value << "}";
}

// A dialog as the program writes them: it ends itself on OK and cancel with that result code,
// records the notifications it gets and answers them with a result the test sets.
class TestDialog : public KRWin32DialogWindow {
public:
    TestDialog() : KRWin32DialogWindow(GetModuleHandleW(nullptr)) {}
    ~TestDialog() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }

    bool OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t) override
    {
        notes.push_back(ItemNote{itemId, code, value1});
        return answer;
    }
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        const int id = LOWORD(wParam);
        if (!FindItem(id) && (id == IDOK || id == IDCANCEL)) {
            commands.push_back(id);
            SetResultCode(id);
            Destroy(false);
            return 0;
        }
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    }

    LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        parentEnabledAtDestroy = parent && IsWindowEnabled(parent->GetHandle());
        return KRWin32DialogWindow::OnDestroy(hwnd, wParam, lParam);
    }

    std::vector<ItemNote> notes;
    std::vector<int> commands;
    bool answer = true;
    bool parentEnabledAtDestroy = false; // as the window's WM_DESTROY arrived
};

// A plain window that records the notifications that reach it.
class NotifyWindow : public ProbeWindow {
public:
    bool OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t) override
    {
        notes.push_back(ItemNote{itemId, code, value1});
        return answer;
    }
    std::vector<ItemNote> notes;
    bool answer = true;
};

// A dialog create info for a test: a class of its own, shown without activation and without
// caption (see TestInfo), at (100, 100).
inline std::unique_ptr<KRWin32DialogWindowCreateInfo> DialogInfo(int dialogId, bool modal,
                                                                 std::initializer_list<KRWin32DialogItem*> items = {},
                                                                 KRWin32Window* parent = nullptr)
{
    std::vector<KRWin32DialogItem*> list(items);
    auto info =
        std::make_unique<KRWin32DialogWindowCreateInfo>(dialogId, modal, static_cast<int>(list.size()), list.data());
    info->className = UniqueClassName();
    info->style = WS_POPUP | WS_BORDER;
    info->showCommand = SW_SHOWNOACTIVATE;
    info->rect = RECT{100, 100, 420, 340};
    info->parent = parent;
    return info;
}

namespace dialog_test_detail {
inline std::function<void()> theScript;

inline void CALLBACK ScriptTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    std::function<void()> script = std::move(theScript);
    theScript = nullptr;
    if (script)
        script();
}

inline void CALLBACK GuardTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    PostQuitMessage(-99);
}
} // namespace dialog_test_detail

// Runs the main window's nested loop, as a modal caller does, with script run once from a timer
// inside it. A run that nothing ends returns -99 after five seconds instead of hanging the tests.
inline int RunNested(std::function<void()> script)
{
    dialog_test_detail::theScript = std::move(script);
    const UINT_PTR scriptTimer = SetTimer(nullptr, 0, 10, dialog_test_detail::ScriptTimer);
    const UINT_PTR guardTimer = SetTimer(nullptr, 0, 5000, dialog_test_detail::GuardTimer);
    const int result = theMainWindow->Run(true);
    KillTimer(nullptr, scriptTimer);
    KillTimer(nullptr, guardTimer);
    dialog_test_detail::theScript = nullptr;
    return result;
}

// The control's rectangle in its dialog's client coordinates.
inline RECT ControlRect(HWND control)
{
    RECT r = {};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

inline SIZE ClientSize(HWND hwnd)
{
    RECT r = {};
    GetClientRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

inline SIZE WindowSize(HWND hwnd)
{
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Every dialog test has a main window standing in for the application's, since dialogs join its
// lists and modal runs nest its loop.
class DialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(CreateTestWindow(main));
        theMainWindow = &main;
    }
    void TearDown() override
    {
        theMainWindow = nullptr;
        if (main.GetHandle())
            DestroyWindow(main.GetHandle());
        WindowTest::TearDown();
    }
    // Creates the dialog from info; false when a creation step failed.
    bool Create(KRWin32DialogWindow& dialog, std::unique_ptr<KRWin32DialogWindowCreateInfo> info)
    {
        return dialog.CreateAndShow(info.get());
    }

    NotifyWindow main;
};
