/*
 * Holds a brush's settings together with two reference-counted pictures, and moves them to and
 * from binary records. Write puts out the newest layout; Read takes the fields in that same order,
 * skips those an older version lacks, and stores each value as soon as it passes its check. Copies
 * share the pictures instead of duplicating pixels, with one reference per holder that the
 * destructor gives back. The size and name helpers turn the settings into dab widths and labels,
 * scaling a pattern brush by its picture's larger side.
 */
#include "app/document/BrushObject.h"

#include <cmath>
#include <cstring>

#include "app/document/BrushTip.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

// A holder gives its reference back; the last holder destroys the picture.
void ReleasePicture(KRBitmapObject*& picture)
{
    if (picture)
        picture->Release();
    // Cleared so that the holder cannot give the same reference back twice.
    picture = nullptr;
}

// Sizes of pattern brushes are percentages of the picture's larger side.
bool SizesInRange(int32_t kind, float minSize, float size)
{
    // A size of 150 is valid for a pattern brush but refused for a circle or a tile, whose limit
    // is 100. The minimum may be 0 while the size itself may not.
    if (kind == kBrushPattern)
        return minSize >= 0.0f && minSize <= 200.0f && size >= 1.0f && size <= 200.0f;
    return minSize >= 0.0f && minSize <= 100.0f && size >= 0.2f && size <= 100.0f;
}

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// Reads a u8 switch (0 or 1) into the field; false when the byte is missing or out of range.
bool ReadSwitch(KRFile* file, uint8_t& field)
{
    uint8_t value = file->ReadByte(0);
    // The default of 0 is itself a valid switch value, so only the file's ok flag tells a missing
    // byte from a stored 0. The field keeps its old value on failure.
    if (!file->ok || value > 1)
        return false;
    field = value;
    return true;
}

bool ReadRanged(KRFile* file, int32_t& field, int32_t low, int32_t high)
{
    int32_t value = file->ReadInt32(0);
    // Both ends of the range are allowed. As with the switches, ok has to be tested because the
    // default 0 often lies within the range.
    if (!file->ok || !InRange(value, low, high))
        return false;
    field = value;
    return true;
}

// Records before version 4 keep the sizes as whole numbers.
bool ReadSize(KRFile* file, int32_t version, float& field)
{
    float value = version < 4 ? float(file->ReadInt32(0)) : file->ReadFloat(0.0f);
    // Only NaN is refused here. Negative and infinite sizes pass and are caught by SizesInRange
    // after the kind has been read.
    if (!file->ok || std::isnan(value))
        return false;
    field = value;
    return true;
}

// A name that a record cannot hold is cut to the longest prefix of whole characters that fits, so
// that the file stays readable; a double-byte character is never split.
int32_t StoredNameLength(const KRString& name)
{
    const int32_t length = name.GetLength() < 0 ? 0 : name.GetLength();
    if (length <= kBrushNameMax)
        return length;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.GetData());
    int32_t kept = 0;
    while (kept < kBrushNameMax) {
        const uint8_t c = bytes[kept];
        // These are the lead bytes of double-byte characters in code page 932. After eleven
        // single-byte characters a double-byte one would end at 13, over the limit of 12, so 11
        // bytes are kept; seven double-byte characters (14 bytes) are cut to six, exactly 12.
        const int32_t step = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
        if (kept + step > kBrushNameMax)
            break;
        kept += step;
    }
    return kept;
}

} // namespace

// Reads a KRcb chunk into a new picture named with the name; null when the chunk is bad.
KRBitmapObject* ReadPictureChunk(KRFile* file, const KRString& name, const KRBitmapChunkLimits* limits)
{
    auto* bitmap = new KRBitmap();
    if (!bitmap->ReadChunk(file, limits ? *limits : KRBitmapChunkLimits())) {
        // No picture object has taken the bitmap over yet, so a failed read has to delete it here.
        delete bitmap;
        return nullptr;
    }
    auto* object = new KRBitmapObject(bitmap);
    object->SetName(name);
    return object;
}

