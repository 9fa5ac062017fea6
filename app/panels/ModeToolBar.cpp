// The tool-mode bar's window: its twenty tool buttons, the choice of the current tool with the tool
// each edit mode remembers, the announcement of a change to the documents, the sheet of the tool and
// the sheet buttons that act on the active document. The sheets' controls, the text font and
// "Option.dat" are in ModeToolBarOptions.cpp.
#include "app/panels/ModeToolBar.h"

#include <commctrl.h>

#include "app/canvas/DocumentWindow.h"
#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32ToolBar.h"

namespace {

constexpr int kTextTool = 14;
constexpr int kNoOptionsSheet = 144;

// Sheet of each tool in edit mode 0 and 1; edit mode 2 shows sheet 144 for every tool.
constexpr int kSheetTable[ModeToolBar::kToolCount][2] = {
    {144, 217}, {144, 217}, {229, 228}, {145, 224}, {146, 219}, {147, 223}, {229, 228},
    {145, 224}, {198, 144}, {198, 144}, {198, 144}, {198, 144}, {191, 221}, {197, 225},
    {199, 144}, {193, 226}, {192, 226}, {191, 144}, {196, 196}, {196, 196},
};

// The order in which the sheets join the window.
constexpr int kSheetOrder[] = {144, 229, 145, 146, 147, 198, 197, 199, 193, 192,
                               191, 196, 217, 228, 224, 219, 223, 221, 225, 226};

// The wrapped buttons end the first two rows: rows of 8, 7 and 5 buttons.
constexpr int kWrapAfter[] = {7, 14};
constexpr int kButtonsPerRow = 8;
constexpr int kButtonSide = 22;
constexpr int kButtonPadding = 2;

const char* const kGradationKinds[] = {"線形", "円形", "双線形", "正方形", "輪郭"};
const char* const kFillColors[] = {"描画色", "背景色", "タイル(描画色)", "タイル(背景色)"};
const char* const kFillAreas[] = {"パスの内側", "ブラシの内側", "ブラシの中間", "ブラシの外側", "内側をマスク", "外側をマスク"};
const char* const kFillScopes[] = {"全てのパス", "同グループのパス", "同レイヤーのパス"};

template <int N>
constexpr int CountOf(const char* const (&)[N])
{
    return N;
}

// The path point buttons and their bitmaps.
struct PathButton {
    int id;
    int bitmap;
};
constexpr PathButton kPathButtons[] = {{1342, 195}, {1343, 196}, {1344, 198}, {1345, 199},
                                       {1346, 197}, {1347, 200}, {1348, 201}};

// Builds the items of one sheet in the order they are created; the initial states are the
// options' defaults, and every showing loads the options again.
class SheetBuilder {
public:
    SheetBuilder(MainWindow* main, int sheetId) : main(main), sheetId(sheetId) {}

