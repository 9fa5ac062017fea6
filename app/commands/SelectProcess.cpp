/*
 * Runs the selection commands and the two transform resets on a document, with the command's id
 * choosing the menu name and the operation. Execute sends the id to one DocumentWindow operation
 * and hands back that operation's result. Blur, shrink and expand first ask for an amount in a
 * dialog and keep it in the main window, which supplies the starting value for the next run in
 * whichever document. The layer and tile commands first look for an edited sub-layer and choose
 * their target by it.
 */
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/SelectDialogs.h"
#include "app/document/LayerObject.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int32_t kCommandSelectAll = 32814;
constexpr int32_t kCommandDeselect = 32817;
constexpr int32_t kCommandInvert = 32818;
constexpr int32_t kCommandBlur = 32819;
constexpr int32_t kCommandShrink = 33012;
constexpr int32_t kCommandExpand = 33014;
constexpr int32_t kCommandByOpacity = 32874;
constexpr int32_t kCommandToLayer = 32877;
constexpr int32_t kCommandTile = 33021;
constexpr int32_t kCommandResetPivot = 33058;
constexpr int32_t kCommandResetRegion = 33060;

// The current layer's current sub-layer when it is a live path layer, else -1 (the layer itself).
int CurrentSubLayer(DocumentWindow& document)
{
    const int index = document.currentLayer;
    // The bounds must be tested before the entry itself is looked at; a document with no current
    // layer then gives -1 like a plain layer does.
    if (index < 0 || index >= document.layers.GetCount() || !document.layers[index])
        return -1;
    return document.layers[index]->GetEditedSubLayer();
}

// The amount setting of a dialog command is replaced only by an amount the user accepted.
int RunBlur(DocumentWindow& document)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    const int amount = SelectGradationDialog::Run(main, &document, main->selectionBlur);
    // Zero or less means no amount was accepted, so neither the remembered setting nor the
    // selection is touched.
    if (amount <= 0)
        return kCommandNothingDone;
    // Stored before the operation runs, so the amount is kept even when the document answers with
    // a message number.
    main->selectionBlur = amount;
    return document.BlurSelection(amount, false);
}

int RunZoom(DocumentWindow& document, bool shrink)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    // A reference, so that the accepted amount lands in the field of the chosen direction; shrink
    // and expand remember their amounts separately.
    int32_t& setting = shrink ? main->selectionShrink : main->selectionExpand;
    // The limit depends on this document's dimensions and is worked out for each run, while the
    // remembered setting is shared by all documents.
    const int maximum = SelectZoomDialog::GetMaximum(document.width, document.height);
    const int amount = SelectZoomDialog::Run(main, &document, shrink, setting, maximum);
    if (amount <= 0)
        return kCommandNothingDone;
    setting = amount;
    return shrink ? document.ShrinkSelection(amount, false) : document.ExpandSelection(amount, false);
}

} // namespace

KRString SelectProcess::GetName()
{
    switch (id) {
    case kCommandSelectAll: return KRString("全てを選択");
    case kCommandDeselect: return KRString("選択を解除");
    case kCommandInvert: return KRString("選択範囲を反転");
    case kCommandBlur: return KRString("選択範囲をぼかす");
    case kCommandShrink: return KRString("選択範囲を縮小");
    case kCommandExpand: return KRString("選択範囲を拡大");
    case kCommandByOpacity: return KRString("レイヤーの不透明度で選択");
    case kCommandToLayer: return KRString("選択範囲をレイヤー化");
    case kCommandTile: return KRString("選択画像をタイリング");
    case kCommandResetPivot: return KRString("ピボットを初期化");
    case kCommandResetRegion: return KRString("変形領域を初期化");
    default: return KRString();
    }
}

bool SelectProcess::IsCommitRequired()
{
    // Every id but the two resets answers true, an unknown one included.
    return id != kCommandResetPivot && id != kCommandResetRegion;
}

// The document operation's result: 0 done, -1 nothing done (also a cancelled dialog), or a message
// number. The selection operations run as the user's own, never as a replay.
int SelectProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    DocumentWindow& d = *document;
    switch (id) {
    case kCommandSelectAll: return d.SelectAll(false);
    case kCommandDeselect: return d.Deselect(false);
    case kCommandInvert: return d.InvertSelection(false);
    case kCommandBlur: return RunBlur(d);
    case kCommandShrink: return RunZoom(d, true);
    case kCommandExpand: return RunZoom(d, false);
    case kCommandByOpacity: return d.SelectByLayerOpacity(-1, -1, 0, false);
    case kCommandToLayer: {
        const int subLayer = CurrentSubLayer(d);
        // Sub-layer 0 is a real target, hence the test for >= 0: 0 goes to SelectionToSubLayer,
        // and only -1 falls through to the whole layer.
        return subLayer >= 0 ? d.SelectionToSubLayer(-1, subLayer) : d.SelectionToLayer(-1);
    }
    case kCommandTile: {
        const int subLayer = CurrentSubLayer(d);
        return subLayer >= 0 ? d.TileSelectionInSubLayer(-1, subLayer) : d.TileSelection(-1);
    }
    case kCommandResetPivot: return d.ResetTransformPivot();
    case kCommandResetRegion: return d.ResetTransformRegion();
    default: return kCommandNothingDone;
    }
}
