#include "app/render3d/LayerObjectEx.h"

#include <cstring>

#include "app/canvas/TabletStatus.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/ImageAccess.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

constexpr uint32_t kMaxBlendMode = 13;
constexpr uint32_t kMaxOpacity = 100;
constexpr uint32_t kMaxNameLength = 60;

uint32_t LoadUInt32(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

LayerObjectEx::LayerObjectEx(DocumentWindow* document, const char* text, ExLayerProcess* maker)
    : LayerObject(document, text), process(maker)
{
}

LayerObjectEx::~LayerObjectEx()
{
    DeleteSwapFile(true);
}

int LayerObjectEx::GetKind()
{
    return kLayerKindEx;
}

bool LayerObjectEx::IsExLayer(bool requireProcess)
{
    return !requireProcess || process != nullptr;
}

// The stored blend mode, opacity and group are checked but not taken: an extension layer always
// composites nothing. Every value is checked before the name is read, so a refused header leaves the
// layer as it was.
bool LayerObjectEx::ReadHeader(KRFile* stream, int)
{
    if (!stream)
        return false;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, 0, kHeaderSize) != kHeaderSize)
        return false;
    const uint32_t blend = LoadUInt32(header);
    const uint32_t opacityValue = LoadUInt32(header + 4);
    const int32_t flags = static_cast<int32_t>(LoadUInt32(header + 8));
    const int32_t group = static_cast<int32_t>(LoadUInt32(header + 12));
    const uint32_t nameLength = LoadUInt32(header + 16);
    if (blend > kMaxBlendMode || opacityValue > kMaxOpacity || group < 0 || nameLength > kMaxNameLength)
        return false;
    char text[kMaxNameLength + 1] = {};
    const int32_t length = static_cast<int32_t>(nameLength);
    if (length > 0 && stream->Read(text, 0, length) != length)
        return false;
    SetName(text);
    visible = (flags & kLayerFlagVisible) != 0;
    editDisabled = (flags & kLayerFlagEditDisabled) != 0;
    return true;
}

// The reader refuses a name longer than 60 bytes, so a longer one is cut there on a character
// boundary: a written layer always reads back.
bool LayerObjectEx::WriteHeader(KRFile* stream)
{
    if (!stream)
        return false;
    const int32_t nameLength = ImageLayerNameLength(name.GetData(), name.GetLength());
    const int32_t flags = (visible ? kLayerFlagVisible : 0) | (editDisabled ? kLayerFlagEditDisabled : 0);
    const int32_t block[5] = {0, 100, flags, 0, nameLength};
    return stream->WriteUInt32(GetTypeTag()) && stream->Write(block, static_cast<int32_t>(sizeof block)) &&
           (nameLength == 0 || stream->Write(name.GetData(), nameLength));
}

// The hdi record keeps only the visible flag: an edit-disabled layer comes back editable from a
// file, while the layer stream of the clipboard keeps the flag.
bool LayerObjectEx::WriteToSaver(HdiImageSaver* saver)
{
    if (!saver)
        return false;
    KRMemoryFile* body = KRCreateMemoryFile(8192);
    if (!body)
        return false;
    const bool result =
        WriteTaggedBody(body) && body->Seek(0, 0) &&
        saver->WriteLayerObject(name, 0, 100, visible != 0, false, false, false, 0, kHdiExLayerTag, body);
    delete body;
    return result;
}

bool LayerObjectEx::OnPointerDown(TabletStatus&, int, int, bool)
{
    return false;
}

void LayerObjectEx::OnPointerMove(const TabletStatus&) {}

int LayerObjectEx::OnPointerUp(const TabletStatus&)
{
    return -1;
}

void LayerObjectEx::OnEndEdit(const TabletStatus&) {}

KRString LayerObjectEx::GetStatusText(const TabletStatus&)
{
    return KRString();
}

int LayerObjectEx::OnRButtonDown(const TabletStatus&)
{
    return 0;
}

void LayerObjectEx::OnRButtonUp(const TabletStatus&) {}

void* LayerObjectEx::QueryByTag(int, intptr_t)
{
    return nullptr;
}

void LayerObjectEx::DrawOverlay(int, const VMRect*) {}

bool LayerObjectEx::OnToolCommand(int64_t, int64_t, const void*, int, const void*, int, bool)
{
    return false;
}

bool LayerObjectEx::EnumGuidePoints(ExLayerPointCallback, void*)
{
    return false;
}

bool LayerObjectEx::EnumLayerProcessGuidePoints(ExLayerPointCallback, void*)
{
    return false;
}

bool LayerObjectEx::SolveCameras()
{
    return false;
}
