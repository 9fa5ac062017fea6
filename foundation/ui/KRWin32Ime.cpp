/*
 * Edits the text of a KRWin32ImeData in response to the owner window's messages: HookProc passes
 * keys, characters and input-method messages to handlers, which change the text and then refresh
 * layout, caret and drawing. Text and per-unit styles change together through InsertText and
 * DeleteUnits, while the composition stays in separate arrays until a result string commits it.
 * Caret and anchor are UTF-16 unit indices, and a negative anchor means no selection. Apart from
 * focus changes, messages act only between BeginEdit and EndEdit, which also switch the input
 * method's open state and the main window's accelerators.
 */
#include "foundation/ui/KRWin32Ime.h"

#include <cstring>

#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32ImmApi.h"

namespace {

constexpr wchar_t kCR = 13;
constexpr wchar_t kLF = 10;

bool KeyHeld(int key)
{
    // The high bit of the SHORT marks a held key, hence the sign test. The state is that of the
    // message being handled, not of the keyboard right now.
    return GetKeyState(key) < 0;
}

// A wide string of count units from a buffer that need not be terminated.
KRWideString WideFromUnits(const wchar_t* units, int count)
{
    KRWideString result;
    wchar_t* out = count > 0 ? result.GetBuffer(count) : nullptr;
    if (out)
        std::memcpy(out, units, sizeof(wchar_t) * static_cast<size_t>(count));
    return result;
}

// The character steps of the caret: a surrogate pair is one character.
int PreviousIndex(const KRWideString& text, int index)
{
    if (index <= 0)
        return 0;
    const wchar_t* units = text.GetData();
    // Only the unit two back tells a pair: with a pair at units 3 and 4, index 5 steps to 3, while
    // an ordinary unit steps back by one.
    return index >= 2 && KRIsHighSurrogate(units[index - 2]) ? index - 2 : index - 1;
}

int NextIndex(const KRWideString& text, int index)
{
    const int length = text.GetLength();
    if (index >= length)
        return length;
    // A high surrogate that ends the text counts as a single unit, so the result cannot pass the
    // length.
    return KRIsHighSurrogate(text.GetData()[index]) && index + 1 < length ? index + 2 : index + 1;
}

} // namespace

KRWin32Ime::KRWin32Ime(KRWin32Window* ownerWindow, KRWin32DIB* targetBuffer) : target(targetBuffer)
{
    // Leaving here keeps owner and the pens null and hooked false; the other methods test owner
    // and the destructor tests hooked and each pen.
    if (!ownerWindow || !ownerWindow->GetHandle()) {
        theTraceLog.Write("[KRWin32Ime::Initialize]オーナーウィンドウが指定されてない。\n");
        return;
    }
    owner = ownerWindow;
    owner->GetWindowProcs().Add(KRWin32WindowProcReg{KRWin32CallObjectHook, this});
    hooked = true;
    // The owner answers in 0xAARRGGBB; the pens want a COLORREF.
    uint32_t argb = 0xFF000000u;
    // argb is preset to opaque black, which stays when the owner writes nothing. An answer of
    // 0xFF102030 gives RGB(0x10, 0x20, 0x30), which a COLORREF holds with red in the lowest byte.
    Request(kRequestEditorColour, reinterpret_cast<int64_t>(&argb));
    editorColour = RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
    dottedPen = CreatePen(PS_DOT, 1, editorColour);
    thickPen = CreatePen(PS_SOLID, 2, editorColour);
    thinPen = CreatePen(PS_SOLID, 1, editorColour);
    ownData.lastDrawnArea = VMRect();
    ownData.origin = VMPoint(0, 0);
    UpdateLayout();
}

KRWin32Ime::~KRWin32Ime()
{
    for (HPEN pen : {dottedPen, thickPen, thinPen}) {
        if (pen)
            DeleteObject(pen);
    }
    ownData.Clear();
    composition.Empty();
    attributes.RemoveAll();
    clauses.RemoveAll();
    compositionStyles.RemoveAll();
    // The hook was registered with this pointer, so it has to go before the object does. hooked is
    // set only after owner, so owner is not null here.
    if (hooked)
        owner->RemoveWindowProc(KRWin32CallObjectHook, this);
}

int64_t KRWin32Ime::Request(int code, int64_t a, int64_t b, int64_t c, int64_t d)
{
    // Without an owner the answer is 0, the same as that of an owner that does not handle the
    // request.
    return owner ? owner->OnImeRequest(code, a, b, c, d) : 0;
}

