#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRString.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

class DocumentWindow;
class HdiImageSaver;
class KRFile;

// Layer kinds as GetKind answers them.
enum LayerKind : int {
    kLayerKindDraw = 2,      // raster layer
    kLayerKindText = 3,      // text layer
    kLayerKindPathLayer = 4, // path layer
    kLayerKindPath = 5,      // path object, a sub-layer of a path layer
    kLayerKindEx = 6,        // extension layer
};

// A layer type tag: three characters naming the class, then the version character, in memory order.
constexpr uint32_t LayerTypeTag(char a, char b, char c, char version)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(version)) << 24;
}

// The tags every stored layer carries (version character '2').
constexpr uint32_t kLayerTagDraw = LayerTypeTag('L', 'n', 'm', '2');
constexpr uint32_t kLayerTagText = LayerTypeTag('L', 't', 'x', '2');
constexpr uint32_t kLayerTagPathLayer = LayerTypeTag('L', 'p', 't', '2');
constexpr uint32_t kLayerTagPath = LayerTypeTag('P', 't', 'D', '2');

// Bits of the flags word in which every stored form keeps a layer's four booleans.
enum LayerFlag : int32_t {
    kLayerFlagVisible = 0x01,
    kLayerFlagMaskWithBelow = 0x02,
    kLayerFlagProtectOpacity = 0x04,
    kLayerFlagEditDisabled = 0x08,
};

// Base of every layer: the attributes all kinds share, the operations documents, commands, undo
// records and file formats call without knowing the kind, and the swap file into which a layer's
// pixels move when the pixel heap runs short. Reference counted through KRObject; the name is the
// KRObject name.
class LayerObject : public KRObject {
public:
    // The unique id is the owner's next layer id, which then goes up by one.
    LayerObject(DocumentWindow* owner, const char* name);
    // Deletes the layer's own swap file.
    ~LayerObject() override;
    LayerObject(const LayerObject&) = delete;
    LayerObject& operator=(const LayerObject&) = delete;

    // An empty layer of a kind read from a clipboard or paste stream: made for the document, then
    // its header read; null for an unknown kind or extension tag, or a failed header.
    static LayerObject* Create(DocumentWindow* document, KRFile* stream, int kind);
    // Whether a stored tag names the class of ownTag: the same three class characters and a version
    // character below '3'.
    static bool AcceptsTypeTag(uint32_t tag, uint32_t ownTag);

    virtual void Clear();
    virtual uint32_t GetTypeTag() = 0;
    virtual int GetKind() = 0;
    virtual KRString GetDisplayName() = 0;
    // A new layer, or null; a width or height of 0 or less keeps the size.
    virtual LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width,
                               int height) = 0;
    virtual bool IsVector(bool evenIfRasterised);
    virtual bool HasPixels();
    virtual bool IsText(bool evenIfRasterised);
    virtual bool IsPathLayer(bool evenIfRasterised);
    virtual bool IsPath(bool evenIfRasterised);
    virtual bool IsExLayer(bool flag);
    virtual bool HasSubLayers(bool evenIfRasterised);
    virtual int GetSubLayerCount();
    virtual LayerObject* GetSubLayer(int index);
    virtual void SetSubLayer(int index, LayerObject* layer);
    // The index used, or -1.
    virtual int InsertSubLayer(int index, LayerObject* layer);
    virtual bool RemoveSubLayer(int index);
    virtual int GetCurrentSubLayer();
    virtual void SetCurrentSubLayer(int index);
    // The current sub-layer of a layer that shows its sub-layers, which pixel work goes to; -1 for any
    // other layer, a path layer turned into pixels included (it shows its own pixels).
    int GetEditedSubLayer();
    // Widens rect by the tile rectangles of a sub-layer and of its clipping group.
    virtual void GetSubLayerBounds(int index, VMRect& rect);
    virtual bool IsUnrasterisedPath();
    // Sets the flag that a text, path layer or path object has been turned into pixels; kinds without
    // a vector form have none to set.
    virtual void SetRasterised(bool rasterised);
    virtual bool HasSwapFile();
    virtual bool SwapOut(const KRString& directory, bool ownPixels, bool subLayers);
    virtual bool SwapIn(bool subLayers);
    virtual bool DeleteSwapFile(bool subLayers);
    virtual bool ReadHeader(KRFile* stream, int documentVersion) = 0;
    virtual bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) = 0;
    virtual bool WriteHeader(KRFile* stream) = 0;
    virtual bool WriteBody(KRFile* stream) = 0;
    virtual bool WriteToSaver(HdiImageSaver* saver) = 0;
    // The number of sub-layers read, or -1.
    virtual int ReadSubLayers(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion);
    virtual bool WriteSubLayers(KRFile* stream, const KRArray<int>* indexes);
    virtual void GetBounds(VMRect& rect, bool fromTileRects, bool inclusive);
    virtual bool CanSetBlendMode();
    virtual bool CanSetOpacity();
    virtual bool CanMaskWithBelow();
    virtual bool IsPixelEditable();
    virtual int GetGroup();
    virtual void RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over);
    virtual void Composite(KRPixel64* dst, int width, int height, const VMRect& clip, uint8_t* mask, int flags,
                           uint8_t maskFlags, const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                           const VMRect& limitRect, bool protect);
    virtual void CopyPixels(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip);
    virtual bool PastePixels(const KRPixel64* src, int width, int height, const VMRect& rect, bool erase,
                             const uint8_t* limitMask, const VMRect& limitRect, bool protect);
    virtual void GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& rect);
    // Owner, visible, editing disabled, blend mode, opacity, mask with below and protect opacity;
    // neither the name, the unique id nor the group.
    virtual bool CopyAttributes(LayerObject* target);

    // The body in its tagged framing: the type tag, the body's i32 length, then the body as WriteBody
    // makes it. False when the body cannot be written or reaches 2^31 bytes.
    bool WriteTaggedBody(KRFile* stream);

    // The four booleans as the stored flags word, and back (other bits ignored).
    int32_t GetFlagsWord() const;
    void SetFlagsWord(int32_t flags);

    DocumentWindow* owner = nullptr; // not owned
    int32_t blendMode = 0;           // 0 to 13
    int32_t opacity = 100;           // percent
    uint8_t maskWithBelow = 0;       // clipped by the layer at the next index
    uint8_t protectOpacity = 0;      // painting keeps the existing alpha
    uint8_t visible = 1;
    uint8_t editDisabled = 0;
    int32_t uniqueId = 0;            // names the swap file
    KRString swapPath;               // the swap file; empty while the pixels are in memory

protected:
    // The display name of a kind: its format with the blend mode's name for "%s".
    KRString FormatDisplayName(const char* format) const;
    // The sub-layer half of SwapOut and SwapIn, which every kind shares.
    bool SwapOutSubLayers(const KRString& directory);
    bool SwapInSubLayers();
};
