/*
 * Stores and restores a path layer's body: the raster body, the rasterised flag, the current
 * index, a brush table in the self-contained form, then the sub-layer count and one framed record
 * per sub-layer. ReadOwnBody and WriteOwnBody serve both forms and must keep the same order of
 * fields. ReadSubLayers and WriteSubLayers carry chosen sub-layers only, as a brush table, a count
 * and the same records, and put them in at the current index. Brushes are named by index, so the
 * table has to be at hand before the first record is read.
 */
#include "app/document/BrushObject.h"
#include "app/document/CountingFile.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathBrushTable.h"
#include "app/document/PathObject.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Documents from this version store sub-layers as framed records; older ones store bare path bodies.
constexpr int kVersionSubLayerRecords = 8;

uint32_t ClassOf(uint32_t tag)
{
    // The top byte holds the version character; without it, records of one kind compare equal
    // whatever their version.
    return tag & 0x00FFFFFF;
}

} // namespace

// A current index read from a record is brought into the list: tools index the list with it.
bool LayerObjectPath::ReadOwnBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion,
                                  bool withTable, PathBrushObject* const* table, int count)
{
    if (!stream)
        return false;
    if (typeTag == 0)
        typeTag = GetTypeTag();
    if (!AcceptsTypeTag(typeTag, kLayerTagPathLayer))
        return false;
    const char version = char(typeTag >> 24);
    // The base checks the tag against the raster class, so the tag is rebuilt with that class. The
    // version character is carried over because it decides there whether the pivot is read: from
    // '1' on it is.
    if (!LayerObjectDraw::ReadBody(document, stream, LayerTypeTag('L', 'n', 'm', version), documentVersion))
        return false;
    const uint8_t flag = stream->ReadByte(0);
    const int32_t current = stream->ReadInt32(0);
    if (!stream->ok)
        return false;
    rasterised = flag != 0;
    // Stored as read for now: the list is still empty, and clamping at this point would turn every
    // index into -1.
    currentSubLayer = current;
    KRArray<PathBrushObject*> ownTable;
    if (withTable) {
        if (!ReadPathBrushTable(document ? document : owner, stream, ownTable))
            return false;
        // From here on table points into ownTable, which therefore has to live until the entries
        // have been read.
        table = ownTable.GetData();
        count = ownTable.GetCount();
    }
    const int32_t n = stream->ReadInt32(0);
    if (!stream->ok)
        return false;
    // The self-contained form names its bare paths with the current tag, hdi with the record's.
    const char pathVersion = withTable ? '2' : version;
    const bool read = n <= 0 || ReadSubLayerEntries(document, stream, documentVersion, pathVersion, table, count, n,
                                                    false);
    // Appended entries bypass AddPointCounts, so the totals are counted here, after a failed read
    // too, for the sub-layers that did arrive.
    RecountPoints();
    ClampCurrent();
    return read;
}

bool LayerObjectPath::ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion)
{
    return ReadOwnBody(document, stream, typeTag, documentVersion, true, nullptr, 0);
}

bool LayerObjectPath::ReadBodyWithBrushes(DocumentWindow* document, KRFile* stream, uint32_t typeTag,
                                          int documentVersion, PathBrushObject* const* table, int count)
{
    return ReadOwnBody(document, stream, typeTag, documentVersion, false, table, count);
}

// Entries are added as they arrive, so a count far beyond the record fails at the first missing one
// without reserving anything. With insert they go in one after another from the current index (0
// when there is none); otherwise they are appended.
bool LayerObjectPath::ReadSubLayerEntries(DocumentWindow* document, KRFile* stream, int documentVersion,
                                          char pathVersion, PathBrushObject* const* table, int count, int32_t n,
                                          bool insert)
{
    DocumentWindow* doc = document ? document : owner;
    // Used when inserting: with current index 2, three records land at 2, 3 and 4, in the order of
    // the stream. A position beyond the list is cut to its end below.
    int at = currentSubLayer;
    if (insert && at < 0)
        at = 0;
    for (int32_t i = 0; i < n; i++) {
        LayerObject* layer = nullptr;
        if (documentVersion >= kVersionSubLayerRecords) {
            layer = ReadSubLayer(doc, stream, documentVersion, table, count);
        } else {
            // A bare body has neither tag, length nor header, so its kind is taken to be a path
            // and its tag is made up from pathVersion.
            auto* path = width > 0 && height > 0 ? new PathObject(doc, "", width, height) : new PathObject(doc);
            if (path->ReadBodyWithBrushes(doc, stream, LayerTypeTag('P', 't', 'D', pathVersion), documentVersion,
                                          table, count))
                layer = path;
            else
                delete path;
        }
        if (!layer)
            return false;
        const int placed = insert ? InsertSubLayer(at > subLayers.GetCount() ? subLayers.GetCount() : at, layer)
                                  : subLayers.Add(layer);
        // A failed placement has taken no reference, so the layer is deleted directly.
        if (placed < 0) {
            delete layer;
            return false;
        }
        // InsertSubLayer takes the list's reference itself; a plain Add does not.
        if (!insert)
            layer->AddRef();
        at = placed + 1;
    }
    return true;
}

