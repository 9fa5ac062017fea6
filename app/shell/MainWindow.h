#pragma once

#include <cstdint>

#include <windows.h>

#include "app/document/BrushObject.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32MDIWindow.h"

class BrushParamDialog;
class BrushWindow;
class ColorDialog;
class ColorWindow;
class CommandProcess;
class DocumentWindow;
class ExLayerProcess;
class FilterProcess;
class ImageProcess;
class KRFile;
class LayerProcess;
class KRWin32MDIDocumentCreateInfo;
struct KRPixel64;
class KRWin32FontObject;
class KeptClipboardBlock;
class KRWin32StatusBar;
class KRWin32Tablet;
class KRWin32ThreadContext;
class KRWin32ToolBar;
class LayerDialog;
class LayerDialogWindow;
class FileImageLoader;
class FileImageSaver;
class MainHeap;
class ModeToolBar;
class BrushListDialog;
class PaletteDialog;
class PluginData;
class TextureListDialog;
struct PluginHostBuffer;
class PreviewWindow;
class ProcessThread;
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

// The frame's window class, also the name of the one-instance mutex.
constexpr const wchar_t* kMainWindowClass = L"orvik2 class";
// dwData of the WM_COPYDATA that hands a path from a second start to the running one: the bytes
// 'O', 'V', '2', 'o' read little-endian.
constexpr ULONG_PTR kHandOverTag = 0x6F32564F;
// The tool windows whose placement "Window.dat" keeps, in its order.
constexpr int kToolWindowCount = 8;
// Bytes of pixel heap per megabyte of the memory setting: the hard limit sits half as high again
// as the soft budget, so that the memory routine has room to work before requests are refused.
constexpr int64_t kHeapBytesPerSettingMB = 0x180000;

// One broadcast to the open documents. scope: 0 every document, 1 every unmodified document but the
// excluded one, 2 every document but the excluded one; code and argument as
// DocumentWindow::OnMainWindowNotify takes them.
struct DocumentNotice {
    int32_t scope = 0;
    int32_t code = 0;
    int32_t argument = 0;
    DocumentWindow* excluded = nullptr;
};

// The memory setting's bounds from the physical memory in MB (0 or less: unknown).
struct MemoryBudget {
    int32_t maxMB;
    int32_t limitMB;
};
MemoryBudget ComputeMemoryBudget(int64_t physicalMB);

