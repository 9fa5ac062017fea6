#include "app/panels/ToolOptions.h"

#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"

namespace {

constexpr char kOptionsTag[4] = {'O', 'P', 't', 'i'};
constexpr uint32_t kOptionsVersion = 5;
// A face name longer than this cannot name an installed font; it ends the reading like any value
// out of range rather than have the reader take whatever length the file claims.
constexpr int32_t kFaceLimit = 255;

// One field at a time: every read checks the stream and the range, and the caller stops at the first
// failure so that the fields already taken keep their new values.
class OptionsReader {
public:
    explicit OptionsReader(KRFile& file) : file(file) {}

    bool Flag(uint8_t& target)
    {
        const uint8_t value = file.ReadByte(0);
        if (!file.ok)
            return false;
        target = value != 0 ? 1 : 0;
        return true;
    }
    bool Int(int32_t& target, int32_t low, int32_t high)
    {
        int32_t value = 0;
        if (!Peek(value, low, high))
            return false;
        target = value;
        return true;
    }
    // Reads and checks without storing.
    bool Peek(int32_t& value, int32_t low, int32_t high)
    {
        value = file.ReadInt32(0);
        return file.ok && value >= low && value <= high;
    }
    bool Face(KRString& target)
    {
        const int32_t length = file.ReadInt32(0);
        if (!file.ok || length <= 0 || length > kFaceLimit)
            return false;
        KRString face = file.ReadString(length);
        if (!file.ok || face.GetLength() != length)
            return false;
        target = face;
        return true;
    }
    // Version 0 kept the angle as a whole number of degrees.
    bool Angle(double& target, bool whole)
    {
        const double value = whole ? double(file.ReadInt32(0)) : file.ReadDouble(0.0);
        // Written so that a NaN fails the test too.
        if (!file.ok || !(value >= -360.0 && value <= 360.0))
            return false;
        target = value;
        return true;
    }

private:
    KRFile& file;
};

bool ReadBody(OptionsReader& in, uint32_t version, ToolOptions& o, TextSheetValues& text, int& textFields)
{
    for (int i = 0; i < 8; i++) {
        if (version >= 3 && !in.Flag(o.centreStart[i]))
            return false;
        if (!in.Flag(o.outlineWithBrush[i]) || !in.Int(o.outlinePosition[i], -100, 100) ||
            !in.Flag(o.outlineAntialias[i]))
            return false;
    }
    if (!in.Int(o.polygonSides[0], 3, 360) || !in.Int(o.polygonSides[1], 3, 360))
        return false;
    int32_t dropped = 0;
    if (version <= 1 && !in.Peek(dropped, INT32_MIN, INT32_MAX))
        return false;
    const int effects = version <= 1 ? 3 : 4;
    for (int j = 0; j < effects; j++) {
        if (!in.Int(o.effectStrength[j], 0, 100) || !in.Flag(o.effectUseMerged[j]))
            return false;
    }
    for (int32_t& blur : o.blurAmount) {
        if (!in.Int(blur, 0, 100))
            return false;
    }
    for (uint8_t& antialias : o.areaAntialias) {
        if (!in.Flag(antialias))
            return false;
    }
    for (int j = 0; j < 2; j++) {
        if (!in.Int(o.tolerance[j], 0, 100) || !in.Flag(o.nonAdjacent[j]) || !in.Flag(o.testMerged[j]))
            return false;
    }
    // Kind 4 (the outline gradation) exists only on path layers; older files could hold it for the
    // drawing kind, which is then passed over and keeps its value.
    int32_t kind = 0;
    if (!in.Peek(kind, 0, 4))
        return false;
    if (kind < 4)
        o.gradationKind[0] = kind;
    if (!in.Int(o.gradationForeAlpha, 0, 100) || !in.Flag(o.gradationUseBack) ||
        !in.Int(o.gradationBackAlpha, 0, 100) || !in.Flag(o.gradationReverse))
        return false;

    if (!in.Face(text.face))
        return false;
    textFields = 1;
    if (!in.Int(text.size, 1, 1000))
        return false;
    textFields = 2;
    if (!in.Flag(text.bold) || !in.Flag(text.italic) || !in.Flag(text.antialias))
        return false;
    textFields = 3;
    if (!in.Int(text.colorChoice, 0, 1))
        return false;
    textFields = 4;
    if (!in.Flag(text.vertical))
        return false;
    textFields = 5;

    if (!in.Angle(o.transformAngle, version == 0) || !in.Flag(o.transformBilinear) ||
        !in.Flag(o.transformAntialias))
        return false;
    if (version <= 1)
        return true;
    if (version >= 5 && !in.Flag(o.transformBoundaryAlpha))
        return false;
    if (!in.Flag(o.pathSelectDrawn))
        return false;
    if (version >= 3 && !in.Flag(o.pathConnect))
        return false;
    if (!in.Flag(o.snapToPath) || !in.Flag(o.snapToGrid) || !in.Flag(o.pathShowCurrentOnly) ||
        !in.Flag(o.transformBrushSize) || !in.Flag(o.transformDisplayLayers))
        return false;
    if (!in.Int(o.gradationKind[1], 0, 4))
        return false;

    // The four path fill values form one record of the fill engine, so they are taken only together.
    int32_t color = 0;
    int32_t area = 0;
    int32_t target = 0;
    int32_t generate = 0;
    if (!in.Peek(color, 0, 3) || !in.Peek(area, 0, 5))
        return false;
    if (version >= 4) {
        if (!in.Peek(target, 0, 2) || !in.Peek(generate, 0, 2))
            return false;
    } else {
        // Versions 2 and 3 kept two switches: "only the same group" and "make a new path".
        uint8_t sameGroup = 0;
        uint8_t generated = 0;
        if (!in.Flag(sameGroup) || !in.Flag(generated))
            return false;
        target = sameGroup ? 0 : 2;
        generate = generated ? 2 : 0;
    }
    o.pathFillColor = color;
    o.pathFillArea = area;
    o.pathFillTarget = target;
    o.pathFillGenerate = generate;
    return true;
}

} // namespace

