#include "app/document/LayerObjectText.h"

#include <cmath>
#include <cstring>

#include <windows.h>

#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/ui/KRWin32Font.h"

namespace {

constexpr int32_t kMaxFaceLength = 1039;
// Counts and lengths come from the file: the arrays grow as their entries arrive, at most this many
// at a time, so that a huge count in a short record fails at its end instead of allocating first.
constexpr int32_t kReadChunk = 4096;
// Far beyond any canvas, and half of what a 32-bit integer holds, so that differences of two corners
// still fit one.
constexpr double kMaxCornerMagnitude = 1e9;

// Appends an entry read from the record. The array grows by as much as it holds, so that a record of
// many entries is copied a few times over rather than once per thousand (the array's own step);
// it still never holds more than twice what the record delivered.
template <class T>
bool AddRead(KRArray<T>& array, const T& value)
{
    const int count = array.GetCount();
    if (count == array.GetCapacity() && count >= kReadChunk && !array.SetSize(count, count))
        return false;
    return array.Add(value) >= 0;
}

bool ReadInt(KRFile* stream, int32_t& value)
{
    value = stream->ReadInt32(0);
    return stream->ok;
}

bool ReadFloat(KRFile* stream, float& value)
{
    value = stream->ReadFloat(0.0f);
    return stream->ok;
}

bool ReadRect(KRFile* stream, VMRect& rect)
{
    int32_t v[4];
    for (int32_t& value : v) {
        if (!ReadInt(stream, value))
            return false;
    }
    rect = VMRect(v[0], v[1], v[2], v[3]);
    return true;
}

bool WriteRect(KRFile* stream, const VMRect& rect)
{
    return stream->WriteInt32(rect.left) && stream->WriteInt32(rect.top) && stream->WriteInt32(rect.right) &&
           stream->WriteInt32(rect.bottom);
}

bool ReadFlag(KRFile* stream, uint8_t& flag)
{
    flag = stream->ReadByte(0) != 0 ? 1 : 0;
    return stream->ok;
}

// Corners become pixel positions: a value that is no number, or lies so far beyond any canvas that
// the conversion to integers would overflow, cannot be one.
bool IsCanvasCoordinate(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kMaxCornerMagnitude;
}

// The face as the application knows it: an installed face is kept, any other takes the default. A
// program that found no installed faces has no default to offer and keeps the face.
KRString InstalledFace(MainWindow* main, const KRString& face)
{
    const int count = main->fontFaces.GetCount();
    if (count == 0)
        return face;
    for (int i = 0; i < count; i++) {
        if (main->fontFaces[i].Compare(face) == 0)
            return face;
    }
    if (main->defaultFontFace >= 0 && main->defaultFontFace < count)
        return main->fontFaces[main->defaultFontFace];
    return face;
}

// A font entry of the record as read. Only the entries some style uses become fonts, so a record
// cannot make more fonts than it has characters, however many entries it lists.
struct FontEntry {
    int32_t faceOffset = 0; // into the record's face bytes, zero-terminated there
    int32_t size = 0;
    bool bold = false;
    bool italic = false;
    bool antiAliased = false;
    KRWin32FontObject* font = nullptr; // found or described when the first style asks for it
};

// The face bytes of all entries grow in steps this large: a record of many faces is not copied
// over and over as it arrives.
constexpr int kFaceBytesStep = 1 << 16;

bool ReadFontEntry(KRFile* stream, FontEntry& entry, KRArray<char>& faces)
{
    int32_t length = 0;
    if (!ReadInt(stream, length) || length < 0 || length > kMaxFaceLength)
        return false;
    const int32_t at = faces.GetCount();
    if (at > INT32_MAX - length - 1 || !faces.SetSize(at + length + 1, kFaceBytesStep))
        return false;
    char* face = faces.GetData() + at;
    if (length > 0 && stream->Read(face, length) != length)
        return false;
    face[length] = '\0';
    entry.faceOffset = at;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t anti = 0;
    if (!ReadInt(stream, entry.size) || !ReadFlag(stream, bold) || !ReadFlag(stream, italic) ||
        !ReadFlag(stream, anti))
        return false;
    entry.bold = bold != 0;
    entry.italic = italic != 0;
    entry.antiAliased = anti != 0;
    return true;
}

bool WriteFont(KRFile* stream, const KRWin32Font* font)
{
    const int32_t length = font->faceName.GetLength();
    if (length < 0 || length > kMaxFaceLength)
        return false;
    return stream->WriteInt32(length) && (length == 0 || stream->Write(font->faceName.GetData(), length)) &&
           stream->WriteInt32(font->size) && stream->WriteByte(font->bold ? 1 : 0) &&
           stream->WriteByte(font->italic ? 1 : 0) && stream->WriteByte(font->antiAliased ? 1 : 0);
}

// The style's font index must name an entry of the record (any negative index is none); the font
// itself is set once every style is read.
bool ReadStyle(KRFile* stream, KRWin32ImeStatus& style, int32_t fontCount, int32_t& fontIndex)
{
    int32_t colour = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    if (!ReadInt(stream, colour) || !ReadRect(stream, style.rect) || !ReadFloat(stream, style.x) ||
        !ReadFloat(stream, style.y) || !ReadFloat(stream, style.width) || !ReadFloat(stream, style.height) ||
        !ReadFloat(stream, style.advance) || !ReadFloat(stream, style.lineExtent) ||
        !ReadFloat(stream, style.offsetX) || !ReadFloat(stream, style.offsetY) || !ReadInt(stream, ascent) ||
        !ReadInt(stream, descent) || !ReadInt(stream, fontIndex))
        return false;
    if (fontIndex >= fontCount)
        return false;
    style.colour = static_cast<uint32_t>(colour);
    style.ascent = ascent;
    style.descent = descent;
    return true;
}

bool WriteStyle(KRFile* stream, const KRWin32ImeStatus& style, int32_t fontIndex)
{
    return stream->WriteInt32(static_cast<int32_t>(style.colour)) && WriteRect(stream, style.rect) &&
           stream->WriteFloat(style.x) && stream->WriteFloat(style.y) && stream->WriteFloat(style.width) &&
           stream->WriteFloat(style.height) && stream->WriteFloat(style.advance) &&
           stream->WriteFloat(style.lineExtent) && stream->WriteFloat(style.offsetX) &&
           stream->WriteFloat(style.offsetY) && stream->WriteInt32(style.ascent) && stream->WriteInt32(style.descent) &&
           stream->WriteInt32(fontIndex);
}

// Reads count units of UTF-16 text, growing the buffer chunk by chunk.
bool ReadText(KRFile* stream, KRWideString& text, int32_t units)
{
    text.Empty();
    int32_t done = 0;
    while (done < units) {
        const int32_t chunk = units - done < kReadChunk ? units - done : kReadChunk;
        wchar_t* data = text.GetBuffer(done + chunk);
        if (!data)
            return false;
        const int32_t bytes = chunk * 2;
        if (stream->Read(data + done, bytes) != bytes)
            return false;
        done += chunk;
    }
    return true;
}

} // namespace