    KRWin32DialogSheet* Build()
    {
        const ToolOptions defaults;
        switch (sheetId) {
        case 229:
            Check(1136, false);
            break;
        case 145:
            Check(1135, true).Check(1136, false).Check(1001, true).Outline();
            break;
        case 146:
            Check(1136, false).Sides();
            break;
        case 147:
            Check(1136, false).Check(1135, true).Sides().Check(1001, true).Outline();
            break;
        case 198:
            Check(1241, false).Slider(1242, 50, 0, 100, 1243, 1244);
            break;
        case 197:
            Combo(1240, 4, kGradationKinds).Gradation();
            break;
        case 199:
        {
            KRArray<KRString> faces;
            for (int i = 0; main && i < main->fontFaces.GetCount(); i++)
                faces.Add(main->fontFaces[i]);
            items.Add(new KRWin32DialogItemComboBox(1245, &faces, main ? main->defaultFontFace : -1));
        }
            items.Add(new KRWin32DialogItemSpin(1247, 16, 1, 1000, 1246));
            Check(1249, false).Check(1250, true).Check(1251, false);
            items.Add(new KRWin32DialogItemAutoRadioButton(1254, 1255, 0));
            Check(1216, false);
            break;
        case 193:
            Slider(1219, 0, 0, 100, 1220, 1221).Check(1353, defaults.snapToGrid);
            break;
        case 192:
            Check(1210, true).Slider(1219, 0, 0, 100, 1220, 1221);
            break;
        case 191:
            Slider(1207, 10, 0, 100, 1208, 1209).Check(1210, true).Check(1211, false);
            Slider(1219, 0, 0, 100, 1220, 1221).Check(1213, false);
            break;
        case 196:
            items.Add(new KRWin32DialogItemDecimalSpin(1223, 1222, 2, 45.0, -360.0, 360.0, 1.0));
            Check(1228, true).Check(1229, true).Check(1393, true).Check(1231, true).Check(1234, false);
            Check(1353, defaults.snapToGrid);
            break;
        case 217:
            Check(1352, true).Check(1364, true).Snaps().PathButtons();
            break;
        case 228:
            Check(1136, false).Check(1352, true).Snaps().PathButtons();
            break;
        case 224:
            Check(1136, false).Check(1352, true).Combo(1356, CountOf(kFillColors), kFillColors);
            Combo(1357, CountOf(kFillAreas), kFillAreas).Snaps().PathButtons();
            break;
        case 219:
            Check(1136, false).Check(1352, true).Sides().Snaps().PathButtons();
            break;
        case 223:
            Check(1136, false).Check(1352, true).Sides().Combo(1356, CountOf(kFillColors), kFillColors);
            Combo(1357, CountOf(kFillAreas), kFillAreas).Snaps().PathButtons();
            break;
        case 221:
            Combo(1356, CountOf(kFillColors), kFillColors).Combo(1357, CountOf(kFillAreas), kFillAreas);
            Combo(1362, CountOf(kFillScopes), kFillScopes).Combo(1363, CountOf(kFillScopes), kFillScopes);
            break;
        case 225:
            Combo(1240, CountOf(kGradationKinds), kGradationKinds).Combo(1357, CountOf(kFillAreas), kFillAreas);
            Gradation();
            break;
        case 226:
            Snaps().Check(1350, false).PathButtons();
            break;
        default: // 144 has no items
            break;
        }
        KRWin32DialogSheet* sheet = new KRWin32DialogSheet(sheetId);
        for (int i = 0; i < items.GetCount(); i++)
            sheet->GetItems().Add(items[i]);
        return sheet;
    }

private:
    SheetBuilder& Check(int id, bool checked)
    {
        items.Add(new KRWin32DialogItemCheckBox(id, checked));
        return *this;
    }
    SheetBuilder& Slider(int id, int value, int minimum, int maximum, int edit, int spin)
    {
        items.Add(new KRWin32DialogItemSlider(id, value, minimum, maximum, edit, spin));
        return *this;
    }
    SheetBuilder& Combo(int id, int count, const char* const* strings)
    {
        items.Add(new KRWin32DialogItemComboBox(id, count, strings, 0));
        return *this;
    }
    SheetBuilder& Outline() { return Slider(1175, 0, -100, 100, 1173, 1174); }
    SheetBuilder& Sides()
    {
        items.Add(new KRWin32DialogItemSpin(1131, 3, 3, 360, 1129));
        return *this;
    }
    SheetBuilder& Gradation()
    {
        Slider(1230, 100, 0, 100, 1232, 1233).Check(1236, true).Slider(1237, 100, 0, 100, 1238, 1239);
        return Check(1235, false);
    }
    SheetBuilder& Snaps() { return Check(1341, true).Check(1353, true); }
    SheetBuilder& PathButtons()
    {
        for (const PathButton& button : kPathButtons)
            items.Add(new KRWin32DialogItemBitmapButton(button.id, button.bitmap));
        return *this;
    }

    MainWindow* main;
    int sheetId;
    KRArray<KRWin32DialogItem*> items;
};

} // namespace

ModeToolBar::ModeToolBar(HINSTANCE instance) : KRWin32DialogSheetWindow(instance ? instance : GetModuleHandleW(nullptr))
{
}

// The bar made by Open knows its main window; a bar without a window (tests) finds the application's.
MainWindow* ModeToolBar::Main() const
{
    return mainWindow ? mainWindow : GetMainWindow();
}

ModeToolBar::~ModeToolBar()
{
    delete toolButtons;
}

ModeToolBar* ModeToolBar::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    KRWin32DialogSheetWindowCreateInfo info;
    for (int id : kSheetOrder)
        info.sheets.Add(SheetBuilder(main, id).Build());
    PlaceToolWindow(info, main, kToolWindowIndex, L"編集モード", WS_POPUP | WS_CAPTION);
    ModeToolBar* bar = new ModeToolBar(main->GetInstance());
    bar->mainWindow = main;
    if (!bar->CreateAndShow(&info)) {
        delete bar;
        return nullptr;
    }
    return bar;
}

int ModeToolBar::SheetOf(int tool, int editMode)
{
    if (tool < 0 || tool >= kToolCount || editMode < 0 || editMode > 1)
        return kNoOptionsSheet;
    return kSheetTable[tool][editMode];
}

// A path layer takes the shape, fill, gradation, selection and transform tools; the pixel-only
// tools (blur, smudge, dodge, burn, text, same-colour selection) have nothing to work on there.
bool ModeToolBar::IsToolAllowed(int tool, int editMode)
{
    if (tool < 0 || tool >= kToolCount)
        return false;
    if (editMode != 1)
        return true;
    return tool <= 7 || tool == 12 || tool == 13 || tool == 15 || tool == 16 || tool == 18 || tool == 19;
}

