/*
 * Puts a scripted input method under KRWin32Ime and a scripted owner window above it, so a test
 * decides both what the editor reads and how its requests are answered. ImeTest::SetUp points
 * theFakeIme at the fixture's own state and installs the Fake functions in theImmApi. Those
 * functions serve their answers from that state and record changes in it. ImeOwner logs the code
 * of each request before answering it from its fields. TearDown deletes the editor while both
 * sides are still in place, then restores the system's table.
 */
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/ui/KRWin32ImmApi.h"
#include "tests/foundation/ui/WindowTestSupport.h"

// An input method behind the seven calls: the test display has none, so the composition strings
// come from here and every call that changes its state is recorded.
struct FakeInputMethod {
    std::wstring result;
    std::wstring composition;
    std::vector<unsigned char> attributes;
    std::vector<uint32_t> clauses;
    LONG cursor = 0;
    BOOL open = TRUE;
    // When false, FakeGetContext returns null and leaves contextsTaken alone, so the taken and
    // released counts can still be compared for balance.
    bool hasContext = true;
    std::vector<DWORD> cancels; // the action of each ImmNotifyIME with CPS_CANCEL
    std::vector<BOOL> openCalls;
    int contextsTaken = 0;
    int contextsReleased = 0;
    int candidatePlacements = 0;
    CANDIDATEFORM candidate = {};
};

// The faked calls have no parameter for test data, so they reach the fixture through this pointer.
// They use it unchecked: it must be set for as long as they are installed in theImmApi.
inline FakeInputMethod* theFakeIme = nullptr;
// Any non-null value would do, since the fakes ignore the context they are passed.
inline const HIMC kFakeContext = reinterpret_cast<HIMC>(static_cast<intptr_t>(0x1E1E));

inline HIMC WINAPI FakeGetContext(HWND)
{
    if (!theFakeIme->hasContext)
        return nullptr;
    theFakeIme->contextsTaken++;
    return kFakeContext;
}
inline BOOL WINAPI FakeReleaseContext(HWND, HIMC)
{
    theFakeIme->contextsReleased++;
    return TRUE;
}
inline BOOL WINAPI FakeNotify(HIMC, DWORD action, DWORD index, DWORD)
{
    if (index == CPS_CANCEL)
        theFakeIme->cancels.push_back(action);
    return TRUE;
}
inline BOOL WINAPI FakeGetOpen(HIMC)
{
    return theFakeIme->open;
}
inline BOOL WINAPI FakeSetOpen(HIMC, BOOL open)
{
    // Stored as well as logged, so a later FakeGetOpen answers the new state; the log also keeps
    // calls that change nothing.
    theFakeIme->open = open;
    theFakeIme->openCalls.push_back(open);
    return TRUE;
}
// Answers as the system does: the size in bytes with a null buffer, else copies at most bytes.
inline LONG WINAPI FakeGetComposition(HIMC, DWORD index, LPVOID buffer, DWORD bytes)
{
    const void* source = nullptr;
    size_t size = 0;
    switch (index) {
    case GCS_RESULTSTR:
        source = theFakeIme->result.data();
        // Sizes are in bytes, not characters: with the 2-byte wchar_t of Windows, a
        // three-character result answers 6.
        size = theFakeIme->result.size() * sizeof(wchar_t);
        break;
    case GCS_COMPSTR:
        source = theFakeIme->composition.data();
        size = theFakeIme->composition.size() * sizeof(wchar_t);
        break;
    case GCS_COMPATTR:
        source = theFakeIme->attributes.data();
        size = theFakeIme->attributes.size();
        break;
    case GCS_COMPCLAUSE:
        source = theFakeIme->clauses.data();
        size = theFakeIme->clauses.size() * sizeof(uint32_t);
        break;
    case GCS_CURSORPOS:
        // The cursor position is the return value itself; the buffer is not touched.
        return theFakeIme->cursor;
    default:
        // A negative code, which a caller can tell from the 0 of an empty string.
        return IMM_ERROR_NODATA;
    }
    if (!buffer)
        return static_cast<LONG>(size);
    // A short buffer gets a cut copy and the cut size: 4 bytes offered for a 6-byte string receive
    // two characters and return 4. No terminator is written, so the caller must go by the returned
    // size.
    if (size > bytes)
        size = bytes;
    std::memcpy(buffer, source, size);
    return static_cast<LONG>(size);
}
inline BOOL WINAPI FakeSetCandidate(HIMC, LPCANDIDATEFORM form)
{
    theFakeIme->candidatePlacements++;
    theFakeIme->candidate = *form;
    return TRUE;
}