bool WritePicture(KRFile* file, bool wanted, KRBitmapObject* picture)
{
    // A wanted picture without a bitmap is written as the single byte 0 and counts as success, so
    // the switch and the presence of a chunk agree for the reader.
    KRBitmap* bitmap = wanted && picture ? picture->GetBitmap() : nullptr;
    if (!file->WriteByte(bitmap ? 1 : 0))
        return false;
    return !bitmap || bitmap->WriteChunk(file);
}

BrushPicture BrushPictureOf(KRBitmap* bitmap)
{
    BrushPicture result;
    if (!bitmap || !bitmap->IsPaletted() || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return result;
    // Row 0 is asked for only after the height is known to be at least 1. The result borrows this
    // pointer and owns nothing, so the bitmap must outlive its use.
    const uint8_t* rows = bitmap->ReadIndexRow(0);
    if (!rows)
        return result;
    result.width = bitmap->GetWidth();
    result.height = bitmap->GetHeight();
    result.stride = bitmap->GetIndexStride();
    result.rows = rows;
    return result;
}

BrushObject::BrushObject() : KRObject("") {}

BrushObject::BrushObject(const BrushObject& other) : KRObject(other.name)
{
    CopySettings(other);
    picture = other.picture;
    preview = other.preview;
    if (picture)
        picture->AddRef();
    if (preview)
        preview->AddRef();
    // The copy starts with no computed peak, whereas assignment takes over the other brush's
    // value.
    patternPeak = -1;
}

// References on the other brush's pictures are taken before ours are given back, so that a picture
// both brushes share survives the exchange.
BrushObject& BrushObject::operator=(const BrushObject& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    CopySettings(other);
    // SetPicture and SetPreview also release what this brush held before, which the copy
    // constructor need not do because its pointers start out null.
    SetPicture(other.picture);
    SetPreview(other.preview);
    patternPeak = other.patternPeak;
    return *this;
}

BrushObject::~BrushObject()
{
    ReleasePicture(picture);
    ReleasePicture(preview);
}

// Leaves out the name, the pictures and the pattern peak, which both callers handle themselves. A
// new setting has to be added here as well as in IsEqual, Read and Write, or copies, comparisons
// and records will lose it.
void BrushObject::CopySettings(const BrushObject& other)
{
    minSize = other.minSize;
    size = other.size;
    sizeJitter = other.sizeJitter;
    minDensity = other.minDensity;
    density = other.density;
    interval = other.interval;
    pressureSize = other.pressureSize;
    pressureDensity = other.pressureDensity;
    buildUp = other.buildUp;
    smooth = other.smooth;
    blur = other.blur;
    angle = other.angle;
    angleJitter = other.angleJitter;
    followDirection = other.followDirection;
    textureScale = other.textureScale;
    kind = other.kind;
    textureId = other.textureId;
}

void BrushObject::SetPicture(KRBitmapObject* value)
{
    // With the picture already held by this brush alone, the count goes from 1 to 2 and back to 1;
    // releasing first would take it to 0 and destroy the picture about to be stored.
    if (value)
        value->AddRef();
    ReleasePicture(picture);
    picture = value;
}

void BrushObject::SetPreview(KRBitmapObject* value)
{
    if (value)
        value->AddRef();
    ReleasePicture(preview);
    preview = value;
}

bool BrushObject::IsEqual(const BrushObject& other) const
{
    // A missing name and an empty one are the same name.
    const int32_t length = name.GetLength() > 0 ? name.GetLength() : 0;
    const int32_t otherLength = other.name.GetLength() > 0 ? other.name.GetLength() : 0;
    // The bytes are compared only when the length is above 0, so the data of an empty name is
    // never looked at.
    if (length != otherLength || (length && std::memcmp(name.GetData(), other.name.GetData(), size_t(length))))
        return false;
    // Sizes 10.0 and 10.00005 count as equal, 10.0 and 10.001 do not.
    if (std::fabs(minSize - other.minSize) >= 0.0001f || std::fabs(size - other.size) >= 0.0001f)
        return false;
    if (sizeJitter != other.sizeJitter || minDensity != other.minDensity || density != other.density ||
        interval != other.interval || pressureSize != other.pressureSize ||
        pressureDensity != other.pressureDensity || buildUp != other.buildUp || smooth != other.smooth ||
        blur != other.blur || angle != other.angle || angleJitter != other.angleJitter ||
        followDirection != other.followDirection || textureScale != other.textureScale || kind != other.kind)
        return false;
    // Two circles with picture ids 5 and 9 are equal when all else matches, since a circle does
    // not use the picture.
    return (kind != kBrushPattern && kind != kBrushTile) || textureId == other.textureId;
}

int32_t BrushObject::GetPictureSide() const
{
    KRBitmap* bitmap = picture ? picture->GetBitmap() : nullptr;
    if (!bitmap || !bitmap->IsPaletted())
        return 0;
    // A picture of 300 by 120 gives 300, the side that stands for 100 percent of a pattern brush's
    // size.
    return bitmap->GetWidth() > bitmap->GetHeight() ? bitmap->GetWidth() : bitmap->GetHeight();
}

KRString BrushObject::GetDefaultName() const
{
    KRString text;
    switch (kind) {
    case kBrushCircle:
        // The blurred name needs both settings: with smooth off, a blur of 30 still gives the
        // plain circle name.
        text = KRFormatString(smooth && blur > 0 ? "ぼかし%.1f" : "円形%.1f", double(size));
        break;
    case kBrushPattern: {
        double shown = size;
        // The label shows the real width instead of the percentage: size 50 with a picture side of
        // 240 reads 120.0. Without a bitmap the percentage itself is shown.
        if (picture && picture->GetBitmap())
            shown = size * GetPictureSide() / 100.0;
        text = KRFormatString("パターン%.1f", shown);
        break;
    }
    case kBrushTile:
        text = KRFormatString("タイル%.1f", double(size));
        break;
    default:
        break;
    }
    // Reached with empty text when the kind is none of the three.
    if (text.IsEmpty())
        text = "ブラシ";
    return text;
}

double BrushObject::GetSize(double pressure) const
{
    if (kind != kBrushCircle && kind != kBrushPattern && kind != kBrushTile)
        return 1.0;
    double low = minSize, high = size;
    // The percentages become widths here. With a picture side of 200, a minimum of 10 and a size
    // of 50 turn into 20 and 100.
    if (kind == kBrushPattern && picture && picture->GetBitmap()) {
        const double scale = GetPictureSide() / 100.0;
        low *= scale;
        high *= scale;
    }
    // Linear between the two ends: 20 and 100 at a pressure of 0.25 give 40. The pressure is not
    // clamped, so the caller has to keep it within 0 to 1. With the switch off the full size
    // applies at any pressure.
    return pressureSize ? (high - low) * pressure + low : high;
}

// Older records lack fields, which take their defaults: version 0 has no pressure-size switch (on),
// no direction switch or texture scale; versions below 2 no picture id, their picture's id being its
// CRC. The sizes are range-checked only once the kind is known.
bool BrushObject::Read(KRFile* file, int32_t version)
{
    return Read(file, version, nullptr, nullptr);
}

// Each call takes the next bytes of the file, so the order of the calls is the record's layout and
// cannot be changed. A field added later needs a version test and a default, as the branches below
// have, or older records would be read out of step.
bool BrushObject::Read(KRFile* file, int32_t version, const KRBitmapChunkLimits* pictureLimits,
                       const KRBitmapChunkLimits* previewLimits)
{
    if (!file)
        return false;
    int32_t length = file->ReadInt32(-1);
    // The length is checked before any name bytes are read, so a damaged count cannot ask for a
    // huge string.
    if (!file->ok || !InRange(length, 0, kBrushNameMax))
        return false;
    if (length > 0) {
        KRString text = file->ReadString(length);
        if (!file->ok || text.GetLength() != length)
            return false;
        name = text;
    } else {
        name = "";
    }
    if (!ReadSize(file, version, minSize) || !ReadSize(file, version, size))
        return false;
    if (!ReadRanged(file, sizeJitter, 0, 100) || !ReadRanged(file, minDensity, 0, 100) ||
        !ReadRanged(file, density, 1, 100) || !ReadRanged(file, interval, 1, 400))
        return false;
    if (version >= 1) {
        if (!ReadSwitch(file, pressureSize))
            return false;
    } else {
        pressureSize = 1;
    }
    if (!ReadSwitch(file, pressureDensity) || !ReadSwitch(file, buildUp) || !ReadSwitch(file, smooth))
        return false;
    if (!ReadRanged(file, blur, 0, 100) || !ReadRanged(file, angle, -180, 180) ||
        !ReadRanged(file, angleJitter, 0, 180))
        return false;
    if (version >= 1) {
        if (!ReadSwitch(file, followDirection) || !ReadRanged(file, textureScale, -100, 100))
            return false;
    } else {
        followDirection = 0;
        textureScale = 0;
    }
    // Limiting the kind to 0..2 means that a brush read successfully never reaches the fallback
    // branches for unknown kinds.
    if (!ReadRanged(file, kind, 0, 2) || !SizesInRange(kind, minSize, size))
        return false;
    if (version >= 2) {
        textureId = file->ReadUInt32(0);
        if (!file->ok)
            return false;
    } else {
        textureId = 0;
    }

    uint8_t hasPicture = 0;
    if (!ReadSwitch(file, hasPicture))
        return false;
    // A switch of 0 leaves the picture this brush already holds, so reading into a new brush is
    // what gives none.
    if (hasPicture) {
        KRBitmapObject* read = ReadPictureChunk(file, name, pictureLimits);
        if (!read)
            return false;
        // In versions below 2 only the picture object gets the CRC as its id; the brush's own
        // textureId stays 0.
        read->id = version >= 2 ? int32_t(textureId) : int32_t(read->GetBitmap()->GetCRC());
        SetPicture(read);
    }
    uint8_t hasPreview = 0;
    if (!ReadSwitch(file, hasPreview))
        return false;
    if (hasPreview) {
        KRBitmapObject* read = ReadPictureChunk(file, name, previewLimits);
        if (!read)
            return false;
        // The record has no id for a preview, whatever its version.
        read->id = 0;
        SetPreview(read);
    }
    return true;
}

// There is no version parameter: the caller has to record kBrushRecordVersion beside the data for
// Read to follow. Values are not range-checked here, so one outside the limits is written and then
// refused on reading. A failed write stops at once and leaves the record incomplete.
bool BrushObject::Write(KRFile* file, bool withPicture, bool withPreview) const
{
    if (!file)
        return false;
    const int32_t length = StoredNameLength(name);
    // The cut length is what goes into the count, so count and bytes agree. An empty name is the
    // count 0 alone.
    if (!file->WriteInt32(length) || (length > 0 && !file->Write(name.GetData(), 0, length)))
        return false;
    if (!file->WriteFloat(minSize) || !file->WriteFloat(size) || !file->WriteInt32(sizeJitter) ||
        !file->WriteInt32(minDensity) || !file->WriteInt32(density) || !file->WriteInt32(interval) ||
        !file->WriteByte(pressureSize) || !file->WriteByte(pressureDensity) || !file->WriteByte(buildUp) ||
        !file->WriteByte(smooth) || !file->WriteInt32(blur) || !file->WriteInt32(angle) ||
        !file->WriteInt32(angleJitter) || !file->WriteByte(followDirection) || !file->WriteInt32(textureScale) ||
        !file->WriteInt32(kind) || !file->WriteUInt32(textureId))
        return false;
    // Both switches are written even when no picture is wanted, because Read expects the two of
    // them, the picture's before the preview's.
    return WritePicture(file, withPicture, picture) && WritePicture(file, withPreview, preview);
}

// Adds no cleanup of its own; the base destructor gives the pictures back.
PathBrushObject::~PathBrushObject() = default;