bool ModeToolBar::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!mainWindow)
        mainWindow = GetMainWindow();
    if (!KRWin32DialogSheetWindow::PostCreate(info))
        return false;
    KRWin32ToolBarCreateInfo barInfo;
    barInfo.parent = this;
    barInfo.flat = true;
    // Not wrapable: the bar would wrap by its own width and lose the rows the wrap flags make.
    barInfo.bitmapId = kToolBitmap;
    barInfo.imageCount = kToolCount;
    for (int i = 0; i < kToolCount; i++) {
        BYTE state = TBSTATE_ENABLED;
        for (int wrap : kWrapAfter)
            state |= i == wrap ? TBSTATE_WRAP : 0;
        barInfo.AddButton(i, kFirstToolButton + i, 0, state, TBSTYLE_CHECK | TBSTYLE_GROUP);
        barInfo.buttons[i].dwData = static_cast<DWORD_PTR>(i);
    }
    toolButtons = new KRWin32ToolBar(GetInstance());
    if (!toolButtons->CreateAndShow(&barInfo)) {
        delete toolButtons;
        toolButtons = nullptr;
        return false;
    }

    // Square buttons of 22 pixels around the 16-pixel pictures: a row of eight then fits the window's
    // 192-pixel default place. The bar's padding comes down first, or it would keep the buttons wider.
    HWND bar = toolButtons->GetHandle();
    SendMessageW(bar, TB_SETPADDING, 0, MAKELPARAM(kButtonPadding, kButtonPadding));
    SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELPARAM(kButtonSide, kButtonSide));

    // The window grows to hold a row of eight buttons and the rows the buttons make.
    RECT window = {};
    RECT client = {};
    GetWindowRect(handle, &window);
    GetClientRect(handle, &client);
    const DWORD buttonSize = static_cast<DWORD>(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0));
    const int buttonWidth = LOWORD(buttonSize);
    const int buttonHeight = HIWORD(buttonSize);
    const int windowWidth = window.right - window.left;
    const int clientWidth = client.right - client.left;
    int width = windowWidth - clientWidth + kButtonsPerRow * buttonWidth + 4;
    if (width < windowWidth)
        width = windowWidth;
    int height = window.bottom - window.top + 6;
    int inRow = 0;
    const int count = static_cast<int>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        TBBUTTON button = {};
        SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        if (button.fsStyle & TBSTYLE_SEP) {
            height += 8;
            continue;
        }
        if (inRow == 0)
            height += buttonHeight;
        inRow = (inRow + 1) % kButtonsPerRow;
    }
    MoveWindow(handle, window.left, window.top, width, height, TRUE);
    LayoutItems();

    optionsPath = (mainWindow ? mainWindow->settingsDirectory : KRString("")) + "Option.dat";
    ReadOptions();
    SetToolMode(currentTool, true, nullptr);
    return true;
}

void ModeToolBar::PreDestroy()
{
    WriteOptions();
    StoreToolWindowRect(mainWindow, handle, kToolWindowIndex);
    if (toolButtons) {
        toolButtons->Destroy(true);
        delete toolButtons;
        toolButtons = nullptr;
    }
    KRWin32DialogSheetWindow::PreDestroy();
}

void ModeToolBar::EnableToolButton(int command, bool enabled)
{
    if (toolButtons && toolButtons->GetHandle())
        SendMessageW(toolButtons->GetHandle(), TB_ENABLEBUTTON, static_cast<WPARAM>(command), MAKELPARAM(enabled, 0));
}

void ModeToolBar::SetToolMode(int tool, bool force, DocumentWindow* document)
{
    if (!toolButtons || (!force && tool == currentTool))
        return;
    if (!IsToolAllowed(tool, editMode))
        return;
    HWND bar = toolButtons->GetHandle();
    // A click has checked its own button already; only the other block of the group keeps a check
    // of its own, since the bar treats each run of group buttons apart.
    int first = 0;
    int last = kToolCount - 1;
    if (!force) {
        first = tool >= 15 ? 0 : 15;
        last = tool >= 15 ? 14 : kToolCount - 1;
    }
    for (int i = first; i <= last; i++) {
        const int id = kFirstToolButton + i;
        const LRESULT state = SendMessageW(bar, TB_GETSTATE, static_cast<WPARAM>(id), 0);
        if (state == -1)
            continue;
        if (force && i == tool)
            SendMessageW(bar, TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(state | TBSTATE_CHECKED, 0));
        else if (state & TBSTATE_CHECKED)
            SendMessageW(bar, TB_SETSTATE, static_cast<WPARAM>(id), MAKELPARAM(state & ~TBSTATE_CHECKED, 0));
    }
    previousTool = currentTool;
    currentTool = tool;
    // The transform tools chosen by hand work on every layer kind, so both modes come back to them.
    if (!force && (tool == 18 || tool == 19)) {
        drawingModeTool = tool;
        pathModeTool = tool;
    } else if (editMode == 0) {
        drawingModeTool = tool;
    } else if (editMode == 1) {
        pathModeTool = tool;
    }
    changingDocument = document;
    if (Main() && Main()->GetControlHandle())
        EnumChildWindows(Main()->GetControlHandle(), ToolChangeEnumProc, reinterpret_cast<LPARAM>(this));
    ShowSheet(editMode == 2 ? kNoOptionsSheet : SheetOf(tool, editMode), false);
}

