#pragma once

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32Window.h"

// The window most of the system's windows derive from: it keeps its placement in the registry,
// shows the about box from the program's version resource and answers the two standard commands.
class KRWin32StandardWindow : public KRWin32Window {
public:
    // The standard commands: show the about box, close the window.
    static constexpr int kCommandAbout = 104;
    static constexpr int kCommandClose = 105;
    // The program's about dialog and its three text items.
    static constexpr int kAboutDialogId = 103;
    static constexpr int kAboutDescriptionItem = 1324;
    static constexpr int kAboutVersionItem = 1325;
    static constexpr int kAboutNoticeItem = 1326;

    explicit KRWin32StandardWindow(HINSTANCE instance);
    ~KRWin32StandardWindow() override;

    // Runs the modal about dialog; an item id of 0 or less means the default one. Returns what
    // DialogBoxParamW returns (-1 when the dialog cannot be created).
    virtual int ShowAbout(int dialogId, int descriptionItem = 0, int versionItem = 0, int noticeItem = 0);
    // Fills the about dialog from the version resource.
    virtual void InitAbout(HWND dialog);

    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;

    void SetSavePlacement(bool save) { savePlacement = save; }
    bool GetSavePlacement() const { return savePlacement; }
    const KRString& GetPlacementValueName() const { return placementValueName; }

protected:
    // Joins the parent's owned windows when the info describes a popup of a parent object.
    void JoinOwner(KRWin32WindowCreateInfo* info);

    bool savePlacement = false; // PreCreate reads and PreDestroy writes the placement
    KRString placementValueName;
};
