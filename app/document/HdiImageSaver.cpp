#include "app/document/HdiImageSaver.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/HdiImageLoader.h"
#include "foundation/core/KRMemoryFile.h"

HdiImageSaver::HdiImageSaver() : NativeImageSaver(kHdiMagic)
{
    groupBeforeName = true;
}

HdiImageSaver::~HdiImageSaver() = default;

KRString HdiImageSaver::GetDescription()
{
    return KRString(kHdiDescription);
}

KRString HdiImageSaver::GetExtension()
{
    return KRString(kHdiExtension);
}

// A brush whose only reference is the list's own is used by no path and is left out; the numbers of
// the others are what the path records written after the table refer to.
bool HdiImageSaver::WritePathBrushes(DocumentWindow* document)
{
    if (!valid || !document)
        return valid = false;
    KRMemoryFile* table = KRCreateMemoryFile(8192);
    if (!table)
        return valid = false;
    int32_t count = 0;
    for (int i = 0; i < document->pathBrushes.GetCount(); i++) {
        PathBrushObject* brush = document->pathBrushes[i];
        if (!brush)
            continue;
        brush->tableNumber = brush->refCount > 1 ? ++count : 0;
    }
    bool ok = table->WriteInt32(count);
    for (int i = 0; ok && i < document->pathBrushes.GetCount(); i++) {
        PathBrushObject* brush = document->pathBrushes[i];
        if (brush && brush->tableNumber > 0)
            ok = brush->Write(table, false, false);
    }
    const int64_t size = table->Tell();
    ok = ok && size <= INT32_MAX && Put(table->GetBuffer(), static_cast<int32_t>(size));
    delete table;
    if (!ok)
        valid = false;
    return valid;
}

// The information block goes through the checks every native record gets, so a saved file always
// opens again; the body is copied piece by piece from where the stream stands.
bool HdiImageSaver::WriteLayerObject(const KRString& name, int32_t blendMode, int32_t opacity, bool visible,
                                     bool maskWithBelow, bool protectOpacity, bool editDisabled, int32_t group,
                                     uint32_t typeTag, KRFile* body)
{
    if (!valid || !body)
        return valid = false;
    KRString text = name;
    text.Terminate();
    if (!WriteRecord(text.GetData() ? text.GetData() : "", blendMode, opacity, visible, maskWithBelow,
                     protectOpacity, editDisabled, group, false, 0))
        return false;
    const int64_t size = body->GetSize() - body->Tell();
    if (size < 0 || size >= (int64_t(1) << 31))
        return valid = false;
    const uint32_t frame[2] = {typeTag, static_cast<uint32_t>(size)};
    if (!Put(frame, sizeof frame))
        return false;
    uint8_t piece[65536];
    for (int64_t left = size; left > 0;) {
        const int32_t n = left > int64_t(sizeof piece) ? int32_t(sizeof piece) : static_cast<int32_t>(left);
        if (body->Read(piece, 0, n) != n || !Put(piece, n))
            return valid = false;
        left -= n;
    }
    return true;
}