HWND KRWin32Ime::OwnerHandle() const
{
    return owner ? owner->GetHandle() : nullptr;
}

// Sends one caret step either to the owner as a request or, when the owner does not draw, to the
// system caret. a and b are width and height when creating and x and y when moving; the other
// codes ignore them.
void KRWin32Ime::CaretCall(int code, int a, int b)
{
    if (!owner)
        return;
    if (ownerDraws) {
        Request(code, a, b);
        return;
    }
    const HWND hwnd = OwnerHandle();
    switch (code) {
    case kRequestCreateCaret:
        CreateCaret(hwnd, nullptr, a, b);
        break;
    case kRequestDestroyCaret:
        DestroyCaret();
        break;
    case kRequestShowCaret:
        ShowCaret(hwnd);
        break;
    case kRequestHideCaret:
        HideCaret(hwnd);
        break;
    case kRequestMoveCaret:
        SetCaretPos(a, b);
        break;
    default:
        break;
    }
}

LRESULT KRWin32Ime::HookProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    // With no data to edit, messages pass through untouched, focus changes included.
    if (!owner || !data)
        return -1;
    switch (message) {
    case WM_SETFOCUS:
        // Focus messages return -1 even when acted on, so the owner still sees them.
        if (followFocus)
            BeginEdit();
        return -1;
    case WM_KILLFOCUS:
        if (followFocus)
            EndEdit();
        return -1;
    case WM_KEYDOWN:
        return editing ? OnKeyDown(wParam) : -1;
    case WM_CHAR:
        if (!editing)
            return -1;
        // While a composition is open its text arrives through WM_IME_COMPOSITION; swallowing
        // WM_CHAR keeps stray characters out of the text.
        return composing ? 0 : OnChar(wParam);
    case WM_SYSKEYDOWN:
        if (!editing)
            return -1;
        // Alt with an arrow nudges characters by one offset unit. Other system keys must go on, or
        // Alt+F4 and the menu keys would stop working.
        switch (wParam) {
        case VK_LEFT:
            MoveCharacters(-1.0f, 0.0f);
            return 0;
        case VK_UP:
            MoveCharacters(0.0f, -1.0f);
            return 0;
        case VK_RIGHT:
            MoveCharacters(1.0f, 0.0f);
            return 0;
        case VK_DOWN:
            MoveCharacters(0.0f, 1.0f);
            return 0;
        default:
            return -1;
        }
    case WM_IME_STARTCOMPOSITION:
        if (!editing)
            return -1;
        composing = true;
        return 0; // no system composition window: the composition is drawn inside the text
    case WM_IME_ENDCOMPOSITION: {
        if (!editing)
            return -1;
        // Read before ClearComposition empties the string. After a committed result OnComposition
        // has already cleared it, so units are left here only when the composition ended without
        // one.
        const bool dropped = !composition.IsEmpty();
        composing = false;
        ClearComposition();
        if (dropped) {
            // The layout still holds the dropped units; without this the caret stays behind them.
            UpdateLayout();
            UpdateCaret();
            Redraw(false, 0);
        }
        return 0;
    }
    case WM_IME_COMPOSITION:
        return editing ? OnComposition(lParam) : -1;
    case WM_IME_NOTIFY:
        // The window is placed first and the message then goes on, because the system still has to
        // show the candidates.
        if (editing && wParam == IMN_OPENCANDIDATE)
            PlaceCandidateWindow();
        return -1;
    default:
        return -1;
    }
}

void KRWin32Ime::BeginEdit()
{
    // The editing test makes a second call harmless: it would otherwise create another caret and
    // overwrite savedAcceleratorState with the already disabled state.
    if (!owner || !data || editing)
        return;
    {
        KRWin32ImmContext context(OwnerHandle());
        if (context) {
            // A composition left over in the window's context is cancelled so that editing starts
            // without one. The open status is the one the last EndEdit saved, closed before the
            // first.
            theImmApi.notifyIme(context.Get(), NI_COMPOSITIONSTR, CPS_CANCEL, 0);
            theImmApi.setOpenStatus(context.Get(), savedOpenStatus);
        }
    }
    // The caret lies across the writing direction: 16 wide and 1 high in vertical columns, 1 wide
    // and 16 high in horizontal lines.
    if (data->vertical)
        CaretCall(kRequestCreateCaret, kCaretLength, 1);
    else
        CaretCall(kRequestCreateCaret, 1, kCaretLength);
    UpdateCaret();
    CaretCall(kRequestShowCaret);
    // Accelerators are turned off so that keys such as Ctrl+C reach the editor as characters;
    // EndEdit hands the returned state back.
    if (theMainWindow)
        savedAcceleratorState = theMainWindow->EnableAccelerator(false);
    editing = true;
}

