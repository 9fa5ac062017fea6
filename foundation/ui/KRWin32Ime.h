#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRWideString.h"
#include "foundation/ui/KRWin32ImeData.h"
#include "foundation/ui/KRWin32ImeMeasure.h"
#include "foundation/ui/KRWin32Window.h"

class KRWin32DIB;

// A composition underline: one per clause along the bottom edge of its glyphs (the right edge in
// vertical writing), in layout coordinates.
struct KRWin32ImeClauseLine {
    VMPoint start;
    VMPoint end;
    int kind = 0;
    VMRect area; // the clause's glyphs and its line
};

// The text of a CF_UNICODETEXT block: at most the block's size, up to its first 0, LF removed.
KRWideString KRWin32ReadClipboardText(HANDLE memory);

// The in-canvas text editor: edits a KRWin32ImeData with the keyboard, the input method and the
// clipboard, lays it out in lines or vertical columns, draws it into a frame buffer and keeps the
// caret and the candidate window in place. It hooks its owner's messages and asks the owner for
// fonts, colours and drawing through OnImeRequest (the codes below).
class KRWin32Ime : public KRWin32MessageHook {
public:
    // Requests to the owner's OnImeRequest.
    enum RequestCode {
        kRequestPresent = 0,       // a = value, b = VMRect* dirty area, c = flag; 0: the editor refreshes
        kRequestInserted = 1,
        kRequestDeleted = 2,
        kRequestSelection = 3,
        kRequestEndEdit = 4,       // Escape while not following the focus
        kRequestFont = 5,          // KRWin32FontObject* for new text, or null
        kRequestColour = 6,        // COLORREF for new text
        kRequestClear = 7,         // a = VMRect*; 0: the editor fills it (request 8)
        kRequestBackground = 8,    // a = uint32_t* colour preset to -1
        kRequestEditorColour = 9,  // a = uint32_t* 0xAARRGGBB
        kRequestGlyph = 10,        // a = VMRect* cell, b = COLORREF, c = anti-aliased
        kRequestSelected = 11,     // a = VMRect* cell
        kRequestUnderline = 12,    // a, b = VMPoint* ends, c = kind, d = vertical
        kRequestCreateCaret = 13,  // a = width, b = height
        kRequestDestroyCaret = 14,
        kRequestShowCaret = 15,
        kRequestHideCaret = 16,
        kRequestMoveCaret = 17,    // a = x, b = y
        kRequestCandidate = 18,    // a = int[4] exclusion rectangle
        // Nonzero: the target and what the owner drew for the editor keep the last redraw's pixels
        // until the next redraw, so a redraw may clear and draw only around the glyphs that changed.
        kRequestKeepsDrawing = 19,
        // Asked of an owner that keeps the drawing, before the editor moves pixels of the target:
        // a = VMRect* area, b = VMPoint* offset (window coordinates, both inside the target).
        // Nonzero: the owner moved what it drew for the editor there by the offset (or drew
        // nothing), and the editor moves the target's pixels; 0: the editor draws them again.
        kRequestMove = 20,
    };
    // Composition underline kinds.
    enum Underline { kUnderlineInput = 0, kUnderlineTarget = 1, kUnderlineConverted = 2 };
    static constexpr int kCaretLength = 16;

    // Without an owner window the editor stays inert.
    KRWin32Ime(KRWin32Window* owner, KRWin32DIB* target);
    ~KRWin32Ime() override;
    KRWin32Ime(const KRWin32Ime&) = delete;
    KRWin32Ime& operator=(const KRWin32Ime&) = delete;

    // -1 lets the message go on to the owner, 0 swallows it.
    LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    void BeginEdit();
    void EndEdit();
    void UpdateLayout();
    // The flag and the value only travel with request 0.
    void Redraw(bool flag, int64_t value);
    void UpdateCaret();
    void Copy(bool cut);
    void Paste();
    // Layout coordinates; true when a character's cell was hit.
    bool SetCaretFromPoint(int x, int y, bool extend);
    // Moves the selected characters (or the one at the caret) by user offsets.
    void MoveCharacters(float dx, float dy);
    void PlaceCandidateWindow();

    KRWin32ImeData* GetData() const { return data; }
    // With editing ended. While there is none the editor lets every message pass.
    void SetData(KRWin32ImeData* newData) { data = newData; }
    KRWin32ImeData* GetOwnData() { return &ownData; }
    void SetFollowFocus(bool follow) { followFocus = follow; }
    void SetOwnerDraws(bool draws) { ownerDraws = draws; }
    bool IsFollowingFocus() const { return followFocus; }
    bool IsOwnerDrawing() const { return ownerDraws; }
    bool IsEditing() const { return editing; }
    bool IsComposing() const { return composing; }
    const KRWideString& GetComposition() const { return composition; }
    int GetCompositionCursor() const { return compositionCursor; }
    const KRArray<unsigned char>& GetAttributes() const { return attributes; }
    const KRArray<unsigned long>& GetClauses() const { return clauses; }
    COLORREF GetEditorColour() const { return editorColour; }
    const VMRect& GetCompositionArea() const { return compositionArea; }
    const VMRect& GetTargetClauseArea() const { return targetClauseArea; }

private:
    int64_t Request(int code, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0);
    HWND OwnerHandle() const;
    bool HasSelection() const { return data && data->anchor >= 0 && data->anchor != data->caret; }
    // One style record per unit of the text and of the composition: what layout, drawing and hit
    // testing index by. A text handed in with another count is left alone.
    bool StylesMatch() const
    {
        return data->styles.GetCount() == data->text.GetLength() &&
               compositionStyles.GetCount() == composition.GetLength();
    }