// The application object and MDI frame, reached as a MainWindow through GetMainWindow by every
// subsystem, which reads its fields directly. Its settings, heap and services work without a frame
// window, so that documents without windows can use them.
class MainWindow : public KRWin32MDIWindow {
public:
    explicit MainWindow(HINSTANCE instance = GetModuleHandleW(nullptr));
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    LRESULT OnCopyData(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // The frame's own area shows the arrow (cursor 0): a document's tool cursor must not stay behind.
    LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PostShow() override;
    bool PreClose() override;
    void PreDestroy() override;

    // The hand-over of a path from a second start: -1 for another tag (not handled), else 0.
    int HandleCopyData(const COPYDATASTRUCT* data);
    // Opens a path as a new document; failures are reported to the user.
    void OpenFile(const char* path);
    // 0 opened, -1 nothing done, otherwise an application error code.
    virtual int OpenDocument(const char* path, int loader);

    // Shows application error message 1 .. 17 (3 and 4 name errorPath) and clears errorPath.
    void ShowError(int code);
    // The work-memory message of an operation that could not get its working memory: message 2, which
    // silences every later message.
    void ShowWorkMemoryMessage();

    // Settings files; true when the whole file was read, or the target was replaced.
    bool ReadConfig();
    bool WriteConfig();
    bool ReadWindowData();
    bool WriteWindowData();
    // The body of "Window.dat"; false at the first write that fails.
    bool WriteWindowDataTo(KRFile& out);

    // Brings the heap's bytes in use toward the memory setting; true when within the heap's limit.
    virtual bool ReduceMemory(bool force);
    // Sends a notice to the documents its scope names.
    virtual void NotifyDocuments(const DocumentNotice& notice);
    // The open documents; the MDI client's children that are documents.
    virtual void CollectDocuments(KRArray<DocumentWindow*>& documents);
    // Whether this thread may run the memory routine: only the one that made the main window.
    bool IsUserInterfaceThread() const { return GetCurrentThreadId() == userInterfaceThread; }

    // The extension-layer process whose layers carry the type tag, or null.
    ExLayerProcess* FindExLayerProcess(uint32_t typeTag);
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
    virtual void SetStatusCursor(const VMPoint* point, const KRPixel64* pixel);
    // The status bar's free text (its fifth part), such as an extension layer's note on the pointer.
    virtual void SetStatusFreeText(const KRString& text);
    // Sets the tool bar's grid and path check buttons from the active document.
    virtual void UpdateToolBarChecks();
    // Enables or disables a tool-bar button by sending the tool bar kToolBarEnableMessage.
    void EnableToolButton(int command, bool enabled);
    // One step of the shared random generator; the value is the new state >> 16.
    uint32_t NextRandom();
    // A seed for a stroke or a path: the generator moved on by ((state >> 16) & 15) + 1 steps, so
    // that seeds drawn in quick succession differ widely; the new state.
    uint32_t DrawSeed();
    // Registers a format as a pair (hdi first, ov2 second, then the plug-ins): the saver, when given,
    // is appended and told its index, then the loader, when given, is told the same index (-1 without
    // a saver) and appended. The lists own what they hold once the frame has started.
    void AddFormat(FileImageLoader* loader, FileImageSaver* saver);
    // The format at index (null past the end), or for a negative index the first whose extension list
    // holds the path's extension (letters folded); null when none does.
    FileImageLoader* FindLoader(const char* path, int index);
    FileImageSaver* FindSaver(const char* path, int index);

    // File dialogs over the format lists. Index convention: -1 is the all-images entry (open) or no
    // format chosen; from 0 a list position. Path buffers hold MAX_PATH bytes.
    // The open filter (display text, pattern pairs, each NUL-ended, then a NUL); count is the number
    // of per-loader pairs, and with none the filter is empty.
    KRString GetOpenFilter(int& count);
    bool OpenFileDialog(char* path, int& loader, const char* folder, HWND owner);
    bool OpenFilesDialog(KRArray<KRString>& paths, int& loader, const char* folder, HWND owner);
    // True when a path was accepted: a folder, another open document's file, or an existing file not
    // to be overwritten brings the dialog back.
    bool SaveFileDialog(DocumentWindow* document, char* path, int& saver, const char* folder, HWND owner);
    void GetBatchSaverList(KRArray<KRString>& names, KRArray<int>& savers);
    void GetBatchCommandList(KRArray<KRString>& names, KRArray<int>& commands);

    // Folders and settings files (code page 932); folders end with a backslash.
    KRString programDirectory;
    KRString settingsDirectory;
    KRString tempDirectorySetting; // the configured work folder; empty: the system's temporary path
    KRString windowDataPath;
    KRString configPath;
    KRString acceleratorPath;

    // Windows, panels and workers; the shell owns them once it makes them, none of them yet.
    HWND toolBar = nullptr;
    KRArray<HWND> toolWindows;
    LayerDialog* layerWindow = nullptr;
    PreviewWindow* previewWindow = nullptr;
    ModeToolBar* modeToolBar = nullptr;
    BrushWindow* brushParamWindow = nullptr;
    ColorWindow* colorWindow = nullptr;
    // The pixel heap; PostCreate makes it and PreClose deletes it. Others may set their own.
    MainHeap* heap = nullptr;
    // The extension-layer processes; the command table owns them.
    KRArray<ExLayerProcess*> exLayerProcesses;

    // Settings kept in "Config.dat".
    int32_t undoLevels = 30;        // 5 .. 100 undo entries per document
    int32_t memoryLimitMB = 512;    // the memory setting, 64 .. memoryMaxMB
    int32_t memoryMaxMB = 0x200000; // not stored
    uint8_t gridVisible = 0;
    int32_t gridWidth = 16;
    int32_t gridHeight = 16;
    uint32_t gridColor = 0x3FFF0000; // ARGB; the top byte is the line's opacity
    uint8_t pathsVisible = 1;
    uint8_t documentsMaximized = 0;
    int32_t newWidth = 512;
    int32_t newHeight = 512;
    uint32_t newCanvasColor = 0xFFFFFFFF;
    uint8_t newCanvasOption = 1;
    int32_t newDocumentOption = 0; // 0 raster, 1 text, 2 path layer
    int32_t fillMode = 0;
    int32_t selectionBlur = 1;
    int32_t selectionShrink = 1;
    int32_t selectionExpand = 1;
    KRArray<KRString> recentOpened;
    KRArray<KRString> recentSaved;
    KRArray<KRString> recentFolders;
    KRString lastFolder;

    // Placement kept in "Window.dat": the frame's client rectangle in screen coordinates and the
    // tool windows (0 tool-mode sheet, 1 brush settings, 2 colour, 3 palette, 4 brush list,
    // 5 texture list, 6 layer window, 7 preview).
    RECT frameRect = {1, 1, -1, -1};
    RECT toolWindowRects[kToolWindowCount];
    uint8_t toolWindowVisible[kToolWindowCount];

    // Run-time state.
    uint32_t randomState = 0;
    uint32_t randomMultiplier = 0x0019660Du;
    // Raised around every undo and redo; while above 0 the memory routine drops no undo entries.
    int32_t historyReplayDepth = 0;
    // 0 normal; 2 once message 2 was shown, after which only the file messages 3 and 4 appear.
    int32_t errorState = 0;
    KRString errorPath; // the file quoted by messages 3 and 4
    int32_t cascadeIndex = 0;
    float pathFillTolerance = 0.5f;
    // The brush of path strokes that ask for the default slot: size 1, pressure changes the density only,
    // no build-up of overlapping dabs, soft edge.
    BrushObject defaultPathBrush;
    // The file formats in registration order; a loader and its saver share an index.
    KRArray<FileImageLoader*> loaders;
    KRArray<FileImageSaver*> savers;
    // The loaded plug-in libraries, owned: one entry per bound file format, and ten groups (one per
    // section number) of image processes and of filters.
    KRArray<PluginData*> filePlugins;
    KRArray<PluginData*> imagePlugins;
    KRArray<PluginData*> filterPlugins;

    // Path-brush pictures: the texture window and the brush library, searched in that order when a
    // path-brush table names a picture by id; null until the shell makes them.
    TextureListDialog* textureListWindow = nullptr;
    BrushListDialog* brushListWindow = nullptr;

    // Text fonts: the installed face names (sorted) with the default face's index, and the fonts
    // the texts share, one reference each, released with the main window.
    KRWin32FontObject* FindFont(const char* key);
    KRArray<KRString, KRString> fontFaces;
    int32_t defaultFontFace = -1;
    KRWin32FontList fonts;
    // The stroke worker (MainWindowWorker.cpp): one thread for the run, lent to one document at a time;
    // null when it could not be made. PostCreate starts it and PreClose ends it.
    ProcessThread* strokeWorker = nullptr;
    bool StartStrokeWorker();
    // Ends the thread before its object is freed; a thread that does not end keeps its object (false).
    bool EndStrokeWorker();

    // Start-up and shut-down of the frame: the command table, cursors, bars, tablet and stroke worker.
    // The default placement of the tool windows for a frame rectangle: layout B from a height of
    // 915, else layout A.
    static void GetDefaultToolWindowRects(const RECT& frame, RECT rects[kToolWindowCount]);
    // The client rectangle of a frame of that style whose outer rectangle fills the work area.
    static RECT GetFrameRectFillingWorkArea(const RECT& work, DWORD style, DWORD exStyle);
    // Steps 1 to 19 of the command table, in the order dispatch searches it.
    void CreateCommands();
    // Reads "plugin.ini" in the plug-in folder ("plugin\" below the program's folder) and binds its
    // libraries: file formats behind the built-in ones, image processes (ids 200 to 299) and filters
    // (300 to 399) in the command table with their items in the image and filter menus of the
    // document menu. 1 when the file was read, 0 when it could not be (nothing loaded then).
    virtual int LoadPlugins();
    // Deletes the command table, the savers and the loaders, and then the plug-in lists whose
    // libraries they call (app/plugin_host/MainWindowPlugins.cpp).
    void DeleteCommandsAndPlugins();
    void DeletePluginLists();
    // The stroke worker before it is started; the frame starts it and owns it from then on.
    virtual ProcessThread* MakeStrokeWorker();
    // Index of the first of the preferred faces in faces (exact comparison), else 0.
    static int FindDefaultFont(const KRArray<KRString, KRString>& faces);
    void CreateToolBar();
    void StartTablet();
    void OpenToolWindows();
    void CloseToolWindows();
    void ReleaseFrameParts();
    void RaiseOwnedWindows();
    // Lets go of the texts' shared fonts, one reference each.
    void ReleaseFonts();
    static constexpr int kCursorCount = 11;
    static constexpr int kBuiltInCommandCount = 204;
    static constexpr UINT_PTR kFrameTimer = 1;
    KRArray<CommandProcess*> commands;
    HCURSOR cursors[kCursorCount] = {};
    UINT clipboardFormat = 0;
    KRWin32ToolBar* toolBarWindow = nullptr; // its handle is toolBar
    KRWin32StatusBar* statusBar = nullptr;
    KRWin32Tablet* tablet = nullptr;
    HGLOBAL lastFilterParams = nullptr; // the repeat filter's parameter block
    int32_t lastFilterId = 0;
    int32_t lastFilterParamLength = 0;

    // Keyboard accelerators (MainWindowAccelerators.cpp): the user's table, the installed table in
    // which entries sharing key and fVirt are folded into kFoldedCommandBase + n, and the command ids
    // behind each folded id.
    static constexpr int kBuiltInAcceleratorCount = 99;
    static constexpr int kFoldedCommandBase = 0xC000;
    KRArray<ACCEL> accelerators;
    KRArray<ACCEL> acceleratorTable;
    KRArray<KRArray<uint16_t>> acceleratorGroups;
    // Fills accelerators from "Accelerator.dat" in the settings folder, else with the built-in keys.
    void ReadAccelerators();
    // Rebuilds the installed table and the groups from accelerators, installs the table and writes
    // the keys into the menu labels.
    void BuildAcceleratorGroups();
    static void GetBuiltInAccelerators(KRArray<ACCEL>& table);
    static void FoldAccelerators(KRArray<ACCEL>& table, KRArray<KRArray<uint16_t>>& groups);

    // Command dispatch and enabling (MainWindowDispatch.cpp).
    static constexpr int kCommandSaveAs = 32807;
    static constexpr int kCommandOpenClipboard = 32884;
    static constexpr int kCommandFill = 32882;
    static constexpr int kCommandErase = 32881;
    static constexpr int kRecentOpenedFirst = 160;
    static constexpr int kRecentSavedFirst = 170;
    // Menus of the document menu bar; a maximised document puts its system menu in front of them.
    static constexpr int kDocumentMenuCount = 10;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // Whether the command of the category may run for the document (null: none open).
    bool IsCommandEnabled(DocumentWindow* document, int category, int id);
    // The first process of the command table with the id, or null.
    CommandProcess* FindCommand(int id);
    CommandProcess* ResolveFoldedCommand(DocumentWindow* document, int folded);
    int RunRecentCommand(int id);
    int GetMenuPosition(HMENU popup, int position, DocumentWindow* document);
    // The pending edits a command commits first (transform, text, edit overlays, extension-layer
    // edit, in that order) and the tool taken up again afterwards. False when the transform's commit
    // was refused (its message shown): the command must not run.
    virtual bool CommitDocumentEdits(DocumentWindow* document);
    virtual void ResumeTool(DocumentWindow* document);
    // The kind of the clipboard's content: 0 nothing usable, 7 a bitmap, else the first word of a
    // block in the program's own format.
    int GetClipboardKind();
    // Hands clipboardBlock to the clipboard under format (negative: the program's own); false, with the
    // block freed, when the clipboard could not take it. The field is null afterwards.
    bool WriteClipboard(int format);
    HGLOBAL clipboardBlock = nullptr;
    LRESULT OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // For the active document, nothing without one: 0 restarts its extension-layer edit, 1 redraws the
    // whole canvas, 2 repaints the window (refreshing the view first when flag is set).
    void RefreshActiveDocument(int request, bool flag);
    // The status bar's texts: size (part 2), zoom (part 3), position (part 0) and colour (part 1), with
    // dashes for a missing value; a pixel's colour is shown over black.
    static KRString FormatStatusSize(int width, int height);
    static KRString FormatStatusZoom(int percent);
    static KRString FormatStatusPosition(const VMPoint* point);
    static KRString FormatStatusColour(const KRPixel64* pixel);
    void SetStatusText(int part, const KRString& text);

    // Dropped files, the bars without a document and the menu-bar switch (MainWindowServices.cpp).
    static constexpr int kCommandZoomIn = 32934;
    static constexpr int kCommandZoomOut = 32935;
    static constexpr int kCommandGrid = 32929;
    static constexpr int kCommandPaths = 33222;
    LRESULT OnDropFiles(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // Appends every file below the folder, sub-folders included, that a loader reads.
    void AddReadableFiles(const char* folder, KRArray<KRString>& batch);
    // Runs the batch conversion over the paths.
    virtual void RunBatch(const KRArray<KRString>& paths);
    // The bars and panels without an active document.
    void UpdateToolWindows();
    // The panels that show the document (null: any document) show none from now on.
    void ForgetDocument(DocumentWindow* document);
    void SetMenuBar(bool document) override;
    void SetToolButtonChecked(int command, bool checked);
    // The create info that shows an existing document in a new window, or null for none.
    KRWin32MDIDocumentCreateInfo* WrapDocumentInfo(DocumentWindow* document);

    // Opening, saving and closing documents, new windows and the recent lists (MainWindowDocuments.cpp,
    // MainWindowRecent.cpp). Results: 0 done, -1 nothing done, else an application message number.
    static constexpr int kRecentCount = 10;
    static constexpr int kRecentFoldersOpenFirst = 180;
    static constexpr int kRecentFoldersSaveFirst = 190;
    // A new document, not yet a window, read from the path; null with code set (-1 cancelled).
    DocumentWindow* LoadDocument(int& code, const char* path, int loader, bool offscreen);
    int SaveDocument(DocumentWindow* document, const char* path, int saver);
    // Shows a document a process made as a new untitled window (the frame owns it from then on).
    int ShowNewDocument(DocumentWindow* document);
    // Sizes the window of the info's document (lowering its zoom until it fits) and gives it the next
    // cascade position, or the first one when it would not fit.
    void PlaceNewDocument(KRWin32MDIDocumentCreateInfo* info);
    int ImportLayersFromFile(DocumentWindow* document, int layer, int subLayer, const char* path, int loader);
    // The path heads recentOpened, with saved also recentSaved, and its folder heads recentFolders.
    void AddRecentFile(const KRString& path, bool saved);
    // A new untitled document of the new-document settings; null when its image cannot be made.
    KRWin32MDIDocumentCreateInfo* CreateDocumentInfo() override;
    // The document read from the path, titled with its file name; null with *error set.
    KRWin32MDIDocumentCreateInfo* LoadDocumentInfo(int* error, const char* path, int loader);
    // Makes the info's document an MDI child: placed, focused and maximised as the documents are;
    // false when the child could not be made (the info and its document are gone either way).
    bool ShowDocumentWindow(KRWin32MDIDocumentCreateInfo* info, bool wasActive);
    // The document after it was read from or written to the path.
    void MarkStored(DocumentWindow* document, const char* path);
    // Whether an MDI child is active now (a stale handle counts as none).
    bool HasActiveChild();
    // The open document of the path (letters folded), or null.
    DocumentWindow* FindOpenDocument(const char* fullPath);
    // The recent-folder commands: open from (180 .. 189) and save into (190 .. 199) a folder; -4 when
    // nothing was chosen.
    int OpenFromRecentFolder(int index);
    int SaveToRecentFolder(DocumentWindow* document, int index);
    // Fills the file menu's recent submenus; true when any of them changed.
    bool UpdateRecentMenus(HMENU fileMenu, bool documentMenu);

    // Host helpers for the plug-ins, the local help and the web pages (MainWindowHost.cpp).
    // The paths chosen in the open dialog (one, or several with multiple) as a new buffer {count, -1,
    // the zero-terminated paths and one more zero byte}; null when cancelled or out of memory.
    PluginHostBuffer* SelectImagesForPlugin(HWND owner, bool multiple);
    // The open dialog the plug-ins' image selection runs: several files with multiple, else one; false
    // when nothing was chosen.
    virtual bool ChooseImagesForPlugin(KRArray<KRString>& paths, HWND owner, bool multiple);
    // Opens "help\index.html" below the program's folder in the user's viewer; nothing when it is missing.
    void ShowHelp();
    // Opens the program's web page, at anchor when given, in the user's browser; nothing without a host.
    void OpenWebPage(const char* anchor);
    // The web page's address on host; empty without a host. An anchor other than letters, digits, '-'
    // and '_' is left out.
    static KRString MakeWebPageAddress(const char* host, const char* anchor);

    // Running image processes, layer processes and filters (MainWindowProcesses.cpp): the three
    // runners give 0 done, -1 nothing done, or an application message number.
    virtual int RunImageProcess(DocumentWindow* document, ImageProcess* process);
    virtual int RunLayerProcess(DocumentWindow* document, LayerProcess* process);
    // Without a filter the last one runs again: with its stored parameters, or afresh when fresh.
    virtual int RunFilterProcess(DocumentWindow* document, FilterProcess* filter, bool fresh);
    DocumentWindow* processDocument = nullptr; // the document the running process applies to
    ImageProcess* runningImageProcess = nullptr;
    LayerProcess* runningLayerProcess = nullptr;
    FilterProcess* runningFilter = nullptr;
    int32_t runningFilterId = 0;
    int32_t applyResult = 0; // the last apply callback's result in the current run

    // The file commands' documents from the clipboard (MainWindowDocuments.cpp): a new untitled
    // document made from the clipboard's picture or layer; null when nothing there can be read.
    KRWin32MDIDocumentCreateInfo* PasteDocumentInfo();

    // The program's own format on the clipboard by delayed rendering (MainWindowClipboard.cpp): the
    // frame's window claims the clipboard with the format promised and keeps the block, renders it
    // for a window that asks and before the frame goes, and drops it when another owner empties the
    // clipboard.
    // Takes over bytes of AllocPixelMemory (the whole block, header included) whatever the result.
    // Without a window to answer for the promise they go to the clipboard at once. False, with the
    // bytes freed and the clipboard as it was, when the clipboard cannot be claimed.
    bool KeepClipboardBlock(uint8_t* bytes, uint64_t size);
    // The kept block with a reference for the caller, when the clipboard still holds what the frame
    // claimed it with: this window its owner and its sequence number the one seen at the claim.
    KeptClipboardBlock* AcquireKeptClipboard();
    // WM_RENDERFORMAT, WM_RENDERALLFORMATS and WM_DESTROYCLIPBOARD sent to hwnd, the window that
    // claimed the clipboard; false for every other message. Each of them answers 0.
    bool HandleClipboardMessage(HWND hwnd, UINT message, WPARAM wParam);
    // Puts the kept block on the clipboard for good when hwnd still owns it, and lets the block go.
    void RenderAllClipboardFormats(HWND hwnd);
    void DropKeptClipboard();
    LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    KeptClipboardBlock* keptClipboard = nullptr;
    DWORD keptClipboardSequence = 0;

private:
    DWORD userInterfaceThread = 0;
    MainHeap* ownedHeap = nullptr; // the heap PostCreate made; freed with the object, after every document
    bool frameStarted = false;     // PostCreate made the command table, formats, bars and worker
    // The tool windows PostCreate opened; tests may put their own in the public fields.
    BrushParamDialog* ownedBrushDialog = nullptr;
    ColorDialog* ownedColorDialog = nullptr;
    PreviewWindow* ownedPreview = nullptr;
    // The layer window PostCreate opened, served through layerWindow.
    LayerDialogWindow* ownedLayerDialog = nullptr;
    // The tool-mode bar PostCreate opened, served through modeToolBar.
    ModeToolBar* ownedModeToolBar = nullptr;
    // The brush list and the palette: PostCreate opens them, the fields serve them.
public:
    PaletteDialog* paletteWindow = nullptr;

private:
    BrushListDialog* ownedBrushList = nullptr;
    PaletteDialog* ownedPalette = nullptr;
    // The texture list PostCreate opened, served through textureListWindow.
    TextureListDialog* ownedTextureList = nullptr;
};

// Callback of EnumChildWindows over the MDI client: hands the notice to each document its scope
// names; always continues.
BOOL CALLBACK NotifyDocumentsProc(HWND child, LPARAM notice);

// The parameter block of FindDocumentProc: the caller sets document to null and path to a full path.
struct FindDocumentBlock {
    DocumentWindow* document = nullptr;
    const char* path = nullptr;
};
// Callback of EnumChildWindows over the MDI client: stores the document whose path equals the block's
// (ASCII letters folded) and stops there.
BOOL CALLBACK FindDocumentProc(HWND child, LPARAM block);

// Moves an entry equal to the new one (letters folded) to the front in the new one's case, or puts
// the new one in front, keeping at most MainWindow::kRecentCount entries.
void AddToRecentList(KRArray<KRString>& list, const KRString& entry);
// Makes the popup's items the list's entries from firstId on, removing the placeholder item; an
// empty list leaves the menu alone. True when an item was removed, added or renamed.
bool UpdateRecentMenu(HMENU menu, const KRArray<KRString>& list, int placeholderId, int firstId);
// The part of a code page 932 path after its last backslash (a trail byte 0x5C is no separator).
KRString GetPathFileName(const char* path);

// The application object (theMainWindow), or null before it is made or when the main window is not one.
MainWindow* GetMainWindow();
