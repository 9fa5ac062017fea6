/*
 * Creates GDI fonts, keeps shared font objects findable by a text key, and lists the installed
 * TrueType faces. A font object owns its font and is named once, at construction, with a key built
 * from face, size and styles. The list finds objects by that name through an open-addressed hash
 * table of positions. Because the table stores positions, removing an entry means rebuilding it,
 * and when it could not be allocated lookups scan the list instead.
 */
#include "foundation/ui/KRWin32Font.h"

#include <cstring>

#include <windows.h>

#include "foundation/ui/KRWin32FontApi.h"

namespace {

KRString defaultFontFace;

} // namespace

KRWin32Font::~KRWin32Font()
{
    if (font)
        DeleteObject(font);
}

// A deferred font is asked for once: a refusal stays, so that the face measured in its place is
// also the one drawn.
HFONT KRWin32Font::GetHandle()
{
    // The flag is cleared before the call, so a null result is returned from then on without
    // another attempt.
    if (deferred && !font) {
        deferred = false;
        font = KRWin32CreateFont(faceName.GetData(), size, bold, italic, antiAliased);
    }
    return font;
}

HFONT KRWin32CreateFont(const char* face, int size, bool bold, bool italic, bool antiAliased)
{
    LOGFONTA wanted = {};
    // A negative height asks for character height without internal leading; a positive one would
    // mean cell height. Size 12 gives -12, and 0 or less gives -1.
    wanted.lfHeight = -(size < 1 ? 1 : (size > kKRWin32MaxFontPixels ? kKRWin32MaxFontPixels : size));
    wanted.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    wanted.lfItalic = italic ? TRUE : FALSE;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfOutPrecision = OUT_TT_PRECIS;
    wanted.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    wanted.lfQuality = antiAliased ? ANTIALIASED_QUALITY : NONANTIALIASED_QUALITY;
    wanted.lfPitchAndFamily = DEFAULT_PITCH;
    // The system keeps LF_FACESIZE - 1 bytes of a face; a longer one is cut as it would cut it.
    if (face)
        lstrcpynA(wanted.lfFaceName, face, LF_FACESIZE);
    return theFontApi.createFontIndirect(&wanted);
}

void KRWin32SetDefaultFontFace(const char* face)
{
    defaultFontFace = KRString(face ? face : "");
}

// The face set by the application wins; otherwise the stock GUI font's face is used, and an empty
// string is returned if that font can't be read.
KRString KRWin32GetDefaultFontFace()
{
    if (!defaultFontFace.IsEmpty())
        return defaultFontFace;
    LOGFONTA stock = {};
    if (GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock) != sizeof stock)
        return KRString();
    // The extra zero byte terminates the text even when the face fills its whole field.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, stock.lfFaceName, LF_FACESIZE);
    return KRString(face);
}

namespace {

// The name a holder gets: the key when the font exists or waits to be made, a fixed word when its
// GDI font failed, and no text at all (the object's default name) without a font.
KRString FontObjectName(const KRWin32Font* font)
{
    if (!font)
        return KRString();
    if (!font->font && !font->deferred)
        return KRString("Invalid Font");
    return KRWin32FontObject::MakeName(font->faceName.GetData(), font->size, font->bold, font->italic,
                                       font->antiAliased);
}

} // namespace

KRWin32FontObject::KRWin32FontObject(KRWin32Font* owned) : KRObject(FontObjectName(owned)), font(owned) {}

KRWin32FontObject::~KRWin32FontObject()
{
    delete font;
}

// Suffix order is fixed because lookups compare the whole key byte by byte: Arial at 12 pixels,
// bold and antialiased, gives "Arial;12px;bold;anti". The size goes in as passed, before any
// clamping.
KRString KRWin32FontObject::MakeName(const char* face, int size, bool bold, bool italic, bool antiAliased)
{
    KRString key = KRFormatString("%s;%dpx", face ? face : "", size);
    if (bold)
        key = key + ";bold";
    if (italic)
        key = key + ";italic";
    if (antiAliased)
        key = key + ";anti";
    return key;
}

// Keeps the array sorted without regard to case and free of duplicates. With Arial and Tahoma
// present, Courier stops at Tahoma and goes in at 1, while ARIAL is dropped and the first spelling
// stays.
void KRWin32InsertFontFace(KRArray<KRString, KRString>& faces, const char* name)
{
    const size_t n = name ? std::strlen(name) : 0;
    const int32_t length = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    const int count = faces.GetCount();
    for (int i = 0; i < count; i++) {
        const int order = KRCompareNoCase(name, length, faces[i].GetData(), faces[i].GetLength());
        if (order == 0)
            return;
        if (order < 0) {
            faces.InsertAt(i, KRString(name ? name : ""));
            return;
        }
    }
    faces.Add(KRString(name ? name : ""));
}

