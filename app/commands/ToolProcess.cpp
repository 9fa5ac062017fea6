#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObject.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"

namespace {

constexpr int32_t kFirstTool = 500;
constexpr int32_t kToolCount = 20;
constexpr int32_t kSwapColours = 126;
constexpr int32_t kSwapBrushAndEraser = 127;
constexpr int32_t kSwapWithinKind = 128;
constexpr int32_t kTopLayer = 147;
constexpr int32_t kLayerAbove = 148;
constexpr int32_t kLayerBelow = 149;
constexpr int32_t kBottomLayer = 150;
constexpr int32_t kSubLayerRows = 151;
constexpr int32_t kCurrentPathOnly = 152;
constexpr int32_t kFirstSubLayer = 153;
constexpr int32_t kPreviousSubLayer = 154;
constexpr int32_t kNextSubLayer = 155;
constexpr int32_t kLastSubLayer = 156;
constexpr int kCurrentPathOnlyCheck = 1350;

const char* const kToolNames[kToolCount] = {
    "自由線モード",     "直線モード",     "四角形モード",     "四角形塗りつぶしモード", "多角形モード",
    "多角形塗りつぶしモード", "楕円モード", "楕円塗りつぶしモード", "ぼかしモード",       "指先モード",
    "覆い焼きモード",   "焼き込みモード", "塗りつぶしモード", "グラデーションモード",   "テキストモード",
    "矩形選択モード",   "自由線選択モード", "同一色選択モード", "矩形変形モード",       "自由変形モード",
};

// Slots 0 and 1 are the brushes, 2 and 3 the erasers: 127 crosses between the kinds, 128 stays within.
const int kBrushAndEraser[BrushParamDialog::kSlotCount] = {2, 3, 0, 1};
const int kWithinKind[BrushParamDialog::kSlotCount] = {1, 0, 3, 2};

// Where a move from current among count entries (index 0 the top) lands: -1 for none.
int MoveTarget(int command, int current, int count, int first)
{
    switch (command - first) {
    case 0: return 0;
    case 1: return current - 1;
    case 2: return current + 1;
    default: return count - 1;
    }
}

bool IsMove(int target, int current, int count)
{
    return target >= 0 && target <= count - 1 && target != current;
}

// The colour window swaps which of its two colours the pickers edit; both squares change their frame.
void SwapActiveColour(MainWindow& main)
{
    auto* colours = dynamic_cast<ColorDialog*>(main.colorWindow);
    if (!colours || !colours->IsReady())
        return;
    colours->activeIndex = colours->activeIndex == 1 ? 0 : 1;
    colours->DrawSwatch(0);
    colours->DrawSwatch(1);
    colours->UpdateControls();
}

void SwapBrushSlot(MainWindow& main, const int (&permutation)[BrushParamDialog::kSlotCount])
{
    auto* brushes = dynamic_cast<BrushParamDialog*>(main.brushParamWindow);
    if (!brushes || !brushes->IsReady())
        return;
    const int slot = brushes->currentSlot;
    if (slot < 0 || slot >= BrushParamDialog::kSlotCount)
        return;
    brushes->SwitchSlot(permutation[slot]);
}

void MoveCurrentLayer(DocumentWindow& document, int command)
{
    const int current = document.currentLayer;
    const int count = document.layers.GetCount();
    const int target = MoveTarget(command, current, count, kTopLayer);
    if (IsMove(target, current, count))
        document.SelectLayer(target, 1, 0, 1);
}

void MoveCurrentSubLayer(DocumentWindow& document, int command)
{
    const int layer = document.currentLayer;
    if (layer < 0 || layer >= document.layers.GetCount() || !document.layers[layer])
        return;
    LayerObject* parent = document.layers[layer];
    if (!parent->HasSubLayers(false))
        return;
    const int current = parent->GetCurrentSubLayer();
    const int count = parent->GetSubLayerCount();
    const int target = MoveTarget(command, current, count, kFirstSubLayer);
    if (IsMove(target, current, count))
        document.SelectSubLayer(layer, target, false, false, true, true, true);
}

// The window's check box follows the option; a model without a window only has the option.
void ToggleSubLayerRows(MainWindow& main)
{
    LayerDialog* layers = main.layerWindow;
    if (!layers)
        return;
    const bool show = !layers->subLayerOption;
    layers->subLayerOption = show ? 1 : 0;
    layers->RebuildList();
    if (auto* window = dynamic_cast<LayerDialogWindow*>(layers))
        window->SetShowSubLayers(show);
}

// The check box exists only while the path point sheet is the one shown; another sheet loads it from
// the option when it is shown.
void ToggleCurrentPathOnly(MainWindow& main, DocumentWindow* document)
{
    ModeToolBar* bar = main.modeToolBar;
    if (!bar)
        return;
    bar->options.pathShowCurrentOnly = bar->options.pathShowCurrentOnly ? 0 : 1;
    if (auto* sheets = dynamic_cast<KRWin32DialogWindow*>(bar)) {
        if (auto* check = sheets->FindItemAs<KRWin32DialogItemCheckBox>(kCurrentPathOnlyCheck))
            check->SetCheck(bar->options.pathShowCurrentOnly != 0);
    }
    if (!document)
        return;
    if (main.CommitDocumentEdits(document))
        document->ChangeTool(-1);
}

} // namespace

