#include <cstring>

#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/ImageAccess.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

constexpr int32_t kMaxBlendMode = 13;
constexpr int32_t kMaxNameLength = 60;
// Documents up to this version store the header without the group.
constexpr int kLastVersionWithoutGroup = 8;

bool ReadInt(KRFile* stream, int32_t& value)
{
    value = stream->ReadInt32(0);
    return stream->ok;
}

} // namespace

// Every value is checked before it is stored, so a header that fails leaves the layer's attributes
// as they were; negative values fail each range check.
bool LayerObjectDraw::ReadHeader(KRFile* stream, int documentVersion)
{
    if (!stream)
        return false;
    int32_t mode = 0, opacityValue = 0, flags = 0, groupValue = 0, nameLength = 0;
    if (!ReadInt(stream, mode) || !ReadInt(stream, opacityValue) || !ReadInt(stream, flags))
        return false;
    if (documentVersion > kLastVersionWithoutGroup && !ReadInt(stream, groupValue))
        return false;
    if (!ReadInt(stream, nameLength))
        return false;
    if (mode < 0 || mode > kMaxBlendMode || opacityValue < 0 || opacityValue > 100 || groupValue < 0 ||
        nameLength < 0 || nameLength > kMaxNameLength)
        return false;
    char text[kMaxNameLength + 1] = {};
    if (nameLength > 0 && stream->Read(text, nameLength) != nameLength)
        return false;
    text[nameLength] = 0;
    SetName(text);
    SetFlagsWord(flags);
    blendMode = mode;
    opacity = opacityValue;
    group = groupValue;
    return true;
}

// One 20-byte block, then the name's bytes without a terminator. The reader refuses a name longer than
// 60 bytes, so a longer one is cut there on a character boundary: a written layer always reads back.
bool LayerObjectDraw::WriteHeader(KRFile* stream)
{
    if (!stream || !SwapIn(false))
        return false;
    const int32_t nameLength = ImageLayerNameLength(name.GetData(), name.GetLength());
    const int32_t block[5] = {blendMode, opacity, GetFlagsWord(), group, nameLength};
    if (!stream->Write(block, static_cast<int32_t>(sizeof block)))
        return false;
    return nameLength == 0 || stream->Write(name.GetData(), nameLength);
}

// The tile count is taken as a promise only: tiles are appended as their records arrive, so a large
// count in a short record fails at the first missing tile without reserving anything. Tiles of a
// layer never overlap, and every operation relies on it, so a record whose tiles do fails. Tiles
// read before a failure stay; the caller deletes the layer.
bool LayerObjectDraw::ReadBody(DocumentWindow*, KRFile* stream, uint32_t typeTag, int)
{
    if (!stream)
        return false;
    if (typeTag == 0)
        typeTag = GetTypeTag();
    if (!AcceptsTypeTag(typeTag, kLayerTagDraw))
        return false;
    int32_t count = 0;
    if (!ReadInt(stream, count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; i++) {
        int32_t v[4];
        for (int32_t& value : v) {
            if (!ReadInt(stream, value))
                return false;
        }
        const VMRect rect(v[0], v[1], v[2], v[3]);
        // Sides worked out in 64 bits: corners far apart must not wrap into a valid size.
        const int64_t w = int64_t(v[2]) - v[0], h = int64_t(v[3]) - v[1];
        if (w < 1 || w > ImageBlock::kMaxSide || h < 1 || h > ImageBlock::kMaxSide)
            return false;
        for (int t = 0; t < tiles.GetCount(); t++) {
            if (RectsOverlap(tiles[t]->rect, rect))
                return false;
        }
        auto* tile = new ImageBlock(rect);
        if (!tile->HasPixels() || !tile->ReadPixels(stream) || tiles.Add(tile) < 0) {
            delete tile;
            return false;
        }
    }
    if ((typeTag >> 24) >= uint32_t('1')) {
        const uint8_t set = stream->ReadByte(0);
        if (!stream->ok)
            return false;
        float xy[2];
        if (stream->Read(xy, static_cast<int32_t>(sizeof xy)) != static_cast<int32_t>(sizeof xy))
            return false;
        pivotSet = set != 0;
        pivotX = xy[0];
        pivotY = xy[1];
    }
    const VMRect area(0, 0, width > 0 ? width : ImageBlock::kMaxSide, height > 0 ? height : ImageBlock::kMaxSide);
    if (!Crop(area, true))
        return false;
    UpdateThumbnail(VMRect(0, 0, width, height));
    return true;
}

bool LayerObjectDraw::WriteBody(KRFile* stream)
{
    if (!stream || !SwapIn(false))
        return false;
    if (!stream->WriteInt32(tiles.GetCount()))
        return false;
    for (int i = 0; i < tiles.GetCount(); i++) {
        if (!tiles[i]->Write(stream))
            return false;
    }
    return stream->WriteByte(pivotSet ? 1 : 0) && stream->WriteFloat(pivotX) && stream->WriteFloat(pivotY);
}

// The body is built in memory first because the saver needs its length before the bytes.
bool LayerObjectDraw::WriteToSaver(HdiImageSaver* saver)
{
    if (!saver)
        return false;
    KRMemoryFile* body = KRCreateMemoryFile(8192);
    if (!body)
        return false;
    bool written = false;
    if (auto* pathLayer = dynamic_cast<LayerObjectPath*>(this))
        written = pathLayer->WriteBodyWithoutBrushes(body);
    else
        written = WriteBody(body);
    const bool result = written && body->Seek(0, 0) &&
                        saver->WriteLayerObject(name, blendMode, opacity, visible != 0, maskWithBelow != 0,
                                                protectOpacity != 0, editDisabled != 0, group, GetTypeTag(), body);
    delete body;
    return result;
}
