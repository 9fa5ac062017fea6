#pragma once

// Only the handle types: <windows.h> would rename KRObject::GetClassName through its A/W macro.
#include <windef.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRString.h"

// A GDI font together with the settings it was made from. The user fills the fields and creates
// the font; the record then owns it.
class KRWin32Font {
public:
    KRWin32Font() = default;
    virtual ~KRWin32Font();
    KRWin32Font(const KRWin32Font&) = delete;
    KRWin32Font& operator=(const KRWin32Font&) = delete;

    KRString faceName; // code page 932
    int size = 0;      // height in pixels
    bool bold = false;
    bool italic = false;
    bool antiAliased = false;
    HFONT font = nullptr; // null when its creation failed
};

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

// Empties faces and fills it with the installed TrueType face names, sorted and each once.
void KRWin32EnumFontFaces(KRArray<KRString, KRString>& faces);
// One step of the face list: inserts name before the first entry that sorts after it, ignoring
// ASCII case, and drops it when an entry is equal apart from case.
void KRWin32InsertFontFace(KRArray<KRString, KRString>& faces, const char* name);
