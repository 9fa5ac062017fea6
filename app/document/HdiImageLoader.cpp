#include "app/document/HdiImageLoader.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/CountingFile.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathBrushTable.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRInflateFile.h"

namespace {

// Files before this version have no path-brush table.
constexpr int32_t kVersionPathBrushes = 2;

uint32_t ClassOf(uint32_t tag)
{
    return tag & 0x00FFFFFF;
}

} // namespace

HdiImageLoader::HdiImageLoader() : NativeImageLoader(kHdiMagic)
{
    groupBeforeName = true;
}

// The base destructor cannot reach OnRelease any more, so the stream over the reader goes here.
HdiImageLoader::~HdiImageLoader()
{
    OnRelease();
}

KRString HdiImageLoader::GetDescription()
{
    return KRString(kHdiDescription);
}

KRString HdiImageLoader::GetExtension()
{
    return KRString(kHdiExtension);
}

bool HdiImageLoader::OnOpened()
{
    file = new KRInflateFile();
    return file->Attach(reader, false);
}

void HdiImageLoader::OnRelease()
{
    delete file;
    file = nullptr;
    document = nullptr;
}

// The layer index is not used: records come in stream order.
bool HdiImageLoader::GetLayerInfo(int32_t, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                                  int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                                  int32_t* editDisabled, int32_t* group, int32_t*)
{
    return ReadRecord(true, false, name, nameSize, blendMode, opacity, visible, maskWithBelow, protectOpacity,
                      editDisabled, group, nullptr);
}

// The count is only a promise: brushes are added as their records arrive, so a count near 2^31 in a
// short stream fails at the first missing brush without sizing anything by it.
bool HdiImageLoader::ReadPathBrushes(DocumentWindow* target, KRArray<PathBrushObject*>* table)
{
    document = target;
    if (!valid)
        return false;
    if (version < kVersionPathBrushes)
        return true;
    const int32_t count = file->ReadInt32(0);
    if (!file->ok || count < 0 || !document)
        return Invalidate();
    if (table)
        table->RemoveAll();
    for (int32_t i = 0; i < count; i++) {
        PathBrushObject* brush = AdoptPathBrush(document, ReadPathBrushRecord(file, version), table != nullptr);
        if (!brush || (table && table->Add(brush) < 0))
            return Invalidate();
    }
    return true;
}

// Every record's length is checked against what its reader consumed: a reader that stopped short or
// ran on would leave the stream in the wrong place for every record after it. Only tags no reader
// knows are skipped by their length.
LayerObject* HdiImageLoader::ReadLayerObject(const char* name, int32_t layerWidth, int32_t layerHeight,
                                             const KRArray<PathBrushObject*>& brushes)
{
    if (!valid)
        return nullptr;
    CountingFile stream(file);
    const uint32_t tag = stream.ReadUInt32(0);
    const uint32_t length = stream.ReadUInt32(0);
    if (!stream.ok) {
        Invalidate();
        return nullptr;
    }
    stream.consumed = 0;
    LayerObject* layer = nullptr;
    bool read = false;
    const uint32_t kind = ClassOf(tag);
    if (kind == ClassOf(kLayerTagDraw)) {
        layer = new LayerObjectDraw(document, name, layerWidth, layerHeight);
        read = layer->ReadBody(document, &stream, tag, version);
    } else if (kind == ClassOf(kLayerTagText)) {
        layer = new LayerObjectText(document, name, layerWidth, layerHeight);
        read = layer->ReadBody(document, &stream, tag, version);
    } else if (kind == ClassOf(kLayerTagPathLayer)) {
        auto* pathLayer = new LayerObjectPath(document, name, layerWidth, layerHeight);
        layer = pathLayer;
        read = pathLayer->ReadBodyWithBrushes(document, &stream, tag, version, brushes.GetData(), brushes.GetCount());
    } else if (kind == ClassOf(kHdiExLayerTag)) {
        const uint32_t exTag = stream.ReadUInt32(0);
        stream.ReadUInt32(0); // the inner length: the record's own length is the one checked
        MainWindow* main = GetMainWindow();
        ExLayerProcess* process = stream.ok && main ? main->FindExLayerProcess(exTag) : nullptr;
        layer = process ? process->CreateLayer(document) : nullptr;
        if (layer) {
            layer->SetName(name ? name : "");
            read = layer->ReadBody(document, &stream, exTag, version);
        }
    } else {
        read = stream.SkipBytes(length);
        if (read)
            layer = new LayerObjectDraw(document, name, layerWidth, layerHeight);
    }
    if (!read || stream.consumed != int64_t(length)) {
        delete layer;
        Invalidate();
        return nullptr;
    }
    return layer;
}