// Kinds other than raster, text and path cannot live in a path layer; a record of one is skipped by
// its length and stands as an empty raster sub-layer, so that the sub-layers after it keep their
// places.
LayerObject* LayerObjectPath::ReadSubLayer(DocumentWindow* document, KRFile* source, int documentVersion,
                                           PathBrushObject* const* table, int count)
{
    if (!source)
        return nullptr;
    CountingFile stream(source);
    const uint32_t tag = stream.ReadUInt32(0);
    const uint32_t length = stream.ReadUInt32(0);
    if (!stream.ok)
        return nullptr;
    // The tag and length are not part of the length, so counting starts after them. With a length
    // of 120, header and body together must use exactly 120 bytes; 119 or 121 fails the check at
    // the end, since the next record would be read from the wrong place.
    stream.consumed = 0;
    DocumentWindow* doc = document ? document : owner;
    const bool sized = width > 0 && height > 0;
    LayerObject* layer = nullptr;
    bool read = false;
    // Kinds are compared without the version, but the body reader gets the full tag, as its layout
    // can depend on it.
    if (ClassOf(tag) == ClassOf(kLayerTagDraw) || ClassOf(tag) == ClassOf(kLayerTagPath)) {
        const bool isPath = ClassOf(tag) == ClassOf(kLayerTagPath);
        LayerObjectDraw* draw = nullptr;
        if (isPath)
            draw = sized ? new PathObject(doc, "", width, height) : new PathObject(doc);
        else
            draw = sized ? new LayerObjectDraw(doc, "", width, height) : new LayerObjectDraw(doc);
        layer = draw;
        read = draw->ReadHeader(&stream, documentVersion) &&
               (isPath ? static_cast<PathObject*>(draw)->ReadBodyWithBrushes(doc, &stream, tag, documentVersion,
                                                                            table, count)
                       : draw->ReadBody(doc, &stream, tag, documentVersion));
    } else if (ClassOf(tag) == ClassOf(kLayerTagText)) {
        layer = sized ? new LayerObjectText(doc, "", width, height) : new LayerObjectText(doc);
        read = layer->ReadHeader(&stream, documentVersion) && layer->ReadBody(doc, &stream, tag, documentVersion);
    } else {
        read = stream.SkipBytes(length);
        if (read)
            layer = sized ? new LayerObjectDraw(doc, "", width, height) : new LayerObjectDraw(doc);
    }
    if (!read || stream.consumed != int64_t(length)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

// Header and body are built in memory first: the record's length goes before them.
bool LayerObjectPath::WriteSubLayer(KRFile* stream, int index)
{
    // A negative index writes the current sub-layer. An empty entry has no record form, so it
    // makes the whole write fail.
    LayerObject* layer = GetSubLayer(index);
    if (!stream || !layer)
        return false;
    KRMemoryFile* body = KRCreateMemoryFile(8192);
    if (!body)
        return false;
    bool result = false;
    if (layer->WriteHeader(body) && layer->WriteBody(body)) {
        // The memory file was written from its start, so the position is the length. It is held to
        // INT32_MAX because Write takes a 32-bit signed size.
        const int64_t length = body->Tell();
        result = length >= 0 && length <= INT32_MAX && stream->WriteUInt32(layer->GetTypeTag()) &&
                 stream->WriteUInt32(static_cast<uint32_t>(length)) &&
                 (length == 0 || stream->Write(body->GetBuffer(), static_cast<int32_t>(length)));
    }
    delete body;
    return result;
}

bool LayerObjectPath::WriteOwnBody(KRFile* stream, bool withTable)
{
    // The current index is written as it stands; ReadOwnBody brings it into the list on the way
    // back.
    if (!stream || !LayerObjectDraw::WriteBody(stream) || !stream->WriteByte(rasterised ? 1 : 0) ||
        !stream->WriteInt32(currentSubLayer))
        return false;
    if (withTable && !WritePathBrushTable(stream, this, nullptr))
        return false;
    if (!stream->WriteInt32(subLayers.GetCount()))
        return false;
    for (int i = 0; i < subLayers.GetCount(); i++) {
        if (!WriteSubLayer(stream, i))
            return false;
    }
    return true;
}

bool LayerObjectPath::WriteBody(KRFile* stream)
{
    return WriteOwnBody(stream, true);
}

bool LayerObjectPath::WriteBodyWithoutBrushes(KRFile* stream)
{
    return WriteOwnBody(stream, false);
}

// A count of 0 or less reads nothing more. Sub-layers inserted before a failure stay.
int LayerObjectPath::ReadSubLayers(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion)
{
    // Returns the number of sub-layers put in, or -1 on failure.
    if (!stream)
        return -1;
    if (typeTag == 0)
        typeTag = GetTypeTag();
    if (!AcceptsTypeTag(typeTag, kLayerTagPathLayer))
        return -1;
    KRArray<PathBrushObject*> table;
    if (!ReadPathBrushTable(document ? document : owner, stream, table))
        return -1;
    const int32_t n = stream->ReadInt32(0);
    if (!stream->ok)
        return -1;
    bool read = true;
    if (n > 0)
        read = ReadSubLayerEntries(document, stream, documentVersion, '2', table.GetData(), table.GetCount(), n,
                                   true);
    // InsertSubLayer has already added each path's counts; this counts the totals afresh from the
    // list, also after a failure, when part of the sub-layers may be in.
    RecountPoints();
    if (!read)
        return -1;
    return n > 0 ? n : 0;
}

bool LayerObjectPath::WriteSubLayers(KRFile* stream, const KRArray<int>* indexes)
{
    if (!stream || !indexes || !WritePathBrushTable(stream, this, indexes) ||
        !stream->WriteInt32(indexes->GetCount()))
        return false;
    // Records follow the order of indexes, not of the list, and ReadSubLayers inserts them in that
    // order. The type tag is not written here: the reader gets it as an argument.
    for (int i = 0; i < indexes->GetCount(); i++) {
        if (!WriteSubLayer(stream, (*indexes)[i]))
            return false;
    }
    return true;
}