// The GDI font waits for the first text drawn with it: a record may list many fonts, and every GDI
// font counts against the system's limit on them for as long as the program runs.
KRWin32FontObject* FindOrMakeTextFont(const char* faceText, int pixelSize, bool bold, bool italic, bool antiAliased)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return nullptr;
    const KRString face = InstalledFace(main, KRString(faceText ? faceText : ""));
    const KRString key = KRWin32FontObject::MakeName(face.GetData(), pixelSize, bold, italic, antiAliased);
    if (KRWin32FontObject* found = main->fonts.Find(key.GetData(), key.GetLength()))
        return found;
    auto* font = new KRWin32Font;
    font->faceName = face;
    font->size = pixelSize;
    font->bold = bold;
    font->italic = italic;
    font->antiAliased = antiAliased;
    font->deferred = true;
    auto* object = new KRWin32FontObject(font);
    object->AddRef();
    if (!main->fonts.Add(object)) {
        object->Release();
        return nullptr;
    }
    return object;
}

TextImeData::TextImeData(const TextImeData& other)
    : KRWin32ImeData(other), quad(other.quad), lastDrawn(other.lastDrawn)
{
}

TextImeData::~TextImeData() = default;

TextImeData& TextImeData::operator=(const TextImeData& other)
{
    if (&other == this)
        return *this;
    vertical = other.vertical;
    caret = other.caret;
    anchor = other.anchor;
    rememberedColumn = other.rememberedColumn;
    textRect = other.textRect;
    viewOffset = other.viewOffset;
    origin = other.origin;
    bounds = other.bounds;
    lastDrawnArea = other.lastDrawnArea;
    text = other.text;
    styles.Copy(other.styles);
    lines.Copy(other.lines);
    quad = other.quad;
    lastDrawn = other.lastDrawn;
    return *this;
}

void TextImeData::Clear()
{
    KRWin32ImeData::Clear();
}

