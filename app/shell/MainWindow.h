#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32Window.h"

class BrushWindow;
class ColorWindow;
class DocumentWindow;
class ExLayerProcess;
class LayerDialog;
class FileImageLoader;
class FileImageSaver;
class MainHeap;
class ModeToolBar;
class PreviewWindow;
class VMPoint;

// Tool-bar command ids whose buttons the documents enable.
enum ToolBarCommand : int {
    kCommandSave = 32808,
    kCommandUndo = 32830,
    kCommandRedo = 32831,
    kCommandCut = 32832,
    kCommandCopy = 32833,
    kCommandPaste = 32834,
    kCommandRedraw = 33019,
};

// The message that enables a tool-bar button: the command id in wParam, the state in lParam.
constexpr UINT kToolBarEnableMessage = WM_USER + 1;

// The application object: the window framework's theMainWindow, reached as a MainWindow through
// GetMainWindow by every subsystem, which reads its fields directly.
// Stand-in: only the members and services the document and its canvas use so far, with the smallest
// honest bodies, on the plain window base. The shell issue makes it the MDI frame window with its
// settings, command table, tool windows, status bar and the memory routine.
class MainWindow : public KRWin32Window {
public:
    MainWindow();
    ~MainWindow() override = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The extension-layer process whose layers carry the type tag, or null.
    ExLayerProcess* FindExLayerProcess(uint32_t typeTag);
    // True when the pixel heap is within its byte limit afterwards.
    virtual bool ReduceMemory(bool force);
    // The configured work folder, else the system's temporary path (which ends with a backslash).
    virtual KRString GetTempDirectory();
    // The MDI client's active child, or null.
    virtual DocumentWindow* GetActiveDocument();
    // Whether the window is one of the main window's tool windows.
    virtual bool IsToolWindow(HWND window);
    // Asks whether to save a modified document and saves it; true when the document may close.
    virtual bool ConfirmSave(DocumentWindow* document);
    // Remembers whether a closing document window was maximised, for the next one.
    virtual void RecordDocumentMaximized(bool maximized);
    // Status-bar fields: an image size (dashes for a width of 0 or less), the zoom in percent, and
    // the pointer position with its pixel colour (null: dashes).
    virtual void SetStatusSize(int width, int height);
    virtual void SetStatusZoom(int percent);
    virtual void SetStatusCursor(const VMPoint* point, const uint32_t* colour);
    // Sets the tool bar's grid and path check buttons from the active document.
    virtual void UpdateToolBarChecks();
    // Enables or disables a tool-bar button by sending the tool bar kToolBarEnableMessage.
    void EnableToolButton(int command, bool enabled);
    // Shows entry `code` of the application's message table; 0 and negative codes show nothing.
    // Stand-in: the shell issue brings the whole table; until then the messages the document's
    // history shows have their own text and the others a generic one.
    virtual void ShowError(int code);
    // One step of the shared random generator: seed := (NOT seed) x multiplier; the value is seed >> 16.
    uint32_t NextRandom();
    // Registers a format as a pair (hdi first, ov2 second, then the plug-ins): the saver is appended
    // and told its index, then the loader is told the same index and appended. False, with neither
    // list changed, when a list cannot grow.
    // Stand-in: the shell's start-up makes the pairs and owns the two lists; here the caller does.
    bool AddFormat(FileImageLoader* loader, FileImageSaver* saver);

    // The pixel heap; not owned by the stand-in (the shell makes and deletes it).
    MainHeap* heap = nullptr;
    // The extension-layer processes; the command table owns them.
    KRArray<ExLayerProcess*> exLayerProcesses;
    // Settings the documents read.
    int32_t undoLevels = 30;      // 5 to 100: the limit of every document history
    int32_t memoryLimit = 64;     // megabytes of pixel memory before layers move out to swap files
    KRString tempDirectorySetting; // the configured work folder; empty: the system's temporary path
    uint8_t gridShown = 0;
    int32_t gridWidth = 16;
    int32_t gridHeight = 16;
    uint32_t gridColor = 0x3FFF0000; // ARGB; the top byte is the line's opacity
    // Raised around every undo, redo and redraw; while above 0 the memory routine drops no undo entries.
    int32_t historyBusy = 0;
    uint32_t randomSeed = 0;
    uint8_t documentMaximized = 0;
    // Windows and panels; none owned here.
    HWND toolBar = nullptr;
    KRArray<HWND> toolWindows;
    LayerDialog* layerDialog = nullptr;
    PreviewWindow* previewWindow = nullptr;
    ModeToolBar* modeToolBar = nullptr;
    BrushWindow* brushWindow = nullptr;
    ColorWindow* colorWindow = nullptr;
    // The file formats in registration order; a loader and its saver share an index.
    KRArray<FileImageLoader*> loaders;
    KRArray<FileImageSaver*> savers;
};

// The application object (theMainWindow), or null before it is made or when the main window is not one.
MainWindow* GetMainWindow();
