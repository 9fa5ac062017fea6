#pragma once

// Only the handle types: <windows.h> would rename KRObject::GetClassName through its A/W macro.
#include <windef.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRString.h"

// The largest pixel height a GDI font is made with. Sizes come from files, and a font thousands of
// pixels high turns every glyph it draws into a huge bitmap.
constexpr int kKRWin32MaxFontPixels = 1000;

// A GDI font together with the settings it was made from. The user fills the fields and either
// creates the font, which the record then owns, or defers it to the first use.
class KRWin32Font {
public:
    KRWin32Font() = default;
    virtual ~KRWin32Font();
    KRWin32Font(const KRWin32Font&) = delete;
    KRWin32Font& operator=(const KRWin32Font&) = delete;

    // The GDI font; a deferred one is made now from the settings.
    HFONT GetHandle();

    KRString faceName; // code page 932
    int size = 0;      // height in pixels
    bool bold = false;
    bool italic = false;
    bool antiAliased = false;
    HFONT font = nullptr;  // null when its creation failed, or while a deferred font waits for its first use
    bool deferred = false; // GetHandle makes the font on first use
};

// A GDI font of these settings as the text fonts are made: height minus the pixel size (held to 1
// .. kKRWin32MaxFontPixels), weight 700 or 400, TrueType output precision, anti-aliased quality or
// none. Null when the system refuses it.
HFONT KRWin32CreateFont(const char* face, int size, bool bold, bool italic, bool antiAliased);
// The face a text font is shown in when its own cannot be made: the one the application sets (its
// default face), else the face of the stock GUI font.
void KRWin32SetDefaultFontFace(const char* face);
KRString KRWin32GetDefaultFontFace();

// A named, shared holder of one font, named by the key of its settings so that equal fonts are
// found and shared by name.
class KRWin32FontObject : public KRObject {
public:
    // Takes ownership of font, which may be null.
    explicit KRWin32FontObject(KRWin32Font* font);
    ~KRWin32FontObject() override;

    // "face;<size>px" followed by ";bold", ";italic" and ";anti" as set, always in that order.
    static KRString MakeName(const char* face, int size, bool bold, bool italic, bool antiAliased);

    KRWin32Font* GetFont() const { return font; }

private:
    KRWin32Font* font = nullptr;
};

// The fonts the texts share, one reference held on each, found by name through a hash index so
// that a lookup neither walks the list nor builds a string. Empty entries may stand in the list;
// they are never found.
class KRWin32FontList {
public:
    KRWin32FontList() = default;
    ~KRWin32FontList();
    KRWin32FontList(const KRWin32FontList&) = delete;
    KRWin32FontList& operator=(const KRWin32FontList&) = delete;

    int GetCount() const { return fonts.GetCount(); }
    KRWin32FontObject* operator[](int i) const { return fonts[i]; }
    // Appends font with the reference the caller took for the list; false when memory fails, and the
    // reference stays the caller's.
    bool Add(KRWin32FontObject* font);
    // The first font whose name is the key's length bytes, or null.
    KRWin32FontObject* Find(const char* key, int32_t length) const;
    // Drops the empty entries and the fonts that only the list still holds, giving each its release.
    void RemoveUnused(void* owner);
    void RemoveAll(void* owner);

private:
    // Puts entry i into the index unless an earlier entry has its name.
    void IndexEntry(int i);
    // Makes the index anew for the current entries; without memory lookups walk the list.
    void Reindex();

    KRArray<KRWin32FontObject*> fonts;
    KRArray<int32_t> slots; // entry index + 1 by name hash, 0 free; a power of two, at least twice the count
};

// Empties faces and fills it with the installed TrueType face names, sorted and each once.
void KRWin32EnumFontFaces(KRArray<KRString, KRString>& faces);
// One step of the face list: inserts name before the first entry that sorts after it, ignoring
// ASCII case, and drops it when an entry is equal apart from case.
void KRWin32InsertFontFace(KRArray<KRString, KRString>& faces, const char* name);
