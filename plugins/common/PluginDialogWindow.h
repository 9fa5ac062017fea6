#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32DialogWindow.h"

class KRWin32DialogItem;

// The frame of a plug-in's settings dialog: modal over the host's window handle (the library has
// no window object of the host's), which it disables while it is up and enables again when it
// closes. While it runs it is the library's main window, so that the framework's message routing
// reaches its controls.
class PluginDialogWindow : public KRWin32DialogWindow {
public:
    PluginDialogWindow(HINSTANCE instance, HWND owner) : KRWin32DialogWindow(instance), owner(owner) {}

    // Shows the template with the items (handed over) at the top-left corner of the owner's client
    // area and runs the dialog's own loop until it ends; its result code (1 OK, 2 cancel, 0 closed
    // otherwise or not shown). The object may be deleted once it returns.
    int RunModal(int dialogId, const wchar_t* caption, KRWin32DialogItem* const* items, int count);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool PreClose() override;

    HWND GetOwner() const { return owner; }

protected:
    HWND owner;
    bool ownerDisabled = false;
};

// The module that holds the calling code: a plug-in library's own instance inside the library, so
// that its dialogs come from its own resources.
HINSTANCE PluginModuleInstance();
