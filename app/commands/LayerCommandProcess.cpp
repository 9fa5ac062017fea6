#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/FileImageAccess.h"
#include "app/document/LayerObject.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "app/shell/QuietFrame.h"
#include "foundation/core/KRPath.h"

namespace {

enum LayerCommandId : int {
    kAddDrawLayer = 32836,
    kAddTextLayer = 32895,
    kAddPathLayer = 33023,
    kDuplicate = 32840,
    kDelete = 32775,
    kRename = 32772,
    kMoveTop = 32846,
    kMoveUp = 32847,
    kMoveDown = 32848,
    kMoveBottom = 32849,
    kToggleVisible = 32858,
    kToggleOthersVisible = 32864,
    kMergeDown = 32855,
    kMergeGroup = 33002,
    kMergeVisible = 32866,
    kMergeAll = 32867,
    kImportFiles = 32872,
    kExportLayer = 32889,
    kCopyLayer = 32892,
    kCopyLayerImage = 32893,
};

// The sub-layer moves name their direction by the path menu's ids.
constexpr int kSubLayerMoveTop = 33107;
constexpr int kSubLayerMoveUp = 33108;
constexpr int kSubLayerMoveDown = 33109;
constexpr int kSubLayerMoveBottom = 33110;

constexpr char kRenamePrompt[] = "変更するレイヤーの名前を入力してください";
constexpr int kNameMinLength = 1;
constexpr int kNameMaxLength = 60;

struct LayerCommandName {
    int id;
    const char* name;
};

const LayerCommandName kNames[] = {
    {kAddDrawLayer, "描画レイヤーを追加"},
    {kAddTextLayer, "テキストレイヤーを追加"},
    {kAddPathLayer, "パスレイヤーを追加"},
    {kDuplicate, "選択レイヤーを複製"},
    {kDelete, "選択レイヤーを削除"},
    {kRename, "レイヤー名を変更"},
    {kMoveTop, "レイヤーを入れ替え：一番上に移動"},
    {kMoveUp, "レイヤーを入れ替え：上に移動"},
    {kMoveDown, "レイヤーを入れ替え：下に移動"},
    {kMoveBottom, "レイヤーを入れ替え：一番下に移動"},
    {kToggleVisible, "選択レイヤーを表示／非表示"},
    {kToggleOthersVisible, "選択レイヤー以外を表示／非表示"},
    {kMergeDown, "下のレイヤーと結合"},
    {kMergeGroup, "同じグループのレイヤーと結合"},
    {kMergeVisible, "表示されているレイヤーを結合"},
    {kMergeAll, "全てのレイヤーを結合"},
    {kImportFiles, "レイヤーにファイルを読み込む"},
    {kExportLayer, "レイヤーをファイルに保存"},
    {kCopyLayer, "レイヤーをクリップボードに保存"},
    {kCopyLayerImage, "レイヤーの画像をクリップボードに保存"},
};

// What a command acts on: the current layer c, and its current sub-layer t when the layer holds live
// sub-layers and that sub-layer exists (else -1). The layer window's display of sub-layers plays no
// part.
struct LayerTarget {
    int c = -1;
    int t = -1;
    LayerObject* object = nullptr; // the sub-layer or the layer; null without a current layer
};

LayerTarget FindTarget(DocumentWindow& d)
{
    LayerTarget target;
    target.c = d.currentLayer;
    if (target.c < 0 || target.c >= d.layers.GetCount())
        return target;
    LayerObject* layer = d.layers[target.c];
    target.object = layer;
    if (!layer || !layer->HasSubLayers(false))
        return target;
    const int t = layer->GetCurrentSubLayer();
    LayerObject* sub = t >= 0 && t < layer->GetSubLayerCount() ? layer->GetSubLayer(t) : nullptr;
    if (sub) {
        target.t = t;
        target.object = sub;
    }
    return target;
}

int Rename(MainWindow& main, DocumentWindow& d, const LayerTarget& target)
{
    if (!target.object)
        return kCommandNothingDone;
    KRString current = target.object->GetName();
    current.Terminate();
    const KRString name = AppRunNameEntry(&main, nullptr, current.GetData() ? current.GetData() : "", kRenamePrompt,
                                          kNameMinLength, kNameMaxLength);
    if (name.IsEmpty())
        return kCommandNothingDone;
    if (target.t >= 0)
        return d.RenameSubLayer(target.c, target.t, name, false);
    return d.RenameLayer(target.c, name, false);
}

// Each chosen file goes in at the same place. The first file that fails stops the import with its
// message and path; the files before it stay in. A later file must not hide the failure behind its
// own success, so the loop does not go on past it.
int ImportFiles(MainWindow& main, DocumentWindow& d, const LayerTarget& target)
{
    KRString folder = main.lastFolder;
    folder.Terminate();
    KRArray<KRString> paths;
    int loader = -1;
    if (!main.OpenFilesDialog(paths, loader, folder.GetData() ? folder.GetData() : "", nullptr))
        return kCommandNothingDone;
    int result = kCommandNothingDone;
    for (int i = 0; i < paths.GetCount(); i++) {
        KRString path = paths[i];
        path.Terminate();
        result = main.ImportLayersFromFile(&d, target.c, target.t, path.GetData(), paths.GetCount() == 1 ? loader : -1);
        if (result > 0) {
            main.errorPath = path;
            break;
        }
    }
    return result;
}

// The current layer alone written to a file of the saver the dialog leaves chosen, the first saver
// preselected. A saver whose own options dialog was cancelled (Begin below 0) writes nothing and
// reports nothing.
int ExportLayer(MainWindow& main, DocumentWindow& d, int layer)
{
    char path[MAX_PATH] = {};
    KRString folder;
    if (!d.filePath.IsEmpty())
        folder = KRGetDirectory(d.filePath.GetData(), false);
    folder.Terminate();
    int saver = 0;
    if (!AppSaveFileDialog(&main, &d, path, saver, folder.IsEmpty() ? nullptr : folder.GetData(), nullptr))
        return kCommandNothingDone;
    FileImageSaver* format = main.FindSaver(path, saver);
    if (!format) {
        main.errorPath = path;
        return kImageMessageSaveFailed;
    }
    bool written = false;
    {
        QuietFrame quiet(main);
        int32_t level = 1, keepAlpha = 0, threshold = 0;
        const int32_t begun = format->Begin(path, &level, &keepAlpha, &threshold, "");
        if (begun <= 0) {
            format->Finish(false);
            if (begun < 0)
                return kCommandNothingDone;
            main.errorPath = path;
            return kImageMessageSaveFailed;
        }
        const bool saved = d.SaveImage(format, level, keepAlpha != 0, threshold, layer);
        // A refused write is a failure even when the saver's finish has nothing to complain about.
        written = format->Finish(saved) && saved;
    }
    if (!written) {
        main.errorPath = path;
        return kImageMessageSaveFailed;
    }
    return kCommandDone;
}

int MoveTarget(DocumentWindow& d, const LayerTarget& target, int subLayerCommand, int to)
{
    if (target.t >= 0)
        return d.MoveSubLayer(target.c, target.t, subLayerCommand);
    return d.MoveLayer(to, target.c, false);
}

// Group 0 is no group: merging "the same group" then has nothing to merge.
int MergeGroup(DocumentWindow& d, const LayerTarget& target)
{
    const int group = target.object ? target.object->GetGroup() : 0;
    if (group <= 0)
        return kCommandNothingDone;
    if (target.t >= 0)
        return d.MergeSubLayers(target.c, false, group, false);
    return d.MergeLayers(false, group, false);
}

int MergeAll(DocumentWindow& d, const LayerTarget& target, bool visibleOnly)
{
    if (target.t >= 0)
        return d.MergeSubLayers(target.c, visibleOnly, 0, false);
    return d.MergeLayers(visibleOnly, 0, false);
}

} // namespace

