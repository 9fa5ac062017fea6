#pragma once

#include <cstdint>

#include "foundation/core/KRObject.h"
#include "foundation/core/KRString.h"

class BrushTip;
class KRBitmap;
class KRBitmapObject;
class KRFile;
struct KRBitmapChunkLimits;

// Brush kinds: a computed disc, a picture's dark pixels, or a disc textured by a tile picture.
enum BrushKind : int32_t {
    kBrushCircle = 0,
    kBrushPattern = 1,
    kBrushTile = 2,
};

// The version every file or table of brush records is written with.
constexpr int32_t kBrushRecordVersion = 14;

// Longest brush name a record holds, in bytes (code page 932).
constexpr int32_t kBrushNameMax = 12;

// A brush's settings: the current brush, the per-kind brushes of the settings window, library
// entries and the copy a document paints with. The KRObject name is the brush's registered name.
class BrushObject : public KRObject {
public:
    BrushObject();
    // Shares both pictures; the pattern peak is computed again for the copy.
    BrushObject(const BrushObject& other);
    BrushObject& operator=(const BrushObject& other);
    ~BrushObject() override;

    // Same settings: sizes within 0.0001, every other value equal, the picture id only for pattern
    // and tile brushes. Pictures and previews are not compared.
    bool IsEqual(const BrushObject& other) const;
    // The name suggested when the user registers the brush.
    KRString GetDefaultName() const;
    // The dab width at a pressure of 0..1.
    double GetSize(double pressure) const;

    // One brush record of the given version; false at the first value out of range (the fields
    // read so far are kept).
    bool Read(KRFile* file, int32_t version);
    // The same with bounds on the picture and preview chunks (null: any), refused from their
    // headers before their pixels are read.
    bool Read(KRFile* file, int32_t version, const KRBitmapChunkLimits* pictureLimits,
              const KRBitmapChunkLimits* previewLimits);
    // The newest record; pictures only when their flag is set and the brush has them.
    bool Write(KRFile* file, bool withPicture, bool withPreview) const;

    // A new tip ready for drawing (the caller owns it), or null when a pattern or tile brush has
    // no picture.
    BrushTip* CreateBrushTip() const;

    // Replace a picture, taking a reference on the new one before giving back the old.
    void SetPicture(KRBitmapObject* value);
    void SetPreview(KRBitmapObject* value);

    // The larger side of the pattern or tile picture's 8-bit data; 0 without one.
    int32_t GetPictureSide() const;

    float minSize = 0.0f;
    float size = 16.0f;
    int32_t sizeJitter = 0;
    int32_t minDensity = 0;
    int32_t density = 100;
    int32_t interval = 20; // half-percent of the dab size
    uint8_t pressureSize = 1;
    uint8_t pressureDensity = 1;
    uint8_t buildUp = 1;
    uint8_t smooth = 1;
    int32_t blur = 0;
    int32_t angle = 0;
    int32_t angleJitter = 0;
    uint8_t followDirection = 0;
    int32_t textureScale = 0;
    int32_t kind = kBrushCircle;
    uint32_t textureId = 0;
    KRBitmapObject* picture = nullptr; // shared, one reference held
    KRBitmapObject* preview = nullptr; // shared, one reference held
    // Largest mask value of the pattern picture; -1 until a path stroke computes it.
    int32_t patternPeak = -1;

private:
    void CopySettings(const BrushObject& other);
};

// A brush in a document's path-brush list; equal brushes are shared by the paths.
class PathBrushObject : public BrushObject {
public:
    PathBrushObject() = default;
    explicit PathBrushObject(const BrushObject& brush) : BrushObject(brush) {}
    ~PathBrushObject() override;

    // Equal as path brushes, so that one may stand for the other: the same settings and the same
    // legacy values.
    bool Matches(const PathBrushObject& other) const
    {
        return IsEqual(other) && legacyA == other.legacyA && legacyB == other.legacyB;
    }

    // Values that path-brush tables of version 4 or lower keep after each brush.
    int32_t legacyA = 0;
    int32_t legacyB = 0;
    // 1-based number in the table being written; 0 when made, -1 after reading.
    int32_t tableNumber = 0;
};

// Reads a KRcb chunk into a new picture named with the name; null when the chunk is bad (limits
// null: any size and depth).
KRBitmapObject* ReadPictureChunk(KRFile* file, const KRString& name, const KRBitmapChunkLimits* limits);
// A u8 switch and, when it is 1, the picture's chunk: 1 only when wanted and the picture has a bitmap.
bool WritePicture(KRFile* file, bool wanted, KRBitmapObject* picture);

// Bytes of the 8-bit picture data as the brush code sees it: width and height 0 without indices.
struct BrushPicture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    const uint8_t* rows = nullptr; // expanded index rows, top row first
};

// Expands the picture and describes its 8-bit rows; all zero when it has none.
BrushPicture BrushPictureOf(KRBitmap* bitmap);
