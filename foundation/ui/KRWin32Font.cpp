#include "foundation/ui/KRWin32Font.h"

#include <cstring>

#include <windows.h>

KRWin32Font::~KRWin32Font()
{
    if (font)
        DeleteObject(font);
}

namespace {

// The name a holder gets: the key when the font exists, a fixed word when its GDI font failed,
// and no text at all (the object's default name) without a font.
KRString FontObjectName(const KRWin32Font* font)
{
    if (!font)
        return KRString();
    if (!font->font)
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
    for (int i = 0; i < found.GetCount(); i++) {
        // The system zero-terminates the face, but a record is only trusted up to its own size.
        char face[LF_FACESIZE + 1] = {};
        std::memcpy(face, found[i].elfLogFont.lfFaceName, LF_FACESIZE);
        KRWin32InsertFontFace(faces, face);
    }
}