KRString LayerCommandProcess::GetName()
{
    for (const LayerCommandName& entry : kNames) {
        if (entry.id == id)
            return KRString(entry.name);
    }
    return KRString();
}

int LayerCommandProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    if (!document || !main)
        return kCommandNothingDone;
    DocumentWindow& d = *document;
    const LayerTarget target = FindTarget(d);
    const int c = target.c;
    const int t = target.t;
    switch (id) {
    case kAddDrawLayer:
        return d.AddDrawLayer();
    case kAddTextLayer:
        return d.AddTextLayer(-1);
    case kAddPathLayer:
        return d.AddPathLayer(-1, nullptr);
    case kDuplicate:
        return t >= 0 ? d.DuplicateSubLayer(c, t) : d.DuplicateLayer(c);
    case kDelete:
        return t >= 0 ? d.DeleteSubLayer(c, t, false) : d.DeleteLayer(c, false, -1, true);
    case kRename:
        return Rename(*main, d, target);
    case kMoveTop:
        return MoveTarget(d, target, kSubLayerMoveTop, 0);
    case kMoveUp:
        return MoveTarget(d, target, kSubLayerMoveUp, c - 1);
    case kMoveDown:
        return MoveTarget(d, target, kSubLayerMoveDown, c + 1);
    case kMoveBottom:
        return MoveTarget(d, target, kSubLayerMoveBottom, d.layers.GetCount() - 1);
    case kToggleVisible:
        return t >= 0 ? d.ToggleSubLayerVisible(c, t) : d.SetLayerVisible(c, -1, false);
    case kToggleOthersVisible:
        return t >= 0 ? d.ToggleOtherSubLayersVisible(c, t) : d.SetOtherLayersVisible(c, KRArray<int>(), false, false);
    case kMergeDown:
        return t >= 0 ? d.MergeSubLayerDown(c, t + 1, t, false) : d.MergeLayerDown(c + 1, c, false);
    case kMergeGroup:
        return MergeGroup(d, target);
    case kMergeVisible:
        return MergeAll(d, target, true);
    case kMergeAll:
        return MergeAll(d, target, false);
    case kImportFiles:
        return ImportFiles(*main, d, target);
    case kExportLayer:
        return ExportLayer(*main, d, c);
    case kCopyLayer:
        return d.CopyLayerToClipboard(c, t);
    case kCopyLayerImage:
        return d.CopyLayerImageToClipboard(c, t);
    default:
        return kCommandNothingDone;
    }
}
