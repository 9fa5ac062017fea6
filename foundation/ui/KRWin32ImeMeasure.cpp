#include "foundation/ui/KRWin32ImeMeasure.h"

#include <cstring>
#include <new>

#include "foundation/ui/KRWin32Font.h"

namespace {

constexpr int kPageBits = 8;
constexpr int kPageSize = 1 << kPageBits;
constexpr int kPageCount = 0x10000 >> kPageBits;

// A character outside the basic plane with its record.
struct AstralGlyph {
    uint32_t code = 0;
    KRWin32GlyphMeasure measure;
};

} // namespace

struct KRWin32ImeMeasureCache::Entry {
    KRString face;
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool antiAliased = false;
    bool stock = false; // the null font
    bool vertical = false;
    KRWin32FontMeasure font;
    // Basic-plane characters in pages of 256, made on first use.
    KRWin32GlyphMeasure* pages[kPageCount] = {};
    KRArray<AstralGlyph> astral;

    ~Entry()
    {
        for (KRWin32GlyphMeasure* page : pages)
            delete[] page;
    }

    bool Matches(const KRWin32Font* f, bool direction) const
    {
        if (vertical != direction || stock != (f == nullptr))
            return false;
        if (!f)
            return true;
        return size == f->size && bold == f->bold && italic == f->italic && antiAliased == f->antiAliased &&
               face.GetLength() == f->faceName.GetLength() &&
               std::memcmp(face.GetData(), f->faceName.GetData(), face.GetLength()) == 0;
    }
};

KRWin32ImeMeasureCache::~KRWin32ImeMeasureCache()
{
    Clear();
}

void KRWin32ImeMeasureCache::Clear()
{
    for (int i = 0; i < entries.GetCount(); i++)
        delete entries[i];
    entries.RemoveAll();
    last = nullptr;
}

KRWin32ImeMeasureCache::Entry* KRWin32ImeMeasureCache::Find(const KRWin32Font* font, bool vertical)
{
    if (last && last->Matches(font, vertical))
        return last;
    for (int i = 0; i < entries.GetCount(); i++) {
        if (entries[i]->Matches(font, vertical))
            return last = entries[i];
    }
    Entry* entry = new (std::nothrow) Entry;
    if (!entry)
        return nullptr;
    entry->stock = font == nullptr;
    entry->vertical = vertical;
    if (font) {
        entry->face = font->faceName;
        entry->size = font->size;
        entry->bold = font->bold;
        entry->italic = font->italic;
        entry->antiAliased = font->antiAliased;
    }
    if (entries.Add(entry) < 0) {
        delete entry;
        return nullptr;
    }
    return last = entry;
}

KRWin32FontMeasure& KRWin32ImeMeasureCache::FontOf(Entry* entry)
{
    return entry->font;
}

KRWin32GlyphMeasure* KRWin32ImeMeasureCache::GlyphOf(Entry* entry, uint32_t code)
{
    if (code < 0x10000) {
        KRWin32GlyphMeasure*& page = entry->pages[code >> kPageBits];
        if (!page) {
            page = new (std::nothrow) KRWin32GlyphMeasure[kPageSize];
            if (!page)
                return nullptr;
        }
        return &page[code & (kPageSize - 1)];
    }
    for (int i = 0; i < entry->astral.GetCount(); i++) {
        if (entry->astral[i].code == code)
            return &entry->astral[i].measure;
    }
    AstralGlyph added;
    added.code = code;
    const int at = entry->astral.Add(added);
    return at < 0 ? nullptr : &entry->astral[at].measure;
}