KRString ToolProcess::GetName()
{
    if (id >= kFirstTool && id < kFirstTool + kToolCount)
        return KRString(kToolNames[id - kFirstTool]);
    switch (id) {
    case kSwapColours: return KRString("描画色・背景色の入れ替え");
    case kSwapBrushAndEraser: return KRString("ブラシと消しゴムの入れ替え");
    case kSwapWithinKind: return KRString("ブラシ・消しゴム同士の入れ替え");
    case kTopLayer: return KRString("カレントレイヤーを一番上に移動");
    case kLayerAbove: return KRString("カレントレイヤーを上に移動");
    case kLayerBelow: return KRString("カレントレイヤーを下に移動");
    case kBottomLayer: return KRString("カレントレイヤーを一番下に移動");
    case kSubLayerRows: return KRString("サブレイヤーを表示／非表示");
    case kCurrentPathOnly: return KRString("カレントパスだけ表示の切り替え");
    case kFirstSubLayer: return KRString("カレントサブレイヤーを一番上に移動");
    case kPreviousSubLayer: return KRString("カレントサブレイヤーを上に移動");
    case kNextSubLayer: return KRString("カレントサブレイヤーを下に移動");
    case kLastSubLayer: return KRString("カレントサブレイヤーを一番下に移動");
    default: return KRString();
    }
}

// Nothing here is a document change of its own that dispatch would have to report, so every id
// answers -1; a missing window or document only means there is nothing to do.
int ToolProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    if (id >= kFirstTool && id < kFirstTool + kToolCount) {
        // No document is named: every open one takes the tool, the active one included.
        if (main->modeToolBar)
            main->modeToolBar->SetToolMode(id - kFirstTool, true, nullptr);
        return kCommandNothingDone;
    }
    switch (id) {
    case kSwapColours: SwapActiveColour(*main); break;
    case kSwapBrushAndEraser: SwapBrushSlot(*main, kBrushAndEraser); break;
    case kSwapWithinKind: SwapBrushSlot(*main, kWithinKind); break;
    case kTopLayer:
    case kLayerAbove:
    case kLayerBelow:
    case kBottomLayer:
        if (document)
            MoveCurrentLayer(*document, id);
        break;
    case kSubLayerRows: ToggleSubLayerRows(*main); break;
    case kCurrentPathOnly: ToggleCurrentPathOnly(*main, document); break;
    case kFirstSubLayer:
    case kPreviousSubLayer:
    case kNextSubLayer:
    case kLastSubLayer:
        if (document)
            MoveCurrentSubLayer(*document, id);
        break;
    default: break;
    }
    return kCommandNothingDone;
}
