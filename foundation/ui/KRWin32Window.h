#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/core/KRWideString.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

// The canvas's record of one pen or mouse sample; the framework only hands it on.
struct TabletStatus;

// A message hook: returns 0 to swallow the message, anything else to let it go on.
using KRWin32WindowHookProc = LRESULT (*)(void* userData, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// An idle procedure of the peek-and-idle loop; the time is in milliseconds.
using KRWin32IdleProc = void (*)(void* userData, DWORD time);

// One registered message hook.
struct KRWin32WindowProcReg {
    KRWin32WindowHookProc callback = nullptr;
    void* userData = nullptr;

    bool operator==(const KRWin32WindowProcReg& other) const = default;
};

// One registered idle procedure.
struct KRWin32IdleProcReg {
    KRWin32IdleProc callback = nullptr;
    void* userData = nullptr;

    bool operator==(const KRWin32IdleProcReg& other) const = default;
};

// An object that watches a window's messages; registered with KRWin32CallObjectHook and itself as
// the user data.
class KRWin32MessageHook {
public:
    virtual ~KRWin32MessageHook() = default;
    // Returns 0 to swallow the message.
    virtual LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

// Hook trampoline for KRWin32MessageHook objects: -1 (let the message go on) when there is none.
LRESULT KRWin32CallObjectHook(void* userData, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The window procedure of every framework class.
LRESULT CALLBACK KRWin32WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Base of every window of the system. It registers its class, creates its window from a create
// info, finds itself again from the handle and turns each message into a call of a virtual handler.
// Handlers return 0 when they handled the message; any other value lets the default procedure run
// too. The lists it keeps (hooks, owned, docked and dialog windows, dialog handles, idle
// procedures) never own their entries.
class KRWin32Window {
public:
    static constexpr int kFirstChildId = 1000;
    // Dock sides of the docking layout.
    enum DockSide { kDockNone = 0, kDockTop = 1, kDockBottom = 2, kDockFill = 3 };

    explicit KRWin32Window(HINSTANCE instance);
    virtual ~KRWin32Window();
    KRWin32Window(const KRWin32Window&) = delete;
    KRWin32Window& operator=(const KRWin32Window&) = delete;

    virtual bool Attach(HWND hwnd, KRWin32Window* parent, int showCommand);
    virtual bool CreateAndShow(KRWin32WindowCreateInfo* info);
    virtual bool Close();
    virtual int Destroy(bool force);
    virtual bool Show(int showCommand);
    virtual bool Update();
    virtual void Refresh(const RECT* rect);
    virtual void Enable(bool enable, KRWin32Window* except = nullptr);
    virtual void EnableOwnedWindows(bool enable, KRWin32Window* except = nullptr);
    virtual void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight, int widthStep,
                               int heightStep);
    virtual bool CreateAccelerator(const ACCEL* entries, int count);
    virtual bool LoadAccelerator(const char* resourceName);
    virtual void DestroyAccelerator();
    virtual bool EnableAccelerator(bool enable);
    virtual HACCEL SetAccelerator(HACCEL table);
    virtual KRWin32Window* GetWindowFromPoint(const POINT* screenPoint);
    virtual bool IsOwnedPopup();
    virtual bool IsModal();
    virtual void RefreshSize();
    virtual int64_t OnImeRequest(int code, int64_t value1, int64_t value2, int64_t value3, int64_t value4);
    // event: 0 down, 1 move, 2 up.
    virtual bool OnTablet(int event, const TabletStatus& sample);
    virtual bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                              int64_t reserved);
    virtual void OnReserved();
    virtual void OnActivateDocumentApp(bool active, int64_t other, bool fromFrame);
    virtual void OnActivateDocument(bool active, int64_t other, bool fromFrame);
    virtual void OnIdle(DWORD time);
    virtual int Run(bool nested);

    virtual LRESULT OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnClose(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKeyUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // A press in the window about to be delivered (WM_MOUSEACTIVATE); the default procedure answers
    // whether it activates.
    virtual LRESULT OnMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // The pointer left the client area after TrackMouseEvent asked to hear of it (WM_MOUSELEAVE).
    virtual LRESULT OnMouseLeave(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSysCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnNotify(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDropFiles(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnPaint(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnActivateApp(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // May change the two values before they go on to the default procedure.
    virtual LRESULT OnNcActivate(HWND hwnd, WPARAM* wParam, LPARAM* lParam);
    virtual LRESULT OnSetFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnKillFocus(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnEnterMenuLoop(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnExitMenuLoop(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMoving(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSizing(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnEnterSizeMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnExitSizeMove(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnDrawItem(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnCopyData(HWND hwnd, WPARAM wParam, LPARAM lParam);
    // Messages WM_USER to 0x7FFF and WM_APP to 0xBFFF.
    virtual LRESULT OnUserMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnAppMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    virtual LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool PreCreate(KRWin32WindowCreateInfo* info);
    virtual bool PostCreate(KRWin32WindowCreateInfo* info);
    virtual void PostShow();
    virtual bool PreClose();
    virtual void PreDestroy();
    virtual bool Regist(KRWin32WindowCreateInfo* info);
    virtual void Unregist();
    virtual bool Create(HWND hwnd, KRWin32Window* parent);
    virtual bool Create(KRWin32WindowCreateInfo* info);
    // kind and packedSize are the wParam and lParam of the parent's WM_SIZE.
    virtual void FitToParent(WPARAM kind, LPARAM packedSize);

    // What the message loop asks of a listed dialog window: whether Enter or Escape typed into it
    // goes through the dialog routing (the modal flag), and the handle IsDialogMessageW works on.
    // The dialog window classes answer with their own dialog.
    virtual bool UseDialogKeys(int virtualKey);
    virtual HWND GetDialogHandle();

    void Reset();
    bool UpdatePlacement();
    void RemoveWindowProc(KRWin32WindowHookProc callback, void* userData);
    // Removes the first equal entry from the main window's raw dialog handles.
    static void RemoveDialogHandle(HWND dialog);
    // One step of the docking layout: takes a docked sibling's band out of the free client rectangle.
    void ExcludeDockedWindow(HWND sibling, HWND reference, int side);
    // The object a framework window carries in GWLP_USERDATA, or null.
    static KRWin32Window* FromHandle(HWND hwnd);

    HINSTANCE GetInstance() const { return instance; }
    HWND GetHandle() const { return handle; }
    KRWin32Window* GetParent() const { return parent; }
    const KRString& GetRegistryKey() const { return registryKey; }
    const KRWideString& GetWindowClassName() const { return className; }
    const KRString& GetApplicationName() const { return applicationName; }
    const KRString& GetProgramDirectory() const { return programDirectory; }
    int GetChildId() const { return childId; }
    int GetNextChildId() const { return nextChildId; }
    int GetDockSide() const { return dockSide; }
    int GetEnableCount() const { return enableCount; }
    HACCEL GetAccelerator() const { return activeAccelerator; }
    bool IsAcceleratorEnabled() const { return acceleratorsEnabled; }
    bool IsActive() const { return active; }
    bool IsInSizeMove() const { return inSizeMove; }
    bool IsSized() const { return sized; }
    bool IsMinimized() const { return minimized; }
    bool IsMaximized() const { return maximized; }
    const RECT& GetWindowRectangle() const { return windowRect; }
    const RECT& GetPlacementRect() const { return placementRect; }
    RECT& GetFreeClientRect() { return freeClientRect; }
    int GetClientWidth() const { return clientWidth; }
    int GetClientHeight() const { return clientHeight; }
    int GetFrameWidth() const { return frameWidth; }
    int GetFrameHeight() const { return frameHeight; }
    WNDPROC GetDefaultProc() const { return defaultProc; }
    void SetDefaultProc(WNDPROC proc) { defaultProc = proc; }

    KRArray<KRWin32WindowProcReg>& GetWindowProcs() { return windowProcs; }
    KRArray<KRWin32Window*>& GetOwnedWindows() { return ownedWindows; }
    KRArray<KRWin32Window*>& GetDockedWindows() { return dockedWindows; }
    KRArray<KRWin32Window*>& GetDialogWindows() { return dialogWindows; }
    KRArray<HWND>& GetDialogHandles() { return dialogHandles; }
    KRArray<KRWin32IdleProcReg>& GetIdleProcs() { return idleProcs; }

protected:
    friend LRESULT CALLBACK KRWin32WindowProcedure(HWND, UINT, WPARAM, LPARAM);

    // The loop of Run. With an MDI client the MDI system keys are offered first while *mdiKeys is
    // set (it may change during the run) and the idle time comes from the tick count.
    int RunLoop(HWND mdiClient = nullptr, const bool* mdiKeys = nullptr);
    // One message through the dialog routing, the accelerators and dispatch.
    void RouteMessage(MSG& msg, HWND mdiClient, const bool* mdiKeys);
    // Takes the window handle, given its outer rectangle and its client rectangle in the same coordinates.
    void AdoptHandle(HWND hwnd, const RECT& outer, const RECT& inner);
    // ExcludeDockedWindow for every descendant of parentHandle, narrowing the free client rectangle.
    void ExcludeDockedChildren(HWND parentHandle, HWND reference, int side);

    HINSTANCE instance = nullptr;
    HWND handle = nullptr;
    bool classHasMenu = false;
    HACCEL activeAccelerator = nullptr;
    HACCEL ownedAccelerator = nullptr;
    bool acceleratorsEnabled = true;
    KRString registryKey; // a subclass may set it before PreCreate
    bool classRegistered = false;
    KRWideString className;
    int childId = 0;
    int nextChildId = kFirstChildId;
    int dockSide = kDockNone;
    bool idleLoop = false;
    // Set while the documents have agreed to a session end on WM_QUERYENDSESSION: the close on
    // WM_ENDSESSION then does not ask them again.
    bool sessionEndAgreed = false;
    bool active = false;
    bool inSizeMove = false;
    bool moving = false;
    bool sized = false;
    RECT freeClientRect = {};
    bool minimized = false;
    bool maximized = false;
    RECT windowRect = {};
    RECT placementRect = {}; // client area in screen coordinates
    int clientWidth = 0;
    int clientHeight = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    // Window rectangle minus requested client rectangle at creation: left and top are negative.
    int insetLeft = 0;
    int insetTop = 0;
    int insetRight = 0;
    int insetBottom = 0;
    // Client limits: -1 = none for the four extents, 0 = none for the steps.
    int minWidth = -1;
    int minHeight = -1;
    int maxWidth = -1;
    int maxHeight = -1;
    int widthStep = 0;
    int heightStep = 0;
    int enableCount = 1; // enabled while above 0
    KRString programDirectory;
    KRString applicationName;
    KRWin32Window* parent = nullptr;
    WNDPROC defaultProc = DefWindowProcW;
    KRArray<KRWin32WindowProcReg> windowProcs;
    KRArray<KRWin32Window*> ownedWindows;
    KRArray<KRWin32Window*> dockedWindows;
    KRArray<KRWin32Window*> dialogWindows;
    KRArray<HWND> dialogHandles;
    KRArray<KRWin32IdleProcReg> idleProcs;
};

// The application's frame window object. The shell stores it before creating the frame's window
// and never changes it; null until then, and the framework skips what needs it. The frame derives
// from the MDI frame class, but everything the framework does through this pointer is a virtual
// operation of KRWin32Window, so the base type is all it needs.
extern KRWin32Window* theMainWindow;
