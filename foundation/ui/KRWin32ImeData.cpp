/*
 * Holds styled text as a string with a parallel list of per-unit style records, plus the line
 * records laid out from them. Each style record owns one reference on its font object, and every
 * change of that pointer goes through SetFont, so copying, assigning and destroying records keep
 * the count balanced. Equality and offset queries walk the style list and leave the layout fields
 * alone.
 */
#include "foundation/ui/KRWin32ImeData.h"

#include <cmath>
#include <cstring>

#include "foundation/ui/KRWin32Font.h"

namespace {

// Offsets this close count as none and as equal: they come from float arithmetic on drags.
constexpr float kOffsetTolerance = 1e-6f;

} // namespace

// The font member starts out null, so the assignment takes a new reference and has none to
// release.
KRWin32ImeStatus::KRWin32ImeStatus(const KRWin32ImeStatus& other)
{
    *this = other;
}

KRWin32ImeStatus::~KRWin32ImeStatus()
{
    SetFont(nullptr);
}

KRWin32ImeStatus& KRWin32ImeStatus::operator=(const KRWin32ImeStatus& other)
{
    if (&other == this)
        return *this;
    colour = other.colour;
    rect = other.rect;
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    advance = other.advance;
    lineExtent = other.lineExtent;
    offsetX = other.offsetX;
    offsetY = other.offsetY;
    ascent = other.ascent;
    descent = other.descent;
    // Assigning the pointer directly would leave both fonts' counts wrong.
    SetFont(other.font);
    return *this;
}

void KRWin32ImeStatus::SetFont(KRWin32FontObject* newFont)
{
    // Up before down: the same font given again must not reach 0 in between.
    if (newFont)
        newFont->AddRef();
    KRWin32FontObject* old = font;
    font = newFont;
    // The member already holds the new font here, so a release that ends the old object leaves no
    // dangling pointer in this record.
    if (old)
        old->Release(this);
}

bool KRWin32ImeStatus::SameFont(const KRWin32ImeStatus& other) const
{
    if (font == other.font)
        return true;
    const KRWin32Font* a = font ? font->GetFont() : nullptr;
    const KRWin32Font* b = other.font ? other.font->GetFont() : nullptr;
    // A font object that yields no font counts the same as no object; one absent and one present
    // differ.
    if (!a || !b)
        return !a && !b;
    return a->size == b->size && a->bold == b->bold && a->italic == b->italic && a->antiAliased == b->antiAliased &&
           a->faceName.GetLength() == b->faceName.GetLength() &&
           std::memcmp(a->faceName.GetData(), b->faceName.GetData(), a->faceName.GetLength()) == 0;
}

KRWin32ImeLineInfo::~KRWin32ImeLineInfo() = default;

KRWin32ImeData::KRWin32ImeData(const KRWin32ImeData& other)
    : vertical(other.vertical), caret(other.caret), anchor(other.anchor), rememberedColumn(other.rememberedColumn),
      textRect(other.textRect), viewOffset(other.viewOffset), origin(other.origin), bounds(other.bounds),
      lastDrawnArea(other.lastDrawnArea), text(other.text)
{
    styles.Copy(other.styles);
    lines.Copy(other.lines);
}

KRWin32ImeData::~KRWin32ImeData()
{
    lines.RemoveAll();
    styles.RemoveAll();
}

// Caret, anchor, rectangles and direction keep their values.
void KRWin32ImeData::Clear()
{
    text.Empty();
    styles.RemoveAll();
    lines.RemoveAll();
}

bool KRWin32ImeData::IsEmpty()
{
    return text.GetLength() == 0;
}

bool KRWin32ImeData::HasCharOffsets()
{
    const int count = styles.GetCount();
    for (int i = 0; i < count; i++) {
        // An offset of 0.0000005 counts as none, one of -0.001 as a displacement.
        if (std::fabs(styles[i].offsetX) > kOffsetTolerance || std::fabs(styles[i].offsetY) > kOffsetTolerance)
            return true;
    }
    return false;
}

void KRWin32ImeData::ClearCharOffsets()
{
    const int count = styles.GetCount();
    for (int i = 0; i < count; i++) {
        styles[i].offsetX = 0.0f;
        styles[i].offsetY = 0.0f;
    }
}

// Caret, selection and layout are ignored, so equal content laid out at different places still
// compares equal.
bool KRWin32ImeData::Equals(KRWin32ImeData* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    const int length = text.GetLength();
    if (length != other->text.GetLength())
        return false;
    if (length > 0 && std::memcmp(text.GetData(), other->text.GetData(), sizeof(wchar_t) * length) != 0)
        return false;
    const int count = styles.GetCount();
    // Equal counts keep the index below valid in both lists.
    if (count != other->styles.GetCount())
        return false;
    for (int i = 0; i < count; i++) {
        const KRWin32ImeStatus& a = styles[i];
        const KRWin32ImeStatus& b = other->styles[i];
        if (a.colour != b.colour || !a.SameFont(b))
            return false;
        if (std::fabs(a.offsetX - b.offsetX) > kOffsetTolerance || std::fabs(a.offsetY - b.offsetY) > kOffsetTolerance)
            return false;
    }
    return vertical == other->vertical;
}

void KRWin32ImeData::GetBounds(VMRect& out)
{
    out = bounds;
}

void KRWin32ImeData::SetVertical(bool value)
{
    // Stored cells and lines keep the old direction's layout until it is made again.
    vertical = value;
}

bool KRWin32ImeData::IsVertical()
{
    return vertical;
}

KRArray<KRWin32ImeStatus>* KRWin32ImeData::GetStyles()
{
    // This is the live list, so edits through the pointer change this object.
    return &styles;
}

bool KRWin32ImeData::SetStyles(const KRArray<KRWin32ImeStatus>& source)
{
    if (styles.Copy(source))
        return true;
    // The text keeps its length here, so after a failure styles must not be indexed by text
    // position.
    styles.RemoveAll();
    return false;
}