namespace {

// Keeps TrueType faces only; the enumeration always goes on.
int CALLBACK CollectTrueTypeFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM param)
{
    // The system passes an ENUMLOGFONTEXA whose first member is the LOGFONTA, which makes the cast
    // valid.
    if (type == TRUETYPE_FONTTYPE)
        reinterpret_cast<KRArray<ENUMLOGFONTEXA>*>(param)->Add(*reinterpret_cast<const ENUMLOGFONTEXA*>(font));
    return 1;
}

} // namespace

void KRWin32EnumFontFaces(KRArray<KRString, KRString>& faces)
{
    faces.RemoveAll();
    KRArray<ENUMLOGFONTEXA> found;
    LOGFONTA wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET; // every face in every character set
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(dc, &wanted, CollectTrueTypeFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    // One face can be reported once per character set; the sorted insert folds these repeats into
    // one entry.
    for (int i = 0; i < found.GetCount(); i++) {
        // The system zero-terminates the face, but a record is only trusted up to its own size.
        char face[LF_FACESIZE + 1] = {};
        std::memcpy(face, found[i].elfLogFont.lfFaceName, LF_FACESIZE);
        KRWin32InsertFontFace(faces, face);
    }
}

namespace {

// FNV-1a over the name's bytes.
uint32_t HashName(const char* bytes, int32_t length)
{
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < length; i++)
        h = (h ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
    return h;
}

bool NameIs(const KRWin32FontObject* font, const char* key, int32_t length)
{
    const KRString& name = font->name;
    return name.GetLength() == length && (length == 0 || std::memcmp(name.GetData(), key, length) == 0);
}

constexpr int kFirstIndexSize = 16;

} // namespace

KRWin32FontList::~KRWin32FontList()
{
    RemoveAll(nullptr);
}

bool KRWin32FontList::Add(KRWin32FontObject* font)
{
    const int at = fonts.Add(font);
    if (at < 0)
        return false;
    // The table stays at least twice as large as the list, so probing always meets an empty slot
    // and ends. With 16 slots, the ninth font needs 18 and triggers a rebuild at 32.
    if (slots.GetCount() < 2 * fonts.GetCount())
        Reindex();
    else
        IndexEntry(at);
    return true;
}

void KRWin32FontList::IndexEntry(int i)
{
    const KRWin32FontObject* font = fonts[i];
    const int size = slots.GetCount();
    if (!font || size == 0)
        return;
    const char* key = font->name.GetData();
    const int32_t length = font->name.GetLength();
    // The mask replaces a modulo and works only because the table size is a power of two.
    for (uint32_t at = HashName(key, length) & (size - 1);; at = (at + 1) & (size - 1)) {
        const int32_t slot = slots[static_cast<int>(at)];
        if (slot == 0) {
            // Positions are stored plus one, leaving 0 to mean an empty slot.
            slots[static_cast<int>(at)] = i + 1;
            return;
        }
        // For equal names the earlier entry keeps the slot, matching the linear scan, which also
        // returns the first.
        if (NameIs(fonts[slot - 1], key, length))
            return;
    }
}

void KRWin32FontList::Reindex()
{
    int size = kFirstIndexSize;
    while (size < 2 * fonts.GetCount() && size <= INT32_MAX / 4)
        size *= 2;
    slots.RemoveAll();
    // On failure the table is left empty, which sends lookups to the scan.
    if (!slots.SetSize(size)) {
        slots.RemoveAll();
        return;
    }
    std::memset(slots.GetData(), 0, sizeof(int32_t) * static_cast<size_t>(size));
    for (int i = 0; i < fonts.GetCount(); i++)
        IndexEntry(i);
}

KRWin32FontObject* KRWin32FontList::Find(const char* key, int32_t length) const
{
    if (!key || length < 0)
        return nullptr;
    const int size = slots.GetCount();
    if (size == 0 || size < 2 * fonts.GetCount()) {
        // No index (memory refused it): the list itself, still without building a string.
        for (int i = 0; i < fonts.GetCount(); i++) {
            if (fonts[i] && NameIs(fonts[i], key, length))
                return fonts[i];
        }
        return nullptr;
    }
    for (uint32_t at = HashName(key, length) & (size - 1);; at = (at + 1) & (size - 1)) {
        const int32_t slot = slots[static_cast<int>(at)];
        if (slot == 0)
            return nullptr;
        if (NameIs(fonts[slot - 1], key, length))
            return fonts[slot - 1];
    }
}

void KRWin32FontList::RemoveUnused(void* owner)
{
    bool removed = false;
    // Going backwards keeps the positions still to be visited unchanged by a removal. A count of 1
    // means only the list holds the font; null entries are dropped too.
    for (int i = fonts.GetCount() - 1; i >= 0; i--) {
        KRWin32FontObject* font = fonts[i];
        if (font && font->refCount > 1)
            continue;
        fonts.Remove(i);
        removed = true;
        if (font)
            font->Release(owner);
    }
    // Later entries have moved down, so the stored positions no longer match.
    if (removed)
        Reindex();
}

void KRWin32FontList::RemoveAll(void* owner)
{
    for (int i = 0; i < fonts.GetCount(); i++) {
        if (fonts[i])
            fonts[i]->Release(owner);
    }
    fonts.RemoveAll();
    slots.RemoveAll();
}
