#pragma once

#include <cstdint>

#include "app/document/NativeImage.h"
#include "foundation/core/KRString.h"

class DocumentWindow;
class KRFile;

// Writes hdi streams: the document hands over the image information through ImageAccess, then its
// path brushes and each layer, which writes its own stored body through WriteLayerObject.
class HdiImageSaver : public NativeImageSaver {
public:
    HdiImageSaver();
    ~HdiImageSaver() override;

    KRString GetDescription() override;
    KRString GetExtension() override;

    // Numbers the document's path brushes that some path uses (1-based, list order) and writes them.
    virtual bool WritePathBrushes(DocumentWindow* document);
    // One layer record; body is positioned at its start and its remaining bytes are the stored body.
    virtual bool WriteLayerObject(const KRString& name, int32_t blendMode, int32_t opacity, bool visible,
                                  bool maskWithBelow, bool protectOpacity, bool editDisabled, int32_t group,
                                  uint32_t typeTag, KRFile* body);
};
