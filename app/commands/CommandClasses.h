#pragma once

#include <cstdint>

#include "app/commands/CommandProcess.h"

// What every concrete command class shares: cloning as its own class and its fixed category. Derived
// is the concrete class, Base the class it extends.
template <class Derived, class Base, int Category>
class CommandClass : public Base {
public:
    explicit CommandClass(int32_t id) : Base(id) {}

    CommandProcess* Clone() override { return new Derived(static_cast<const Derived&>(*this)); }
    int GetCategory() override { return Category; }
};

// The file menu (app/shell/FileProcess.cpp): new, open, save, save as, open from and save to the
// clipboard, close, the environment settings and exit (which the frame carries out).
class FileProcess : public CommandClass<FileProcess, CommandProcess, kCategoryFile> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The keyboard settings (32974): runs the key assignment dialog; -1 whether or not a document is open.
class KeyAssignFileProcess : public CommandClass<KeyAssignFileProcess, FileProcess, kCategoryFile> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The edit menu (app/commands/EditProcess.cpp): undo, redo, redraw, cut, copy, paste, erase and the
// document's grid, each run on the active document; -1 without one.
class EditProcess : public CommandClass<EditProcess, CommandProcess, kCategoryEdit> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// Fill (32882); a batch fills every file with the method chosen once.
class FillEditProcess : public CommandClass<FillEditProcess, EditProcess, kCategoryEdit> {
public:
    using CommandClass::CommandClass;
    int Execute(DocumentWindow* document) override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;

    int32_t fillMethod = 0; // 0 .. 3
};

// Canvas colour (33090); a batch gives every file the colour chosen once.
class SetCanvasColorEditProcess : public CommandClass<SetCanvasColorEditProcess, EditProcess, kCategoryEdit> {
public:
    using CommandClass::CommandClass;
    int Execute(DocumentWindow* document) override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;

    uint32_t canvasColor = 0xFFFFFFFF; // ARGB
    uint8_t transparent = 1;
};

// The layer menu (app/commands/LayerCommandProcess.cpp): each command acts on the current layer, or on
// its current sub-layer when the current layer is a live path layer that has one; the two file
// commands read files into layers and write the current layer to a file.
class LayerCommandProcess : public CommandClass<LayerCommandProcess, CommandProcess, kCategoryLayer> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The selection menu (app/commands/SelectProcess.cpp): select all, deselect, invert, blur, shrink and
// expand (the last three ask for their amount), select by layer opacity, selection to layer, tiling,
// and the two resets of a running transform. -1 for every id without a document.
class SelectProcess : public CommandClass<SelectProcess, CommandProcess, kCategorySelect> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    // Resetting a running transform's pivot or region must not commit the transform first.
    bool IsCommitRequired() override;
    int Execute(DocumentWindow* document) override;
};

// The path menu and the path-layer context menus (77 ids, app/commands/PathCommandProcess.cpp): each id
// runs the operation on the edited path with a path drawing tool, on the selected paths with the path
// selection tool; the path subsystem does the work.
class PathCommandProcess : public CommandClass<PathCommandProcess, CommandProcess, kCategoryPath> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The view menu (app/commands/ViewProcess.cpp): each tool window shown or hidden, all of them hidden
// and brought back, zoom, grid and path display. Always -1.
class ViewProcess : public CommandClass<ViewProcess, CommandProcess, kCategoryView> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The window menu: close all, cascade, tile, arrange icons and the switches to the next and the
// previous document belong to the frame (-4), with or without a document.
class WindowProcess : public CommandClass<WindowProcess, CommandProcess, kCategoryWindow> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The help menu: the local help (33007) and the web site (33008), -1 after either, and the version
// box (104), which the frame shows (-4). None needs a document.
class HelpProcess : public CommandClass<HelpProcess, CommandProcess, kCategoryHelp> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// The keyboard's tool commands (app/commands/ToolProcess.cpp): the twenty drawing tools (500 + tool),
// the colour and brush-slot swaps, the current layer and sub-layer moves, the sub-layer rows and the
// current-path display. Always -1.
class ToolProcess : public CommandClass<ToolProcess, CommandProcess, kCategoryTool> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};
