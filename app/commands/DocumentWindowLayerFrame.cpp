// What every layer command shares: the default names and the naming of new layers, the group
// numbers, making a layer current, putting a layer into the stack, and the frame of refusal, pending
// edits and window refreshes that the commands run around their own steps.
#include <algorithm>
#include <cstdint>

#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainWindow.h"

namespace {

// The bases of the names new layers get, in the order the name test tries them; the first names
// new raster layers.
const char* const kDefaultLayerNames[] = {
    "描画レイヤー", "テキストレイヤー", "パスレイヤー", "自由パス", "直線パス",     "四角形パス",
    "多角形パス",   "円パス",           "塗りパス",     "カメラレイヤー", "モデルレイヤー", "シーンレイヤー",
};

LayerDialog* LayerWindow()
{
    MainWindow* main = GetMainWindow();
    return main ? main->layerWindow : nullptr;
}

} // namespace

// A name counts as a default one only when a base is followed by a number other than 0 that fits
// 32 bits: the base alone, the base with 0 or with a letter are names the user chose.
bool DocumentWindow::IsDefaultLayerName(const KRString& name)
{
    for (const char* base : kDefaultLayerNames) {
        if (KRParseIntAfterPrefix(name, base) != 0)
            return true;
    }
    return false;
}

// The highest number is kept in 64 bits: a name carrying the largest 32-bit number must still give
// a next name one above it instead of wrapping to a negative one.
KRString DocumentWindow::MakeUniqueLayerName(const char* base)
{
    const KRString prefix(base ? base : "");
    int64_t highest = 0;
    for (int i = 0; i < layers.GetCount(); i++) {
        LayerObject* layer = layers[i];
        if (!layer)
            continue;
        highest = std::max<int64_t>(highest, KRParseIntAfterPrefix(layer->GetName(), prefix));
        for (int j = 0; j < layer->GetSubLayerCount(); j++) {
            if (LayerObject* sub = layer->GetSubLayer(j))
                highest = std::max<int64_t>(highest, KRParseIntAfterPrefix(sub->GetName(), prefix));
        }
    }
    return KRFormatString("%s%lld", prefix.GetData() ? prefix.GetData() : "", static_cast<long long>(highest + 1));
}

// Only layers backed by pixels carry a group; group 0 is "no group" and never shared.
bool DocumentWindow::IsGroupShared(int group)
{
    if (group < 1)
        return false;
    int count = 0;
    for (int i = 0; i < layers.GetCount(); i++) {
        if (layers[i] && layers[i]->HasPixels() && layers[i]->GetGroup() == group)
            count++;
    }
    return count >= 2;
}

int DocumentWindow::GetFreeLayerGroup()
{
    int group = 1;
    for (int i = 0; i < layers.GetCount(); i++) {
        if (layers[i] && layers[i]->HasPixels() && layers[i]->GetGroup() == group) {
            group++;
            i = -1;
        }
    }
    return group;
}

// Refusal and prologue of every layer command: while a tool's pointer operation is in progress, or
// when a pending transform cannot be applied, the command must leave everything as it was, the
// pending edits included.
bool DocumentWindow::BeginLayerCommand()
{
    return toolMode == -1 && CommitPendingEdits();
}

void DocumentWindow::FullLayerWindowRefresh()
{
    LayerDialog* dialog = LayerWindow();
    if (!dialog)
        return;
    dialog->UpdatePropertyControls();
    dialog->RebuildList();
}

void DocumentWindow::RefreshLayerList()
{
    if (LayerDialog* dialog = LayerWindow())
        dialog->RefreshList();
}

void DocumentWindow::RefreshPreview()
{
    MainWindow* main = GetMainWindow();
    PreviewWindow* preview = main ? main->previewWindow : nullptr;
    if (preview && preview->shownDocument)
        preview->UpdateImage(nullptr, false, true);
}

// After the current layer changed: the current sub-layer of a path layer becomes the one path
// editing works on, and the path object it holds becomes the edited path (one reference kept).
void DocumentWindow::SyncCurrentPath()
{
    if (!IsPathLayerActive(true) || currentLayer < 0 || currentLayer >= layers.GetCount())
        return;
    LayerObject* layer = layers[currentLayer];
    if (!layer || !layer->HasSubLayers(false))
        return;
    const int sub = layer->GetCurrentSubLayer();
    if (sub < -1 || sub >= layer->GetSubLayerCount())
        return;
    PathObject* path = nullptr;
    if (layer->IsPathLayer(false) && sub >= 0)
        path = static_cast<LayerObjectPath*>(layer)->GetPathAt(sub, false);
    layer->SetCurrentSubLayer(sub);
    editPathIndex.layer = currentLayer;
    editPathIndex.subLayer = sub;
    if (sub >= 0)
        HoldEditedPath(path);
}

// Arguments: selectRow, noCommit, refreshWindow as flags. The index is not checked: callers pass a
// valid one. 0, or -1 when refused.
int DocumentWindow::SelectLayer(int index, int selectRow, int noCommit, int refreshWindow)
{
    if (!noCommit && !BeginLayerCommand())
        return -1;
    currentLayer = index;
    LayerDialog* dialog = LayerWindow();
    if (selectRow && dialog)
        dialog->SelectRowOfLayer(index);
    if (refreshWindow && dialog) {
        dialog->UpdatePropertyControls();
        dialog->RefreshList();
        dialog->SelectLayer(index);
    }
    SyncCurrentPath();
    return 0;
}

// Puts the layer at the index (negative: the current layer's, so it lands above it) and makes it
// current, taking one reference. It records nothing: the command that calls it records its own
// steps, and the replay of those steps passes fromHistory. 0, or -1 when refused.
int DocumentWindow::InsertLayer(int index, LayerObject* layer, bool refresh, bool)
{
    if (!BeginLayerCommand())
        return -1;
    if (!layer)
        return -1;
    if (index < 0)
        index = currentLayer;
    index = std::clamp(index, 0, layers.GetCount());
    // The stack's growth is the only thing that can fail once the prologue ran: out of memory.
    if (layers.InsertAt(index, layer) < 0)
        return 2;
    layer->AddRef();
    RecountPathLayerPoints(layer);
    currentLayer = index;
    if (refresh && !offscreen) {
        FullLayerWindowRefresh();
        UpdateCanvas(nullptr, false, false);
        RefreshPreview();
    }
    SyncCurrentPath();
    return 0;
}
