#pragma once

#include <windows.h>

#include "foundation/core/KRWideString.h"
#include "foundation/ui/KRWin32ControlWindow.h"

// The multiple-document frame: a control window hosting the system MDI client, with a frame menu
// bar while no document is active and a document menu bar while one is, a window class of its own
// for the documents, the standard MDI commands and the message loop with the MDI system keys.
// Document objects are deleted by the documents' window procedure once their window is destroyed.
class KRWin32MDIWindow : public KRWin32ControlWindow {
public:
    // The frame's commands.
    static constexpr int kCommandNewDocument = 32773;
    static constexpr int kCommandCloseAll = 32780;
    static constexpr int kCommandCascade = 32783;
    static constexpr int kCommandTile = 32784;
    static constexpr int kCommandArrangeIcons = 32785;
    static constexpr int kCommandNextDocument = 33253;
    static constexpr int kCommandPreviousDocument = 33254;

    explicit KRWin32MDIWindow(HINSTANCE instance);
    ~KRWin32MDIWindow() override;

    virtual void NextDocument();
    virtual void PreviousDocument();
    virtual void Cascade();
    virtual void Tile();
    virtual void ArrangeIcons();
    // Returns the previous setting.
    virtual bool EnableMDISysAccel(bool enable);
    // Puts the document menu (true) or the frame menu (false) on the menu bar.
    virtual void SetMenuBar(bool document);
    // A new record describing a plain document; the application overrides it.
    virtual KRWin32MDIDocumentCreateInfo* CreateDocumentInfo();

    // Creates one document (from CreateDocumentInfo when info is null); the record is deleted.
    // Null on failure, the document object then deleted too.
    KRWin32Window* CreateDocument(KRWin32MDIDocumentCreateInfo* info);
    void Reset();

    KRWin32Window* GetWindowFromPoint(const POINT* screenPoint) override;
    int Run(bool nested) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivateApp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT DefaultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PreClose() override;
    bool Regist(KRWin32WindowCreateInfo* info) override;
    void Unregist() override;
    KRWin32ControlCreateInfo* GetControlCreateInfo(KRWin32WindowCreateInfo* info) override;

    HMENU GetFrameMenu() const { return frameMenu; }
    HMENU GetFrameWindowMenu() const { return frameWindowMenu; }
    HMENU GetDocumentMenu() const { return documentMenu; }
    HMENU GetDocumentWindowMenu() const { return documentWindowMenu; }
    const KRWideString& GetDocumentClassName() const { return documentClassName; }
    int GetFirstDocumentId() const { return firstDocumentId; }
    // The active document window, or null.
    HWND GetActiveDocument() const;

protected:
    // Asks every document to close, in the MDI client's order, and stops at the first refusal.
    bool CloseDocuments();

    HMENU frameMenu = nullptr;
    HMENU frameWindowMenu = nullptr; // first popup of the frame menu
    HMENU documentMenu = nullptr;
    HMENU documentWindowMenu = nullptr; // the popup of the document menu that lists the documents
    bool documentClassRegistered = false;
    KRWideString documentClassName;
    int firstDocumentId = 2000;
    CLIENTCREATESTRUCT clientCreate = {};
    bool translateMDISysKeys = true;
};

// The window procedure of the document class.
LRESULT CALLBACK KRWin32MDIDocumentProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