ToolOptionsReadResult ReadToolOptions(KRFile& file, ToolOptions& options, TextSheetValues& text)
{
    ToolOptionsReadResult result;
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, kOptionsTag, &version) || version > kOptionsVersion)
        return result;
    result.header = true;
    OptionsReader in(file);
    result.complete = ReadBody(in, version, options, text, result.textFields);
    return result;
}

bool WriteToolOptions(KRFile& out, const ToolOptions& o, const TextSheetValues& text)
{
    bool ok = WriteSettingsHeader(out, kOptionsTag, kOptionsVersion);
    for (int i = 0; i < 8 && ok; i++) {
        ok = out.WriteByte(o.centreStart[i]) && out.WriteByte(o.outlineWithBrush[i]) &&
             out.WriteInt32(o.outlinePosition[i]) && out.WriteByte(o.outlineAntialias[i]);
    }
    ok = ok && out.WriteInt32(o.polygonSides[0]) && out.WriteInt32(o.polygonSides[1]);
    for (int j = 0; j < 4 && ok; j++)
        ok = out.WriteInt32(o.effectStrength[j]) && out.WriteByte(o.effectUseMerged[j]);
    for (int j = 0; j < 4 && ok; j++)
        ok = out.WriteInt32(o.blurAmount[j]);
    for (int j = 0; j < 3 && ok; j++)
        ok = out.WriteByte(o.areaAntialias[j]);
    for (int j = 0; j < 2 && ok; j++)
        ok = out.WriteInt32(o.tolerance[j]) && out.WriteByte(o.nonAdjacent[j]) && out.WriteByte(o.testMerged[j]);
    ok = ok && out.WriteInt32(o.gradationKind[0]) && out.WriteInt32(o.gradationForeAlpha) &&
         out.WriteByte(o.gradationUseBack) && out.WriteInt32(o.gradationBackAlpha) &&
         out.WriteByte(o.gradationReverse);
    ok = ok && out.WriteLString(text.face) && out.WriteInt32(text.size) && out.WriteByte(text.bold) &&
         out.WriteByte(text.italic) && out.WriteByte(text.antialias) && out.WriteInt32(text.colorChoice) &&
         out.WriteByte(text.vertical);
    ok = ok && out.WriteDouble(o.transformAngle) && out.WriteByte(o.transformBilinear) &&
         out.WriteByte(o.transformAntialias) && out.WriteByte(o.transformBoundaryAlpha);
    ok = ok && out.WriteByte(o.pathSelectDrawn) && out.WriteByte(o.pathConnect) && out.WriteByte(o.snapToPath) &&
         out.WriteByte(o.snapToGrid) && out.WriteByte(o.pathShowCurrentOnly) &&
         out.WriteByte(o.transformBrushSize) && out.WriteByte(o.transformDisplayLayers);
    ok = ok && out.WriteInt32(o.gradationKind[1]) && out.WriteInt32(o.pathFillColor) &&
         out.WriteInt32(o.pathFillArea) && out.WriteInt32(o.pathFillTarget) && out.WriteInt32(o.pathFillGenerate);
    return ok;
}