void KRWin32Ime::EndEdit()
{
    if (!owner || !data || !editing)
        return;
    // Cleared before the cancel below, so that input-method messages it causes pass through
    // HookProc instead of being handled as edits.
    editing = false;
    CaretCall(kRequestHideCaret);
    const bool dropped = composing;
    if (composing) {
        KRWin32ImmContext context(OwnerHandle());
        if (context)
            theImmApi.notifyIme(context.Get(), NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        composing = false;
        ClearComposition();
    }
    CaretCall(kRequestDestroyCaret);
    {
        KRWin32ImmContext context(OwnerHandle());
        if (context) {
            // The status has to be read before it is closed, or the next BeginEdit would restore
            // the closed state every time.
            savedOpenStatus = theImmApi.getOpenStatus(context.Get()) != FALSE;
            theImmApi.setOpenStatus(context.Get(), FALSE);
        }
    }
    if (theMainWindow)
        theMainWindow->EnableAccelerator(savedAcceleratorState);
    // The layout still counts the composition's units, so it is made again without them; no caret
    // update is needed because the caret is gone.
    if (dropped) {
        UpdateLayout();
        Redraw(false, 0);
    }
}

// Resets everything that describes the composition but neither composing nor the layout. Callers
// run UpdateLayout afterwards when units may have been dropped.
void KRWin32Ime::ClearComposition()
{
    composition.Empty();
    compositionStyles.RemoveAll();
    attributes.RemoveAll();
    attributeCount = 0;
    clauses.RemoveAll();
    compositionCursor = 0;
    compositionArea = VMRect();
    targetClauseArea = VMRect();
}

// Keys. Every key but Up and Down forgets the remembered column; navigation keys are swallowed
// whether or not the caret moved.
LRESULT KRWin32Ime::OnKeyDown(WPARAM key)
{
    if (key != VK_UP && key != VK_DOWN)
        data->rememberedColumn = -1;
    const int target = NavigationTarget(key, KeyHeld(VK_CONTROL));
    // 0 is a valid target, the start of the text; only -1 says that the key does not navigate.
    if (target >= 0) {
        if (target != data->caret)
            MoveCaretTo(target, KeyHeld(VK_SHIFT));
        return 0;
    }
    if (key != VK_BACK && key != VK_DELETE)
        return -1;
    const int caret = data->caret;
    const int length = data->text.GetLength();
    bool deleted = false;
    if (HasSelection()) {
        // The selection is deleted while the anchor still stands, since DeleteSelection takes its
        // range from anchor and caret; the anchor is dropped further down.
        data->caret = DeleteSelection(nullptr);
        deleted = true;
    } else if (key == VK_BACK && caret > 0) {
        // Deletes a whole character: behind a pair at units 3 and 4 the caret goes from 5 to 3 and
        // two units go. Delete works the same way forwards and leaves the caret where it is.
        const int previous = PreviousIndex(data->text, caret);
        DeleteUnits(previous, caret - previous);
        data->caret = previous;
        deleted = true;
    } else if (key == VK_DELETE && caret < length) {
        DeleteUnits(caret, NextIndex(data->text, caret) - caret);
        deleted = true;
    }
    // An anchor equal to the caret selects nothing but still stands, so it is cleared even when no
    // unit was deleted.
    if (data->anchor >= 0) {
        data->anchor = -1;
        Request(kRequestSelection);
    }
    // DeleteUnits has already renewed the layout, which leaves only the caret and the pixels.
    if (deleted) {
        UpdateCaret();
        Redraw(false, 0);
    }
    return 0;
}

// Turns a key into a unit index without moving the caret, though LineStep may set the remembered
// column. Lines end at CR: in "AB", CR, "CD" Home from 4 gives 3, just behind the CR, and End from
// 1 gives 2, just before it.
int KRWin32Ime::NavigationTarget(WPARAM key, bool ctrl)
{
    const int caret = data->caret;
    const int length = data->text.GetLength();
    const wchar_t* text = data->text.GetData();
    const bool vertical = data->vertical;
    switch (key) {
    case VK_END:
        if (caret >= length || ctrl)
            return length;
        for (int i = caret; i < length; i++) {
            if (text[i] == kCR)
                return i;
        }
        return length;
    case VK_HOME:
        if (caret <= 0 || ctrl)
            return 0;
        for (int i = caret - 1; i >= 0; i--) {
            if (text[i] == kCR)
                return i + 1;
        }
        return 0;
    case VK_LEFT:
        // Vertical columns run from right to left, so Left leads to the next column and Right to
        // the previous one, while Up and Down step through characters.
        return vertical ? LineStep(caret, 1) : PreviousIndex(data->text, caret);
    case VK_RIGHT:
        return vertical ? LineStep(caret, -1) : NextIndex(data->text, caret);
    case VK_UP:
        return vertical ? PreviousIndex(data->text, caret) : LineStep(caret, -1);
    case VK_DOWN:
        return vertical ? NextIndex(data->text, caret) : LineStep(caret, 1);
    default:
        return -1;
    }
}

// The caret one line up (direction -1) or down (+1) at the kept column; the caret itself when
// there is no such line.
int KRWin32Ime::LineStep(int caret, int direction)
{
    const int length = data->text.GetLength();
    const wchar_t* text = data->text.GetData();
    int lineStart = caret;
    while (lineStart > 0 && text[lineStart - 1] != kCR)
        lineStart--;
    // The column is counted in characters, not units, so a surrogate pair does not shift it.
    int column = data->text.CountCharacters(lineStart, caret);
    // The first step stores the column and later ones use it when it is larger. From column 4
    // through a one-character line the caret lands at 1, yet the next step aims at 4 again.
    if (data->rememberedColumn < 0)
        data->rememberedColumn = column;
    else if (data->rememberedColumn > column)
        column = data->rememberedColumn;

    int targetStart;
    if (direction < 0) {
        if (lineStart == 0)
            return caret;
        // lineStart - 1 is the CR that ends the line above; the walk back from there finds that
        // line's start.
        targetStart = lineStart - 1;
        while (targetStart > 0 && text[targetStart - 1] != kCR)
            targetStart--;
    } else {
        int lineEnd = caret;
        while (lineEnd < length && text[lineEnd] != kCR)
            lineEnd++;
        if (lineEnd >= length)
            return caret;
        // A CR at the very end of the text opens an empty last line, whose start equals the
        // length.
        targetStart = lineEnd + 1;
    }
    int targetEnd = targetStart;
    while (targetEnd < length && text[targetEnd] != kCR)
        targetEnd++;
    int at = targetStart;
    // Stops at the end of a shorter line and steps over pairs whole, so the caret does not land
    // between two surrogates.
    for (int n = 0; n < column && at < targetEnd; n++)
        at += KRIsHighSurrogate(text[at]) && at + 1 < targetEnd ? 2 : 1;
    return at;
}

void KRWin32Ime::MoveCaretTo(int target, bool extend)
{
    // The first extending move fixes the anchor at the old caret; further ones move only the
    // caret, so the selection can grow, shrink or flip over the anchor.
    if (extend) {
        if (data->anchor < 0)
            data->anchor = data->caret;
        Request(kRequestSelection);
        data->caret = target;
        UpdateCaret();
        Redraw(false, 0);
    } else if (data->anchor < 0) {
        // Nothing was selected and nothing becomes selected, so the glyphs look the same and no
        // redraw is needed.
        data->caret = target;
        UpdateCaret();
    } else {
        data->anchor = -1;
        Request(kRequestSelection);
        data->caret = target;
        UpdateCaret();
        Redraw(false, 0);
    }
}

void KRWin32Ime::RemoveSelectionMark()
{
    // The owner is told only when an anchor really goes, and the caller does the redraw.
    if (data->anchor >= 0) {
        data->anchor = -1;
        Request(kRequestSelection);
    }
}

LRESULT KRWin32Ime::OnChar(WPARAM code)
{
    switch (code) {
    case 1: // Ctrl+A
        if (!data->IsEmpty()) {
            data->anchor = 0;
            data->caret = data->text.GetLength();
            Request(kRequestSelection);
            UpdateCaret();
            Redraw(false, 0);
        }
        return 0;
    case 3: // Ctrl+C
        Copy(false);
        return 0;
    case 24: // Ctrl+X
        Copy(true);
        return 0;
    case 22: // Ctrl+V
        Paste();
        return 0;
    case 27:
        // With the focus deciding, Escape is not this editor's way out and is dropped.
        if (followFocus)
            return 0;
        RemoveSelectionMark();
        UpdateCaret();
        Redraw(true, 0);
        Request(kRequestEndEdit);
        return 0;
    default:
        break;
    }
    // Tab and CR are the only control codes that enter the text. Backspace's code 8 is dropped
    // because OnKeyDown has already acted on the key.
    if (code <= 31 && code != 9 && code != 13)
        return 0;
    const wchar_t unit = static_cast<wchar_t>(code);
    // Typing over a selection takes over the style of its first unit, collected here before the
    // deletion loses it.
    KRArray<KRWin32ImeStatus> kept;
    if (HasSelection())
        data->caret = DeleteSelection(&kept);
    RemoveSelectionMark();
    InsertText(&unit, 1, &kept);
    // InsertText leaves the caret in front of the new units, so each caller moves it on.
    data->caret += 1;
    UpdateCaret();
    Redraw(false, 0);
    return 0;
}

LRESULT KRWin32Ime::OnComposition(LPARAM flags)
{
    KRWin32ImmContext context(OwnerHandle());
    if (!context)
        return -1;
    // Each message carries the whole composition, so the previous one goes first.
    ClearComposition();
    if (flags & GCS_RESULTSTR) {
        // A null buffer asks for the size, which comes in bytes: 6 bytes are 3 units. Negative
        // values are error codes and count as nothing.
        const LONG bytes = theImmApi.getCompositionString(context.Get(), GCS_RESULTSTR, nullptr, 0);
        const int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
        if (units > 0) {
            KRWideString result;
            wchar_t* buffer = result.GetBuffer(units);
            const LONG got = buffer ? theImmApi.getCompositionString(context.Get(), GCS_RESULTSTR, buffer,
                                                                     static_cast<DWORD>(units * sizeof(wchar_t)))
                                    : 0;
            const int count = got > 0 ? static_cast<int>(got / sizeof(wchar_t)) : 0;
            if (count > 0) {
                KRArray<KRWin32ImeStatus> kept;
                if (HasSelection())
                    data->caret = DeleteSelection(&kept);
                RemoveSelectionMark();
                // The second call may report another size than the first; the smaller count keeps
                // the read inside the buffer.
                InsertText(buffer, count < units ? count : units, &kept);
                data->caret += count < units ? count : units;
            }
        }
    } else if (flags & GCS_COMPSTR) {
        const LONG bytes = theImmApi.getCompositionString(context.Get(), GCS_COMPSTR, nullptr, 0);
        int units = bytes > 0 ? static_cast<int>(bytes / sizeof(wchar_t)) : 0;
        if (units > 0) {
            wchar_t* buffer = composition.GetBuffer(units);
            const LONG got = buffer ? theImmApi.getCompositionString(context.Get(), GCS_COMPSTR, buffer,
                                                                     static_cast<DWORD>(units * sizeof(wchar_t)))
                                    : 0;
            const int count = got > 0 ? static_cast<int>(got / sizeof(wchar_t)) : 0;
            // Cuts the string to what really arrived, 0 on failure, so that the styles added below
            // match its length.
            if (count < units)
                composition.GetBuffer(units = count);
        }
        if (units > 0) {
            // One style for the whole composition, repeated per unit because StylesMatch demands
            // equal counts.
            const KRWin32ImeStatus style = NewCharacterStyle();
            compositionStyles.InsertAt(0, style, units);
        }
        UpdateLayout();
        if (flags & GCS_COMPATTR) {
            const LONG size = theImmApi.getCompositionString(context.Get(), GCS_COMPATTR, nullptr, 0);
            if (size > 0 && attributes.SetSize(size)) {
                const LONG got = theImmApi.getCompositionString(context.Get(), GCS_COMPATTR, attributes.GetData(),
                                                                static_cast<DWORD>(size));
                // A failed or oversized answer counts as no attributes, and the array is cut to
                // the same number.
                attributeCount = got > 0 && got <= size ? got : 0;
                attributes.SetSize(attributeCount);
            }
        }
        if (flags & GCS_CURSORPOS) {
            const LONG cursor = theImmApi.getCompositionString(context.Get(), GCS_CURSORPOS, nullptr, 0);
            // Held to 0 .. units, so an error code gives the start and a cursor past a shortened
            // string gives its end.
            compositionCursor = cursor < 0 ? 0 : (cursor > units ? units : cursor);
        }
        if (flags & GCS_COMPCLAUSE) {
            const LONG size = theImmApi.getCompositionString(context.Get(), GCS_COMPCLAUSE, nullptr, 0);
            // The buffer is taken in whole 32-bit entries; a trailing partial one reads as zero bytes.
            const int entries = size > 0 ? static_cast<int>((size + 3) / 4) : 0;
            // The size is rounded up: 10 bytes give (10 + 3) / 4 = 3 entries, room for 12 bytes.
            if (entries > 0 && clauses.SetSize(entries)) {
                std::memset(clauses.GetData(), 0, sizeof(unsigned long) * static_cast<size_t>(entries));
                const LONG got = theImmApi.getCompositionString(context.Get(), GCS_COMPCLAUSE, clauses.GetData(),
                                                                static_cast<DWORD>(entries * 4));
                if (got <= 0)
                    clauses.RemoveAll();
            }
        }
    } else {
        // Neither string came, so the composition cleared above has to leave the layout too.
        UpdateLayout();
    }
    UpdateCaret();
    Redraw(false, 0);
    return 0;
}

KRWin32ImeStatus KRWin32Ime::NewCharacterStyle()
{
    const int caret = data->caret;
    // Inside the text a new character continues the style of the unit before the caret. At the
    // start or the end the owner is asked for colour and font; the count test guards data with
    // fewer styles than units.
    if (caret > 0 && caret < data->text.GetLength() && caret <= data->styles.GetCount())
        return data->styles[caret - 1];
    KRWin32ImeStatus style;
    style.colour = static_cast<uint32_t>(Request(kRequestColour));
    style.SetFont(reinterpret_cast<KRWin32FontObject*>(Request(kRequestFont)));
    return style;
}

// Inserts at the caret and gives the first units the kept styles in order, the rest the
// new-character style. Five units replacing two keep two old styles and take three new ones. The
// caret does not move.
void KRWin32Ime::InsertText(const wchar_t* units, int count, const KRArray<KRWin32ImeStatus>* kept)
{
    if (count <= 0)
        return;
    const int caret = data->caret;
    const int keptCount = kept ? kept->GetCount() : 0;
    // The new-character style is only asked for when some unit has no kept style.
    KRWin32ImeStatus fresh;
    if (keptCount < count)
        fresh = NewCharacterStyle();
    data->text.Insert(caret, WideFromUnits(units, count));
    // All count styles go in at once to stay level with the text; the loop then overwrites those
    // that have a kept one.
    data->styles.InsertAt(caret, fresh, count);
    for (int i = 0; i < keptCount && i < count; i++)
        data->styles[caret + i] = (*kept)[i];
    UpdateLayout();
    Request(kRequestInserted);
}

// Removes the same range from text and styles so that their indices stay aligned. Caret and anchor
// are left to the caller, which must move a caret that stood behind the range.
void KRWin32Ime::DeleteUnits(int first, int count)
{
    data->text.Remove(first, count);
    data->styles.RemoveAt(first, count);
    UpdateLayout();
    Request(kRequestDeleted);
}

// Needs a selection, since an anchor of -1 would become the start of the range. Returns the lower
// end as the caret to set and leaves the anchor to the caller; removed receives the styles in text
// order.
int KRWin32Ime::DeleteSelection(KRArray<KRWin32ImeStatus>* removed)
{
    const int lo = data->anchor < data->caret ? data->anchor : data->caret;
    const int hi = data->anchor < data->caret ? data->caret : data->anchor;
    if (removed) {
        for (int i = lo; i < hi; i++)
            removed->Add(data->styles[i]);
    }
    DeleteUnits(lo, hi - lo);
    return lo;
}

void KRWin32Ime::MoveCharacters(float dx, float dy)
{
    if (!data)
        return;
    // The selection is the half-open range [min, max); without one the character at the caret.
    int lo = data->caret;
    int hi = data->caret;
    if (data->anchor >= 0 && data->anchor != data->caret) {
        lo = data->anchor < data->caret ? data->anchor : data->caret;
        hi = data->anchor < data->caret ? data->caret : data->anchor;
    } else if (data->caret < data->text.GetLength()) {
        // Both halves of a pair are taken, so they move together.
        hi = NextIndex(data->text, lo);
    }
    // Data may hold fewer styles than units, and the loop writes styles only.
    if (hi > data->styles.GetCount())
        hi = data->styles.GetCount();
    if (lo >= hi)
        return;
    for (int i = lo; i < hi; i++) {
        data->styles[i].offsetX += dx;
        data->styles[i].offsetY += dy;
    }
    UpdateLayout();
    UpdateCaret();
    Redraw(false, 0);
}

// Another program wrote the block: read no further than its size, up to the first 0.
KRWideString KRWin32ReadClipboardText(HANDLE memory)
{
    KRWideString text;
    if (!memory)
        return text;
    // GlobalSize counts bytes and may exceed what was written, so it serves only as an upper
    // bound.
    const SIZE_T limit = GlobalSize(memory) / sizeof(wchar_t);
    const auto* source = static_cast<const wchar_t*>(GlobalLock(memory));
    if (!source)
        return text;
    SIZE_T length = 0;
    // The bounds are tested before the unit is read, so a block without a terminator ends at its
    // size. INT32_MAX keeps the cast below in range.
    while (length < limit && length < INT32_MAX && source[length] != 0)
        length++;
    if (length > 0) {
        // The buffer is made for the unfiltered length and then cut to what was kept: "A", CR, LF,
        // "B" takes 4 units and leaves 3.
        wchar_t* out = text.GetBuffer(static_cast<int32_t>(length));
        int kept = 0;
        for (SIZE_T i = 0; out && i < length; i++) {
            if (source[i] != kLF)
                out[kept++] = source[i];
        }
        text.GetBuffer(kept);
    }
    GlobalUnlock(memory);
    return text;
}

// Clipboard. The clipboard keeps CR LF line ends; the text keeps CR alone.
void KRWin32Ime::Copy(bool cut)
{
    if (!owner || !HasSelection())
        return;
    const int lo = data->anchor < data->caret ? data->anchor : data->caret;
    const int hi = data->anchor < data->caret ? data->caret : data->anchor;
    const wchar_t* text = data->text.GetData();
    // Starts at 1 for the terminator, and each CR counts twice for the LF added to it: "A", CR,
    // "B" needs 5 units. The copy loop must follow the same count.
    int units = 1;
    for (int i = lo; i < hi; i++)
        units += text[i] == kCR ? 2 : 1;
    // SetClipboardData requires movable memory.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(wchar_t) * static_cast<size_t>(units));
    if (!memory)
        return;
    auto* out = static_cast<wchar_t*>(GlobalLock(memory));
    if (!out) {
        GlobalFree(memory);
        return;
    }
    int n = 0;
    for (int i = lo; i < hi; i++) {
        out[n++] = text[i];
        if (text[i] == kCR)
            out[n++] = kLF;
    }
    out[n] = 0;
    GlobalUnlock(memory);
    bool taken = false;
    if (OpenClipboard(OwnerHandle())) {
        EmptyClipboard();
        taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
        CloseClipboard();
    }
    // A block the clipboard accepted belongs to the system and must not be freed; in every other
    // case it is still ours.
    if (!taken) {
        GlobalFree(memory);
        return;
    }
    // Reached only when the clipboard holds the text, so a failed cut deletes nothing.
    if (cut) {
        data->caret = DeleteSelection(nullptr);
        RemoveSelectionMark();
        UpdateCaret();
        Redraw(false, 0);
    }
}

void KRWin32Ime::Paste()
{
    // The clipboard is opened by the last test, so none of these early returns leaves it open.
    if (!owner || !data || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(OwnerHandle()))
        return;
    // The handle stays the clipboard's, so the text is copied out before closing.
    const KRWideString pasted = KRWin32ReadClipboardText(GetClipboardData(CF_UNICODETEXT));
    CloseClipboard();
    const int count = pasted.GetLength();
    // Nothing usable to paste leaves the selection as it was.
    if (count == 0)
        return;
    KRArray<KRWin32ImeStatus> kept;
    if (HasSelection())
        data->caret = DeleteSelection(&kept);
    RemoveSelectionMark();
    InsertText(pasted.GetData(), count, &kept);
    data->caret += count;
    UpdateCaret();
    Redraw(false, 0);
}