// The record leaves out the text rectangle and view offset ahead of the origin: the editor lays
// the text out again before it uses them.
bool TextImeData::Read(KRFile* stream)
{
    if (!stream)
        return false;
    uint8_t flag = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (!ReadFlag(stream, flag) || !ReadInt(stream, caret) || !ReadInt(stream, anchor) ||
        !ReadInt(stream, rememberedColumn) || !ReadInt(stream, x) || !ReadInt(stream, y) || !ReadRect(stream, bounds) ||
        !ReadRect(stream, lastDrawnArea) || !ReadRect(stream, quad.sourceRect))
        return false;
    vertical = flag != 0;
    origin = VMPoint(x, y);
    for (KRVector2Dbl& corner : quad.corners) {
        corner.x = stream->ReadDouble(0.0);
        corner.y = stream->ReadDouble(0.0);
        if (!stream->ok || !IsCanvasCoordinate(corner.x) || !IsCanvasCoordinate(corner.y))
            return false;
    }
    if (!ReadFlag(stream, quad.bilinear) || !ReadFlag(stream, quad.antiAlias) || !ReadRect(stream, lastDrawn))
        return false;

    int32_t fontCount = 0;
    if (!ReadInt(stream, fontCount) || fontCount < 0)
        return false;
    KRArray<FontEntry> entries;
    KRArray<char> faces;
    for (int32_t i = 0; i < fontCount; i++) {
        FontEntry entry;
        if (!ReadFontEntry(stream, entry, faces) || !AddRead(entries, entry))
            return false;
    }

    // The text is UTF-16: an odd byte count cannot be one.
    int32_t length = 0;
    if (!ReadInt(stream, length) || length < 0 || (length & 1) != 0 || !ReadText(stream, text, length / 2))
        return false;
    // The editor's keys and clipboard index the text by these: they are held inside it.
    const int32_t units = length / 2;
    caret = caret < 0 ? 0 : (caret > units ? units : caret);
    anchor = anchor < 0 ? -1 : (anchor > units ? units : anchor);
    if (rememberedColumn < 0)
        rememberedColumn = -1;

    // One style per unit: the editor indexes styles by unit, so any other count would read past them.
    int32_t styleCount = 0;
    if (!ReadInt(stream, styleCount) || styleCount != units)
        return false;
    styles.RemoveAll();
    KRArray<int32_t> fontIndexes;
    for (int32_t i = 0; i < styleCount; i++) {
        KRWin32ImeStatus style;
        int32_t fontIndex = -1;
        if (!ReadStyle(stream, style, fontCount, fontIndex) || !AddRead(styles, style) ||
            !AddRead(fontIndexes, fontIndex))
            return false;
    }
    for (int32_t i = 0; i < styleCount; i++) {
        if (fontIndexes[i] < 0)
            continue;
        FontEntry& entry = entries[fontIndexes[i]];
        if (!entry.font) {
            entry.font = FindOrMakeTextFont(faces.GetData() + entry.faceOffset, entry.size, entry.bold, entry.italic,
                                            entry.antiAliased);
            if (!entry.font)
                return false;
        }
        styles[i].SetFont(entry.font);
    }

    int32_t lineCount = 0;
    if (!ReadInt(stream, lineCount) || lineCount < 0)
        return false;
    lines.RemoveAll();
    for (int32_t i = 0; i < lineCount; i++) {
        KRWin32ImeLineInfo line;
        if (!ReadInt(stream, line.first) || !ReadInt(stream, line.end) || !ReadInt(stream, line.height) ||
            !ReadInt(stream, line.ascent) || !ReadRect(stream, line.rect) || !AddRead(lines, line))
            return false;
    }
    return true;
}

// Fonts are written once each, in the order the styles first use them; a style without a font
// writes index -1, which reads back as none.
bool TextImeData::Write(KRFile* stream)
{
    if (!stream)
        return false;
    const int count = styles.GetCount();
    KRArray<KRWin32FontObject*> fonts;
    KRArray<int32_t> indexes;
    for (int i = 0; i < count; i++) {
        KRWin32FontObject* font = styles[i].GetFont();
        int32_t index = -1;
        if (font) {
            // A font whose GDI font was not made (not drawn yet, or refused by the system) still
            // has its settings, which are all the record keeps.
            if (!font->GetFont())
                return false;
            index = fonts.Find(font);
            if (index < 0)
                index = fonts.Add(font);
            if (index < 0)
                return false;
        }
        if (indexes.Add(index) < 0)
            return false;
    }
    if (!stream->WriteByte(vertical ? 1 : 0) || !stream->WriteInt32(caret) || !stream->WriteInt32(anchor) ||
        !stream->WriteInt32(rememberedColumn) || !stream->WriteInt32(origin.x) || !stream->WriteInt32(origin.y) ||
        !WriteRect(stream, bounds) || !WriteRect(stream, lastDrawnArea) || !WriteRect(stream, quad.sourceRect))
        return false;
    for (const KRVector2Dbl& corner : quad.corners) {
        if (!stream->WriteDouble(corner.x) || !stream->WriteDouble(corner.y))
            return false;
    }
    if (!stream->WriteByte(quad.bilinear ? 1 : 0) || !stream->WriteByte(quad.antiAlias ? 1 : 0) ||
        !WriteRect(stream, lastDrawn) || !stream->WriteInt32(fonts.GetCount()))
        return false;
    for (int i = 0; i < fonts.GetCount(); i++) {
        if (!WriteFont(stream, fonts[i]->GetFont()))
            return false;
    }
    const int32_t bytes = text.GetLength() * 2;
    if (!stream->WriteInt32(bytes) || (bytes > 0 && !stream->Write(text.GetData(), bytes)))
        return false;
    if (!stream->WriteInt32(count))
        return false;
    for (int i = 0; i < count; i++) {
        if (!WriteStyle(stream, styles[i], indexes[i]))
            return false;
    }
    if (!stream->WriteInt32(lines.GetCount()))
        return false;
    for (int i = 0; i < lines.GetCount(); i++) {
        const KRWin32ImeLineInfo& line = lines[i];
        if (!stream->WriteInt32(line.first) || !stream->WriteInt32(line.end) || !stream->WriteInt32(line.height) ||
            !stream->WriteInt32(line.ascent) || !WriteRect(stream, line.rect))
            return false;
    }
    return true;
}