    LRESULT OnKeyDown(WPARAM key);
    LRESULT OnChar(WPARAM code);
    LRESULT OnComposition(LPARAM flags);
    // The caret target of a navigation key, or -1 when the key is not one.
    int NavigationTarget(WPARAM key, bool ctrl);
    int LineStep(int caret, int direction);
    void MoveCaretTo(int target, bool extend);
    void RemoveSelectionMark();

    // The new-character style at the caret.
    KRWin32ImeStatus NewCharacterStyle();
    void InsertText(const wchar_t* units, int count, const KRArray<KRWin32ImeStatus>* kept);
    int DeleteSelection(KRArray<KRWin32ImeStatus>* removed);
    void DeleteUnits(int first, int count);
    void ClearComposition();

    // The stream the layout, the drawing and the caret read: text before the caret, the
    // composition, text after.
    int MergedLength() const;
    wchar_t MergedUnit(int i) const;
    KRWin32ImeStatus& MergedStyle(int i);
    // The code point of the character of count units (1, or 2 for a pair) at i.
    uint32_t MergedCode(int i, int count) const;
    bool MergedSelected(int i) const;

    // Fills the measure cache for the merged stream; false when something cannot be measured.
    bool MeasureMerged();
    // What one unit of the merged stream put on the target at a redraw; two redraws that agree on a
    // unit put the same pixels there.
    struct DrawnUnit {
        wchar_t unit = 0;
        const void* face = nullptr; // the measure cache's entry: the font's settings
        uint32_t colour = 0;
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        RECT cell = {};
        // The cell and every pixel the glyph touches, layout coordinates: the box the glyph drew in
        // once at the same origin fractions, or else the measured box with room for edge pixels.
        RECT ink = {};
        float originX = 0.0f; // where the string was drawn from, window coordinates
        float originY = 0.0f;
        bool draws = false; // a glyph is drawn for the unit
        bool selected = false;

        // The same glyph, face, colour, box and selection as before, with its cell, ink and
        // drawing origin moved by whole pixels (the origin keeps its fractions): it puts the same
        // pixels there, moved.
        bool MovedFrom(const DrawnUnit& before, int dx, int dy) const;

        bool operator==(const DrawnUnit& o) const
        {
            return unit == o.unit && face == o.face && colour == o.colour && x == o.x && y == o.y &&
                   width == o.width && height == o.height && cell.left == o.cell.left && cell.top == o.cell.top &&
                   cell.right == o.cell.right && cell.bottom == o.cell.bottom && selected == o.selected;
        }
    };
    // The merged stream as the next redraw draws it; false when memory fails.
    bool CollectDrawn(KRArray<DrawnUnit>& out);
    // A redraw that moves pixels instead of drawing them again: the units before the last unchanged
    // ones that moved by one whole-pixel offset since the last redraw, whose pixels (source, window
    // coordinates) can move by that offset; the areas to clear and draw again around them go to
    // areas. False when there is no such run, or moving it would not leave a whole redraw's pixels.
    bool PlanMove(const KRArray<DrawnUnit>& now, const VMRect& within, VMRect& source, VMPoint& offset,
                  KRArray<VMRect>& areas) const;
    void MoveTargetPixels(const VMRect& source, const VMPoint& offset);
    // The part of the area the last redraw left that has to be drawn again (window coordinates):
    // the inks of the units that changed, between the longest unchanged start and end.
    VMRect ChangedArea(const KRArray<DrawnUnit>& now, const VMRect& composition) const;
    // Partial: only glyphs whose ink meets the dirty area are drawn, and none past it.
    void DrawGlyphs(HDC dc, const VMRect& dirty, const KRArray<KRWin32ImeClauseLine>& clauseLines, bool partial);
    void CaretCall(int code, int a = 0, int b = 0);

    KRWin32Window* owner = nullptr;
    KRWin32DIB* target = nullptr;
    bool followFocus = false;
    bool ownerDraws = true;
    bool editing = false;
    HPEN dottedPen = nullptr;
    HPEN thickPen = nullptr;
    HPEN thinPen = nullptr;
    KRWin32ImeData ownData;
    KRWin32ImeData* data = &ownData;
    bool savedOpenStatus = false;
    bool composing = false;
    KRWideString composition;
    int attributeCount = 0;
    KRArray<unsigned char> attributes;
    int compositionCursor = 0;
    KRArray<unsigned long> clauses;
    KRArray<KRWin32ImeStatus> compositionStyles;
    VMRect compositionArea;
    VMRect targetClauseArea;
    bool savedAcceleratorState = false;

    bool hooked = false;
    COLORREF editorColour = 0;
    KRWin32ImeMeasureCache measures;

    // The last redraw, for an owner that keeps the drawing: what it drew, of which data, where.
    KRArray<DrawnUnit> drawn;
    const KRWin32ImeData* drawnData = nullptr;
    VMRect drawnArea;        // the data's lastDrawnArea after that redraw
    VMRect drawnComposition; // composition underlines, window coordinates
    VMPoint drawnView;
    bool drawnVertical = false;
    bool drawnByOwner = false;
};
