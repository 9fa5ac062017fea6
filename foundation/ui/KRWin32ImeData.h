#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRWideString.h"
#include "foundation/value/VMIntSeq.h"

class KRWin32FontObject;

// The style and layout of one UTF-16 unit of the editor's text. The record holds one reference on
// its font object.
class KRWin32ImeStatus {
public:
    KRWin32ImeStatus() = default;
    KRWin32ImeStatus(const KRWin32ImeStatus& other);
    virtual ~KRWin32ImeStatus();
    // Copies every field and moves the font reference (new one up, old one down).
    KRWin32ImeStatus& operator=(const KRWin32ImeStatus& other);

    // Takes a reference on font and drops the one held.
    void SetFont(KRWin32FontObject* font);
    KRWin32FontObject* GetFont() const { return font; }
    // Both fonts absent, or the same face, pixel size, bold, italic and anti-alias.
    bool SameFont(const KRWin32ImeStatus& other) const;

    uint32_t colour = 0; // COLORREF, 0x00BBGGRR
    VMRect rect;         // the character's cell after layout
    float x = 0.0f;      // measured glyph box placed on the page
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float advance = 0.0f;    // distance to the next character
    float lineExtent = 0.0f; // measured height of the character's range
    float offsetX = 0.0f;    // the user's displacement of the character
    float offsetY = 0.0f;
    int ascent = 0; // of the character's font
    int descent = 0;

private:
    KRWin32FontObject* font = nullptr;
};

// One laid-out line (a column in vertical writing).
class KRWin32ImeLineInfo {
public:
    KRWin32ImeLineInfo() = default;
    KRWin32ImeLineInfo(const KRWin32ImeLineInfo&) = default;
    KRWin32ImeLineInfo& operator=(const KRWin32ImeLineInfo&) = default;
    virtual ~KRWin32ImeLineInfo();

    int first = 0;      // first unit of the line
    int end = 0;        // one past its last unit (its CR included)
    int height = 0;     // the largest font height plus external leading on the line
    int ascent = 0;     // ascent of the font that gave that height
    VMRect rect;        // union of the line's cells
};

// One editable piece of styled text: the text, the caret and selection, one style record per
// UTF-16 unit and the layout the editor made of it. The text layers derive their text content
// from it and store, compare and restore their text through the virtual operations.
class KRWin32ImeData {
public:
    KRWin32ImeData() = default;
    // Shares the text buffer and copies the style and line records (each style takes its own font
    // reference).
    KRWin32ImeData(const KRWin32ImeData& other);
    KRWin32ImeData& operator=(const KRWin32ImeData&) = delete;
    virtual ~KRWin32ImeData();

    virtual void Clear();
    virtual bool IsEmpty();
    virtual bool HasCharOffsets();
    virtual void ClearCharOffsets();
    virtual bool Equals(KRWin32ImeData* other);
    virtual void GetBounds(VMRect& out);
    virtual void SetVertical(bool vertical);
    virtual bool IsVertical();
    virtual KRArray<KRWin32ImeStatus>* GetStyles();
    // False when the copy could not be allocated; the list is then empty.
    virtual bool SetStyles(const KRArray<KRWin32ImeStatus>& styles);

    bool vertical = false;
    int caret = 0;           // index of UTF-16 units, 0 to the text length
    int anchor = -1;         // -1: no selection; else the selection is [min(caret, anchor), max)
    int rememberedColumn = -1; // kept across up and down moves
    VMRect textRect;         // union of the glyph boxes, rounded outward
    VMPoint viewOffset;      // layout minus window coordinates
    VMPoint origin;          // where the first line starts
    VMRect bounds;           // the text rectangle clipped to the target
    VMRect lastDrawnArea;    // joined to the next dirty area
    KRWideString text;       // a CR ends a line; no LF is stored
    KRArray<KRWin32ImeStatus> styles;
    KRArray<KRWin32ImeLineInfo> lines;
};

// True for the first unit of a surrogate pair.
inline bool KRIsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