// A font object the test holds one reference on.
inline KRWin32FontObject* MakeFont(const char* face, int size, bool italic = false, bool bold = false)
{
    auto* font = new KRWin32Font;
    font->faceName = KRString(face);
    font->size = size;
    font->bold = bold;
    font->italic = italic;
    // The negative height asks GDI for a character height of size pixels; a positive one would
    // include the internal leading.
    font->font = CreateFontA(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    auto* object = new KRWin32FontObject(font);
    object->AddRef();
    return object;
}

// The editor's owner: answers the requests as the test sets and logs every code.
class ImeOwner : public ProbeWindow {
public:
    // The four arguments change meaning with the code, and pointers travel as integers: the
    // rectangle is in b for a present request but in a for a clear request.
    int64_t OnImeRequest(int code, int64_t a, int64_t b, int64_t c, int64_t d) override
    {
        requests.push_back(code);
        switch (code) {
        case KRWin32Ime::kRequestPresent:
            presented = *reinterpret_cast<const VMRect*>(b);
            presentFlag = c != 0;
            presentValue = a;
            return presentAnswer;
        case KRWin32Ime::kRequestFont:
            // Passed without adding a reference, so the test must keep the font alive while the
            // editor may ask for it.
            return reinterpret_cast<int64_t>(font);
        case KRWin32Ime::kRequestColour:
            return colour;
        case KRWin32Ime::kRequestClear:
            cleared = *reinterpret_cast<const VMRect*>(a);
            return clearAnswer;
        case KRWin32Ime::kRequestBackground:
            // When the test gives no background, the caller's variable keeps the value it came
            // with; the return is 0 either way.
            if (answersBackground)
                *reinterpret_cast<uint32_t*>(a) = background;
            return 0;
        case KRWin32Ime::kRequestEditorColour:
            *reinterpret_cast<uint32_t*>(a) = editorColour;
            return 0;
        case KRWin32Ime::kRequestUnderline:
            // The three underline lists grow together, so one index describes one underline in all
            // of them.
            underlineKinds.push_back(static_cast<int>(c));
            underlineStarts.push_back(*reinterpret_cast<const VMPoint*>(a));
            underlineEnds.push_back(*reinterpret_cast<const VMPoint*>(b));
            (void)d;
            return 0;
        case KRWin32Ime::kRequestMoveCaret:
            caretX = static_cast<int>(a);
            caretY = static_cast<int>(b);
            return 0;
        case KRWin32Ime::kRequestCandidate:
            candidateAsked = true;
            return 0;
        case KRWin32Ime::kRequestKeepsDrawing:
            return keepsDrawing;
        case KRWin32Ime::kRequestMove:
            return movesPixels;
        default:
            return 0;
        }
    }
    void Refresh(const RECT* rect) override
    {
        // A null rectangle is logged as all zeros, so the list still has one entry per call.
        refreshed.push_back(rect ? *rect : RECT{});
    }
    // The codes logged since the last call, in order, and the log emptied.
    std::vector<int> Take()
    {
        // Only the request codes are emptied; rectangles, underlines and caret values stay from
        // earlier requests.
        std::vector<int> out;
        out.swap(requests);
        return out;
    }
    int Count(int code) const
    {
        int n = 0;
        for (int r : requests)
            n += r == code;
        return n;
    }

    std::vector<int> requests;
    KRWin32FontObject* font = nullptr;
    COLORREF colour = RGB(10, 20, 30);
    int64_t clearAnswer = 1;
    int64_t keepsDrawing = 0;
    int64_t movesPixels = 0;
    bool answersBackground = false;
    uint32_t background = 0;
    uint32_t editorColour = 0xFF000000u;
    int64_t presentAnswer = 1;
    VMRect presented;
    bool presentFlag = false;
    int64_t presentValue = 0;
    VMRect cleared;
    std::vector<RECT> refreshed;
    std::vector<int> underlineKinds;
    std::vector<VMPoint> underlineStarts;
    std::vector<VMPoint> underlineEnds;
    // Stays -1 until a move-caret request arrives.
    int caretX = -1;
    int caretY = -1;
    bool candidateAsked = false;
};

// An owner window with its editor over a 32-bit target, GDI+ started and the input method faked.
class ImeTest : public WindowTest {
protected:
    // GDI+ is started once for the suite, not per test; a failed start is kept in the flag and
    // fails each test in SetUp.
    static void SetUpTestSuite()
    {
        Gdiplus::GdiplusStartupInput input;
        gdiplusStarted = Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr) == Gdiplus::Ok;
    }
    static void TearDownTestSuite()
    {
        if (gdiplusStarted)
            Gdiplus::GdiplusShutdown(gdiplusToken);
        gdiplusStarted = false;
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(gdiplusStarted);
        theFakeIme = &fake;
        // Filled by position, so the order must match the members of KRWin32ImmApi. It is
        // installed before the editor is created, so the editor's calls reach the fakes from the
        // start.
        theImmApi = KRWin32ImmApi{FakeGetContext,     FakeReleaseContext, FakeNotify,      FakeGetOpen,
                                  FakeSetOpen,        FakeGetComposition, FakeSetCandidate};
        SetKeys({});
        font = MakeFont("Tahoma", 16);
        owner.font = font;
        ASSERT_TRUE(CreateTestWindow(owner));
        ASSERT_TRUE(target.Create(320, 240));
        target.Clear(0);
        // Created last because it is given the window and the pixel buffer, which must be ready
        // first.
        ime = new KRWin32Ime(&owner, &target);
    }
    void TearDown() override
    {
        // Deleted first, so anything the editor calls on its way out still finds the fakes, the
        // font and the owner.
        delete ime;
        ime = nullptr;
        SetKeys({});
        // The system's table goes back before theFakeIme is cleared, as an installed fake would
        // follow the null pointer.
        theImmApi = kSystemImmApi;
        theFakeIme = nullptr;
        font->Release();
        WindowTest::TearDown();
    }

    // Holds exactly these keys down for GetKeyState on this thread.
    static void SetKeys(std::initializer_list<int> held)
    {
        // One byte per virtual key, with the high bit meaning down. The whole table is replaced,
        // so keys not listed are released and toggles such as Caps Lock are off.
        BYTE state[256] = {};
        for (int key : held)
            state[key] = 0x80;
        SetKeyboardState(state);
    }
    LRESULT Key(WPARAM key, std::initializer_list<int> held = {})
    {
        SetKeys(held);
        // WM_KEYDOWN does not carry the modifiers, so they are set beforehand. Sending rather than
        // posting means the handler has finished before the keys are released. No WM_CHAR follows
        // from this message; text has to come through Type.
        const LRESULT r = SendMessageW(owner.GetHandle(), WM_KEYDOWN, key, 0);
        SetKeys({});
        return r;
    }
    void Type(const std::wstring& text)
    {
        // One message per UTF-16 unit, so a character outside the basic plane arrives as two.
        for (wchar_t c : text)
            SendMessageW(owner.GetHandle(), WM_CHAR, c, 0);
    }
    std::wstring Text() const
    {
        const KRWideString& t = ime->GetData()->text;
        // A std::wstring must not be built from a null pointer, so L"" stands in when the text has
        // no data.
        return std::wstring(t.GetData() ? t.GetData() : L"", static_cast<size_t>(t.GetLength()));
    }
    KRWin32ImeStatus& Style(int i) { return (*ime->GetData()->GetStyles())[i]; }
    // Text typed into a fresh editor with the caret left at its end and the log emptied.
    void Start(const std::wstring& text)
    {
        ime->BeginEdit();
        Type(text);
        // Drops the codes logged by BeginEdit and the typing, so a test sees only what its own
        // steps cause.
        owner.Take();
    }

    static inline bool gdiplusStarted = false;
    static inline ULONG_PTR gdiplusToken = 0;
    FakeInputMethod fake;
    ImeOwner owner;
    KRWin32DIB32 target;
    KRWin32FontObject* font = nullptr;
    KRWin32Ime* ime = nullptr;
};
