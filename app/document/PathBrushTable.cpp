#include "app/document/PathBrushTable.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/TextureListDialog.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

// Tables up to this version carry five legacy fields after each brush.
constexpr int32_t kLastVersionWithLegacyFields = 4;

KRBitmapObject* FindBrushPicture(uint32_t id)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return nullptr;
    KRBitmapObject* picture = main->textureListWindow ? main->textureListWindow->FindTextureImage(id) : nullptr;
    if (!picture && main->brushListWindow)
        picture = main->brushListWindow->FindPatternImage(id);
    return picture;
}

// A pattern brush without its picture cannot draw at all, so it becomes a plain circle of the
// default size, and the document re-renders its paths with it after the load.
void AttachPicture(DocumentWindow* document, PathBrushObject* brush)
{
    if (brush->kind != kBrushPattern && brush->kind != kBrushTile)
        return;
    if (KRBitmapObject* picture = FindBrushPicture(brush->textureId)) {
        brush->SetPicture(picture);
        brush->textureId = static_cast<uint32_t>(picture->id);
        brush->patternPeak = -1;
        return;
    }
    if (brush->kind == kBrushPattern) {
        brush->minSize = 0.0f;
        brush->size = 16.0f;
        brush->kind = kBrushCircle;
        document->pathBrushPictureMissing = 1;
    }
}

void Collect(PathBrushObject* brush, KRArray<PathBrushObject*>& list)
{
    if (brush && list.Find(brush) < 0 && list.Add(brush) >= 0)
        brush->tableNumber = list.GetCount();
}

} // namespace

PathBrushObject* ReadPathBrushRecord(KRFile* stream, int32_t version)
{
    if (!stream)
        return nullptr;
    auto* brush = new PathBrushObject();
    brush->tableNumber = -1;
    bool good = brush->Read(stream, version);
    if (good && version <= kLastVersionWithLegacyFields) {
        const int32_t a = stream->ReadInt32(0);
        const int32_t b = stream->ReadInt32(0);
        stream->ReadInt32(0);
        const int32_t percent = stream->ReadInt32(0);
        const uint8_t first = stream->ReadByte(0);
        const uint8_t second = stream->ReadByte(0);
        good = stream->ok && percent >= 0 && percent <= 100 && first <= 1 && second <= 1;
        brush->legacyA = a;
        brush->legacyB = b;
    }
    if (!good) {
        delete brush;
        return nullptr;
    }
    return brush;
}

PathBrushObject* AdoptPathBrush(DocumentWindow* document, PathBrushObject* brush, bool match)
{
    if (!document || !brush) {
        delete brush;
        return nullptr;
    }
    if (match) {
        for (int i = 0; i < document->pathBrushes.GetCount(); i++) {
            PathBrushObject* known = document->pathBrushes[i];
            if (known && known->Matches(*brush)) {
                delete brush;
                return known;
            }
        }
    }
    if (document->pathBrushes.Add(brush) < 0) {
        delete brush;
        return nullptr;
    }
    brush->AddRef();
    AttachPicture(document, brush);
    return brush;
}

// The count is only a promise: entries are added as their records arrive, so a huge count in a short
// record fails at the first missing brush without reserving anything.
bool ReadPathBrushTable(DocumentWindow* document, KRFile* stream, KRArray<PathBrushObject*>& table)
{
    table.RemoveAll();
    if (!stream)
        return false;
    const int32_t count = stream->ReadInt32(0);
    const int32_t version = stream->ReadInt32(0);
    if (!stream->ok || count < 0 || version < 0 || version > kBrushRecordVersion)
        return false;
    for (int32_t i = 0; i < count; i++) {
        PathBrushObject* brush = AdoptPathBrush(document, ReadPathBrushRecord(stream, version), true);
        if (!brush || table.Add(brush) < 0)
            return false;
    }
    return true;
}

// Rasterised paths are written with their whole records, brush indexes included, so their brushes
// belong in the table as much as those of live paths: a reader refuses an index beyond it.
bool WritePathBrushTable(KRFile* stream, LayerObjectPath* layer, const KRArray<int>* indexes)
{
    if (!stream || !layer)
        return false;
    KRArray<PathBrushObject*> list;
    const int n = indexes ? indexes->GetCount() : layer->GetSubLayerCount();
    for (int i = 0; i < n; i++) {
        const int index = indexes ? (*indexes)[i] : i;
        if (index < 0 || index >= layer->GetSubLayerCount())
            continue;
        auto* path = dynamic_cast<PathObject*>(layer->subLayers[index]);
        if (!path)
            continue;
        for (int p = 0; p < path->points.GetCount(); p++)
            Collect(path->points[p].point.brush, list);
        if (path->fillMode == kPathFillBrush)
            Collect(path->fillBrush, list);
    }
    if (!stream->WriteInt32(list.GetCount()) || !stream->WriteInt32(kBrushRecordVersion))
        return false;
    for (int i = 0; i < list.GetCount(); i++) {
        if (!list[i]->Write(stream, false, false))
            return false;
    }
    return true;
}
