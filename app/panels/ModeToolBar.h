#pragma once

#include <cstdint>

#include <windows.h>

#include "app/panels/ToolOptions.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32DialogSheet.h"

class DocumentWindow;
class ExLayerProcess;
class KRFile;
class KRWin32FontObject;
class KRWin32ToolBar;
class MainWindow;

// The floating tool window "編集モード": a bar of twenty check buttons (ids 500 to 519) chooses the
// current tool, and under it one option sheet, chosen by the tool and the edit mode, edits the tool
// options that the canvas and path tools read. It owns the current tool and the tool last used in
// each edit mode, announces every change of tool to the open documents, and keeps the options in
// "Option.dat". Without its window (tests) the fields work alone and SetToolMode changes nothing.
class ModeToolBar : public KRWin32DialogSheetWindow {
public:
    static constexpr int kToolWindowIndex = 0;
    static constexpr int kFirstToolButton = 500;
    static constexpr int kToolCount = 20;
    static constexpr int kToolBitmap = 152;
    static constexpr int kTextSheet = 199;

    explicit ModeToolBar(HINSTANCE instance = nullptr);
    ~ModeToolBar() override;

    // Builds the twenty sheets and creates the window at the main window's tool-window rectangle 0,
    // shown when that entry is visible; null when it cannot be made.
    static ModeToolBar* Open(MainWindow* main);
    // The sheet of a tool in an edit mode (0 drawing, 1 path, 2 extension layer); 144 for a tool
    // outside 0..19.
    static int SheetOf(int tool, int editMode);
    // Whether a tool may be chosen in the edit mode: a path layer refuses the pixel-only tools.
    static bool IsToolAllowed(int tool, int editMode);

    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
    // Shows the sheet and loads its controls from the options.
    KRWin32DialogSheet* ShowSheet(int sheetId, bool focus) override;
    bool OnItemNotify(HWND dialog, int itemId, int code, int64_t value1, int64_t value2, int64_t value3,
                      int64_t reserved) override;
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override;

    // Makes tool current. The tool buttons pass force false; every other caller passes true. The
    // document that asked, if any, is not told of the change.
    virtual void SetToolMode(int tool, bool force, DocumentWindow* document);
    // Enables or disables the button of a tool command (500 to 519).
    void EnableToolButton(int command, bool enabled);
    // The shown sheet's control shows its option again, after a document loaded the options from a
    // path; a combo box may also be shown at an entry of its own, and a control enabled alone.
    void ShowOption(int id);
    void ShowComboEntry(int id, int entry);
    void EnableControl(int id, bool enabled);

    // The text tool's font, shared through the main window's font list; the caller does not own it.
    virtual KRWin32FontObject* GetTextFont();
    // The face chosen in the text sheet, or "ＭＳ Ｐゴシック" when the index lies outside the font list.
    void GetTextFontName(KRString& out);
    void UpdateTextFontKey();
    // Selects an entry of the main window's font list; other indexes change nothing.
    void SelectTextFont(int index);
    // Loads a font's face (when installed), size (1..1000), bold, italic and anti-alias into the
    // text sheet.
    void SetTextFontFrom(KRWin32FontObject* font);
    // The text sheet's vertical writing switch, without touching the text being edited.
    void SetTextVertical(bool vertical);
    // Stores "表示レイヤー"; a running transform tool of the active document restarts with it.
    void SetTransformDisplayLayers(bool on);
    // Takes the font and colour of the style run before the caret of the text being edited.
    void TakeTextStyle();

    // "Option.dat" at optionsPath; reading applies the text values to the text sheet.
    bool ReadOptions();
    bool WriteOptions();
    // Applies what the file held of the text values (face, size, styles, colour choice, vertical).
    void ApplyTextValues(const TextSheetValues& values, int fields);

    KRWin32ToolBar* GetToolButtons() const { return toolButtons; }

    int currentTool = 0; // 0 to 19
    int previousTool = 0;
    int editMode = 0;    // 0 drawing, 1 path editing, 2 extension layer
    // The tool each edit mode comes back to (mode 2 remembers none).
    int drawingModeTool = 0;
    int pathModeTool = 0;
    // The extension-layer process whose tool window is shown; not owned.
    ExLayerProcess* exLayerProcess = nullptr;
    // The document that asked for the last change; it is skipped when the documents are told.
    DocumentWindow* changingDocument = nullptr;

    // Every tool's options, read by the tools when they start or work.
    ToolOptions options;
    // The text sheet's values (sheet 199), kept here so that the text tool reads them with or
    // without the window; the sheet's controls show them and write them back.
    TextSheetValues textSheet;
    // The face's index in the main window's font list; -1 until one is chosen (the default face).
    int textFontIndex = -1;
    KRString textFontKey;
    KRString optionsPath;

protected:
    MainWindow* Main() const;
    // Tells one document of the change of tool (EnumChildWindows over the MDI client).
    static BOOL CALLBACK ToolChangeEnumProc(HWND window, LPARAM bar);
    void ToolChanged(DocumentWindow* document);
    // The font index in force: the chosen one, else the main window's default face.
    int TextFontIndexInForce() const;
    // Loads one control of the shown sheet from the options (t = currentTool).
    void LoadControl(KRWin32DialogSheet* sheet, KRWin32DialogItem* item, int id);
    void LoadTextSheet();
    // The active document ends its pending edits and restarts the current tool.
    void RestartTool();
    // The sheet buttons that act on the active document; false for other ids.
    bool RunSheetButton(int id);
    void ChangeTextVertical(bool vertical);

    KRWin32ToolBar* toolButtons = nullptr;
    MainWindow* mainWindow = nullptr;
};