LayerObjectText::~LayerObjectText() = default;

uint32_t LayerObjectText::GetTypeTag()
{
    return kLayerTagText;
}

int LayerObjectText::GetKind()
{
    return kLayerKindText;
}

KRString LayerObjectText::GetDisplayName()
{
    return FormatDisplayName(rasterised ? "%s【描画】" : "%s【テキスト】");
}

LayerObject* LayerObjectText::Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int w, int h)
{
    name.Terminate();
    auto* copy = new LayerObjectText(owner, name.GetData(), w > 0 ? w : width, h > 0 ? h : height);
    if (!CopyTo(copy, copyPixels, copySubLayers, copySubLayerPixels, w, h)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool LayerObjectText::IsText(bool evenIfRasterised)
{
    return evenIfRasterised || !rasterised;
}

bool LayerObjectText::IsPixelEditable()
{
    return rasterised != 0;
}

void LayerObjectText::Move(int dx, int dy)
{
    for (KRVector2Dbl& corner : text.quad.corners) {
        corner.x += dx;
        corner.y += dy;
    }
    LayerObjectDraw::Move(dx, dy);
}

bool LayerObjectText::CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                             int w, int h)
{
    if (!LayerObjectDraw::CopyTo(target, copyPixels, copySubLayers, copySubLayerPixels, w, h))
        return false;
    auto* other = dynamic_cast<LayerObjectText*>(target);
    if (other) {
        other->text = text;
        other->rasterised = rasterised;
    }
    return true;
}

bool LayerObjectText::IsInside(const VMPoint& point)
{
    const VMRect& rect = text.quad.sourceRect;
    if (rect.left > rect.right || rect.top > rect.bottom)
        return false;
    KRVector2Dbl p[4];
    KRVector2Dbl uv[4];
    KRVector2Dbl d[4];
    const int edges = TransformRegion::SetUpEdges(text.quad.corners, p, uv, d) == 3 ? 3 : 4;
    for (int i = 0; i < edges; i++) {
        double ux = point.x - p[i].x;
        double uy = point.y - p[i].y;
        const double length = std::sqrt(ux * ux + uy * uy);
        if (length < 1e-6) {
            ux = uy = 0.0;
        } else {
            ux /= length;
            uy /= length;
        }
        if (d[i].x * uy - d[i].y * ux < -1e-6)
            return false;
    }
    return true;
}

// 'Ltx' body: the raster body under 'Lnm' of the same version, the rasterised flag, the text.
bool LayerObjectText::ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion)
{
    if (!stream)
        return false;
    if (typeTag == 0)
        typeTag = GetTypeTag();
    if (!AcceptsTypeTag(typeTag, kLayerTagText))
        return false;
    const char version = char(typeTag >> 24);
    if (!LayerObjectDraw::ReadBody(document, stream, LayerTypeTag('L', 'n', 'm', version), documentVersion))
        return false;
    if (!ReadFlag(stream, rasterised))
        return false;
    return text.Read(stream);
}

bool LayerObjectText::WriteBody(KRFile* stream)
{
    if (!stream || !LayerObjectDraw::WriteBody(stream) || !stream->WriteByte(rasterised ? 1 : 0))
        return false;
    return text.Write(stream);
}

VMRect GetDrawnBounds(LayerObject* object)
{
    VMRect r;
    if (object->IsText(false))
        static_cast<LayerObjectText*>(object)->text.quad.GetBounds(r);
    else
        object->GetBounds(r, false, false);
    return r;
}
