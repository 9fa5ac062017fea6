#pragma once

#include <cstdint>

#include "app/document/NativeImage.h"
#include "foundation/core/KRArray.h"

class DocumentWindow;
class KRInflateFile;
class LayerObject;
class PathBrushObject;

// The hdi stream: the native frame with the magic "KRim", then (from version 2) the path-brush
// table, then each layer as its information block around its type tag, body length and stored body.
constexpr uint32_t kHdiMagic = 0x6D69524B; // "KRim" in byte order
// The file type in the open and save dialogs, and its extension.
constexpr char kHdiDescription[] = "ハルドイメージファイル";
constexpr char kHdiExtension[] = "hdi";
// The type tag of an extension layer's record; its body starts with the layer's own tag.
constexpr uint32_t kHdiExLayerTag = 0x0078654C; // 'L' 'e' 'x' 0

// Reads hdi streams: the document takes the image information through ImageAccess, then the path
// brushes and each layer through ReadPathBrushes and ReadLayerObject (GetLayerInfo before each).
class HdiImageLoader : public NativeImageLoader {
public:
    HdiImageLoader();
    ~HdiImageLoader() override;

    // The layer information block (with the group at every version) and the name; the sub-layer
    // count stays as the caller set it.
    bool GetLayerInfo(int32_t layer, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                      int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                      int32_t* group, int32_t* subLayerCount) override;

    KRString GetDescription() override;
    KRString GetExtension() override;

    // Reads the path-brush table into the document's path-brush list; with a table (a document that
    // takes in the layers of a file) equal brushes the document has are used instead of new ones and
    // the table lists what the file's indexes mean. The document is the owner of the layers read
    // after it, so this comes first.
    virtual bool ReadPathBrushes(DocumentWindow* document, KRArray<PathBrushObject*>* table);
    // The next layer, made with the name and size, its paths' brush indexes into brushes; null when
    // it cannot be read (the loader is then no longer valid).
    virtual LayerObject* ReadLayerObject(const char* name, int32_t width, int32_t height,
                                         const KRArray<PathBrushObject*>& brushes);

protected:
    bool OnOpened() override;
    void OnRelease() override;

private:
    KRInflateFile* file = nullptr; // the decompressed stream as a KRFile, over the reader
    DocumentWindow* document = nullptr;
};
