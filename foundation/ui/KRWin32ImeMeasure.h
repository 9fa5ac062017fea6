#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"

class KRWin32Font;

// What the layout measured of one character in one font, relative to the point GDI+ draws the
// string at.
struct KRWin32GlyphMeasure {
    float x = 0.0f; // glyph box, moved by the character range's origin and up by the ascent
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float advance = 0.0f; // the range's extent along the line
    float extent = 0.0f;  // and across it
    float drawX = 0.0f;   // box minus these is where DrawString puts the string
    float drawY = 0.0f;
    bool known = false;
    // The pixels the glyph touched when drawn once with its origin at the fractions below, relative
    // to the origin rounded down (right and bottom exclusive; empty when it drew nothing). A glyph
    // drawn at an origin with other fractions may touch other pixels and is not described here.
    bool inkKnown = false;
    bool inkTried = false; // a glyph whose pixels could not be told is not drawn again to find them
    float inkFractionX = 0.0f;
    float inkFractionY = 0.0f;
    RECT ink = {};
};

// The metrics of one font as the layout uses them.
struct KRWin32FontMeasure {
    int ascent = 0;
    int descent = 0;
    int lineHeight = 0; // height plus external leading
    int averageWidth = 0;
    bool known = false;
};

// Measurements kept per font and character, so that laying out a long text measures each distinct
// character once. Fonts are told apart by their settings (face, pixel size, bold, italic,
// anti-alias) and the writing direction, not by their objects: a font object may be freed and
// another take its address. The null font stands for the stock GUI font.
class KRWin32ImeMeasureCache {
public:
    struct Entry;

    KRWin32ImeMeasureCache() = default;
    ~KRWin32ImeMeasureCache();
    KRWin32ImeMeasureCache(const KRWin32ImeMeasureCache&) = delete;
    KRWin32ImeMeasureCache& operator=(const KRWin32ImeMeasureCache&) = delete;

    // The entry of the font, made empty when new; null only when memory fails.
    Entry* Find(const KRWin32Font* font, bool vertical);
    static KRWin32FontMeasure& FontOf(Entry* entry);
    // The record of the character (a code point) in the entry; null only when memory fails.
    static KRWin32GlyphMeasure* GlyphOf(Entry* entry, uint32_t code);
    void Clear();

private:
    KRArray<Entry*, Entry*> entries;
    Entry* last = nullptr; // texts mostly keep one font for long runs
};
