/*
 * Reads and writes the body of a path record: the base layer's body, the rasterised flag, the
 * control points and then the fill. The reader branches on the document version to accept older
 * layouts, while the writer produces a single layout, so a field added to one must be added at the
 * same place in the other. Brushes are stored as numbers counted from 1 into the document's brush
 * table, which therefore has to be loaded before any path. Reading ends with a rebuild, because
 * the flattened geometry is not part of the fields handled here.
 */
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/PathObject.h"
#include "foundation/core/KRFile.h"

namespace {

// Files before this version keep no header in the path record and name every path "自由パス".
constexpr int kVersionWithHeader = 7;
constexpr int kVersionWithRasterisedFlag = 10;
constexpr int kVersionWithGradationScale = 11;
// Records up to this version store the outline gradation's reverse flag inverted.
constexpr int kLastVersionWithInvertedOutline = 11;
// Records up to this version know only the tile fill; their seed and colour live in the brush table.
constexpr int kLastVersionWithLegacyFill = 4;
constexpr int kFirstVersionWithFillSeed = 5;

// The value is overwritten even when the read fails, so callers must test the result before using
// it.
bool ReadInt(KRFile* stream, int32_t& value)
{
    value = stream->ReadInt32(0);
    return stream->ok;
}

bool ReadFloats(KRFile* stream, float* values, int n)
{
    // The floats are transferred as raw bytes, 24 for six of them, and a short read counts as
    // failure.
    const int32_t bytes = int32_t(sizeof(float)) * n;
    return stream->Read(values, bytes) == bytes;
}

} // namespace

void GetDocumentPathBrushes(DocumentWindow* document, PathBrushObject* const*& table, int& count)
{
    table = document ? document->pathBrushes.GetData() : nullptr;
    count = document ? document->pathBrushes.GetCount() : 0;
}

bool PathObject::ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion)
{
    PathBrushObject* const* table = nullptr;
    int count = 0;
    // With no document given, the owner's table serves instead, though the null document is still
    // passed on.
    GetDocumentPathBrushes(document ? document : owner, table, count);
    return ReadBodyWithBrushes(document, stream, typeTag, documentVersion, table, count);
}