BOOL CALLBACK ModeToolBar::ToolChangeEnumProc(HWND window, LPARAM bar)
{
    if (auto* document = dynamic_cast<DocumentWindow*>(KRWin32Window::FromHandle(window)))
        reinterpret_cast<ModeToolBar*>(bar)->ToolChanged(document);
    return TRUE;
}

// A pointer operation of another document belonged to the old tool, so it is dropped; a temporary
// switch (the keyboard move's transform) no longer has a tool to go back to.
void ModeToolBar::ToolChanged(DocumentWindow* document)
{
    if (document != changingDocument && document->toolMode != -1)
        document->toolMode = -1;
    document->returnTool = -1;
    if (!document->UpdateBrushCursor(currentTool) && document->brushCursorShow > 0) {
        document->brushCursorShow--;
        document->DrawBrushCursor();
        document->brushCursorDiameter = 0;
        document->brushCursorShow = 0;
    }
    if (document == changingDocument)
        return;
    if (previousTool == kTextTool)
        document->CommitTextEdit(false);
    document->ChangeTool(currentTool);
    if (document->IsActiveDocument() && (previousTool == kTextTool || currentTool == kTextTool))
        document->UpdateEditState();
}

LRESULT ModeToolBar::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id >= kFirstToolButton && id < kFirstToolButton + kToolCount) {
        SetToolMode(id - kFirstToolButton, false, nullptr);
        return 0;
    }
    if (HIWORD(wParam) == BN_CLICKED && RunSheetButton(id))
        return 0;
    return KRWin32DialogSheetWindow::OnCommand(hwnd, wParam, lParam);
}

// The buttons act on the active document; without one the click is consumed. An operation's
// result -4 goes on to the frame, -3 ends without a refresh, a positive one is an error message.
bool ModeToolBar::RunSheetButton(int id)
{
    const bool known = id == 1217 || (id >= 1224 && id <= 1227) || id == 1252 || id == 1253 ||
                       (id >= 1342 && id <= 1348) || (id >= 1358 && id <= 1361);
    if (!known)
        return false;
    DocumentWindow* document = Main() ? Main()->GetActiveDocument() : nullptr;
    if (!document)
        return true;
    bool hasResult = false;
    int result = 0;
    switch (id) {
    case 1217:
        document->RotateTransform(options.transformAngle);
        break;
    case 1224:
    case 1225:
        document->FlipTransform(id == 1225);
        break;
    case 1226:
    case 1227:
        document->RotateTransform90(id == 1226);
        break;
    case 1252:
        document->ApplyTextStyle();
        break;
    case 1253:
        TakeTextStyle();
        break;
    case 1358:
        document->GetPathFillSettings();
        break;
    case 1359:
        hasResult = true;
        result = document->ApplyPathFillSettings();
        break;
    case 1360:
        document->GetPathGradationSettings();
        break;
    case 1361:
        hasResult = true;
        result = document->ApplyPathGradationSettings();
        break;
    default: { // the path point buttons, by the kind of path edit in progress
        const int mode = document->GetPathEditMode(-1);
        if (mode != 0 && mode != 2)
            break;
        hasResult = true;
        const bool selection = mode == 2;
        if (id == 1342)
            result = selection ? document->InsertSelectedControlPoints() : document->InsertPathControlPoint();
        else if (id == 1343)
            result = selection ? document->DeleteSelectedControlPoints() : document->DeletePathControlPoint();
        else if (id <= 1346)
            result = selection ? document->SetSelectedDirectionPoint(id - 1344)
                               : document->SetPathDirectionPoint(id - 1344);
        else
            result = selection ? document->SetSelectedSegmentKind(id == 1348)
                               : document->SetPathSegmentKind(id == 1348);
        break;
    }
    }
    if (hasResult && result == -4)
        return false;
    if (hasResult && result == -3)
        return true;
    document->ChangeTool(-1);
    if (hasResult && result > 0 && Main())
        Main()->ShowError(result);
    return true;
}