// Control points are appended as their records arrive, so a large count in a short record fails at
// the first missing point. Every code is checked before it is kept: the renderer indexes tables
// with them.
bool PathObject::ReadBodyWithBrushes(DocumentWindow* document, KRFile* stream, uint32_t typeTag,
                                     int documentVersion, PathBrushObject* const* table, int count)
{
    if (!stream)
        return false;
    // A tag of 0 stands for this object's own type.
    if (typeTag == 0)
        typeTag = GetTypeTag();
    if (!AcceptsTypeTag(typeTag, kLayerTagPath))
        return false;
    // Just version 7 has its header read here. Later versions take neither branch and keep the
    // name as it stands.
    if (documentVersion == kVersionWithHeader) {
        if (!ReadHeader(stream, documentVersion))
            return false;
    } else if (documentVersion < kVersionWithHeader) {
        SetName("自由パス");
    }
    // The tag's top byte is its version. It is carried over into the base layer's tag so that the
    // base reader sees the same version.
    const char version = char(typeTag >> 24);
    if (!LayerObjectDraw::ReadBody(document, stream, LayerTypeTag('L', 'n', 'm', version), documentVersion))
        return false;
    // Older records hold no such byte; reading one would shift every field after it.
    if (documentVersion >= kVersionWithRasterisedFlag) {
        const uint8_t flag = stream->ReadByte(0);
        if (!stream->ok)
            return false;
        rasterised = flag != 0;
    }
    int32_t n = 0;
    if (!ReadInt(stream, n) || n < 0)
        return false;
    // From here on a failure leaves the object partly read, with the points that had arrived, so a
    // false result means it should be discarded.
    points.RemoveAll();
    for (int32_t i = 0; i < n; i++) {
        PathCPData data;
        if (!data.point.Read(stream, documentVersion, table, count))
            return false;
        if (points.Add(data) < 0)
            return false;
    }
    int32_t mode = 0;
    if (!ReadInt(stream, mode) || mode < kPathFillNone || mode > kPathFillGradation)
        return false;
    if (mode != kPathFillNone) {
        // In these old records any nonzero mode means the brush fill. The range check above has
        // already rejected invalid codes.
        if (documentVersion <= kLastVersionWithLegacyFill)
            mode = kPathFillBrush;
        int32_t area = 0;
        if (!ReadInt(stream, area) || area < 0 || area > kPathFillAreaMax)
            return false;
        fillArea = area;
        if (documentVersion >= kFirstVersionWithFillSeed) {
            fillSeed = stream->ReadInt32(0);
            fillColor = stream->ReadUInt32(0);
            if (!stream->ok)
                return false;
        }
    }
    fillMode = mode;
    if (mode == kPathFillBrush) {
        int32_t index = 0;
        if (!ReadInt(stream, index))
            return false;
        // Numbers count from 1, so 3 takes table[2]. With 0 no brush is looked up and fillBrush
        // stays as it was, whereas a number past the table or an empty slot fails the record.
        if (index > 0) {
            if (!table || index - 1 >= count || !table[index - 1])
                return false;
            PathBrushObject* brush = table[index - 1];
            SetBrush(brush);
            if (documentVersion <= kLastVersionWithLegacyFill) {
                fillSeed = brush->legacyA;
                fillColor = uint32_t(brush->legacyB);
            }
        }
    } else if (mode == kPathFillGradation) {
        int32_t type = 0;
        if (!ReadInt(stream, type) || type < 0 || type > kPathGradationMax)
            return false;
        // Zeroed because older records supply just the first four values, which leaves the contour
        // offset and scale at 0.
        float geometry[6] = {};
        if (!ReadFloats(stream, geometry, documentVersion >= kVersionWithGradationScale ? 6 : 4))
            return false;
        int32_t first = 0, second = 0;
        uint32_t colour = 0;
        if (!ReadInt(stream, first))
            return false;
        colour = stream->ReadUInt32(0);
        if (!stream->ok || !ReadInt(stream, second))
            return false;
        const uint8_t reversed = stream->ReadByte(0);
        if (!stream->ok)
            return false;
        // Assigned after the whole block has been read, so a record that breaks off inside it does
        // not leave a mixture of old and new gradation settings.
        gradationType = type;
        gradationStart.x = geometry[0];
        gradationStart.y = geometry[1];
        gradationEnd.x = geometry[2];
        gradationEnd.y = geometry[3];
        contourOffset = geometry[4];
        contourScale = geometry[5];
        gradationAlpha = first;
        gradationColor2 = colour;
        gradationAlpha2 = second;
        gradationReverse = reversed != 0;
        // A version 11 outline gradation stored with 1 becomes 0 here; other gradation types are
        // taken as stored. WriteBody writes the flag uninverted, which suits versions above 11.
        if (type == kPathGradationOutline && documentVersion <= kLastVersionWithInvertedOutline)
            gradationReverse = !gradationReverse;
    }
    // Scale 0 builds polylines, lengths and bounds but no screen points. Running out of memory
    // here fails the read.
    return Rebuild(0.0, true);
}

// A tile fill whose brush was never read (index 0 in its record) is written with index 0, so the
// path can be saved again and reads back the same.
bool PathObject::WriteBody(KRFile* stream)
{
    // Checked before the first byte goes out, since the reader would refuse such a mode.
    if (!stream || fillMode < kPathFillNone || fillMode > kPathFillGradation)
        return false;
    if (!LayerObjectDraw::WriteBody(stream) || !stream->WriteByte(rasterised ? 1 : 0) ||
        !stream->WriteInt32(points.GetCount()))
        return false;
    for (int i = 0; i < points.GetCount(); i++) {
        if (!points[i].point.Write(stream))
            return false;
    }
    if (!stream->WriteInt32(fillMode))
        return false;
    // The reader likewise expects nothing after a mode of none.
    if (fillMode == kPathFillNone)
        return true;
    if (!stream->WriteInt32(fillArea) || !stream->WriteInt32(fillSeed) || !stream->WriteUInt32(fillColor))
        return false;
    // The brush's tableNumber must already match its place in the table, counted from 1, or the
    // reader will pick another brush.
    if (fillMode == kPathFillBrush)
        return stream->WriteInt32(fillBrush ? fillBrush->tableNumber : 0);
    // A plain colour fill ends here, as its colour has just been written.
    if (fillMode != kPathFillGradation)
        return true;
    // The order must match the reader's geometry[0] to geometry[5].
    const float geometry[6] = {gradationStart.x, gradationStart.y, gradationEnd.x, gradationEnd.y, contourOffset,
                               contourScale};
    return stream->WriteInt32(gradationType) && stream->Write(geometry, int32_t(sizeof geometry)) &&
           stream->WriteInt32(gradationAlpha) && stream->WriteUInt32(gradationColor2) &&
           stream->WriteInt32(gradationAlpha2) && stream->WriteByte(gradationReverse ? 1 : 0);
}
