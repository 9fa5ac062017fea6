#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "../../foundation/ui/WindowTestSupport.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "foundation/value/VMIntSeq.h"

// The frame buffer's bytes, for checking that an overlay drawn twice leaves it as it was.
inline std::vector<uint8_t> FrameBytes(DocumentWindow& document)
{
    KRWin32DIB* frame = document.GetFrameBuffer();
    const size_t size = static_cast<size_t>(frame->GetWidth()) * frame->GetHeight() * 4;
    const auto* bits = static_cast<const uint8_t*>(frame->GetBits());
    return std::vector<uint8_t>(bits, bits + size);
}

// Gives every byte a different value, so an overlay that misses or doubles a pixel shows.
inline void FillFramePattern(DocumentWindow& document)
{
    KRWin32DIB* frame = document.GetFrameBuffer();
    const size_t size = static_cast<size_t>(frame->GetWidth()) * frame->GetHeight() * 4;
    auto* bits = static_cast<uint8_t*>(frame->GetBits());
    for (size_t i = 0; i < size; i++)
        bits[i] = static_cast<uint8_t>(i * 37 + (i >> 9));
}

// The bounds (inclusive) of the pixels whose bytes differ from `before`; unset when none does.
inline VMRect ChangedBounds(DocumentWindow& document, const std::vector<uint8_t>& before)
{
    const std::vector<uint8_t> now = FrameBytes(document);
    const int w = document.GetFrameBuffer()->GetWidth();
    VMRect bounds;
    for (size_t i = 0; i < now.size(); i += 4) {
        if (std::memcmp(&now[i], &before[i], 4) == 0)
            continue;
        const int pixel = static_cast<int>(i / 4);
        const VMRect one(pixel % w, pixel / w, pixel % w, pixel / w);
        if (bounds.IsSet())
            bounds.Union(one);
        else
            bounds = one;
    }
    return bounds;
}

// An MDI frame that takes its window with it; the documents' objects go with their windows.
class TestMdiFrame : public KRWin32MDIWindow {
public:
    TestMdiFrame() : KRWin32MDIWindow(GetModuleHandleW(nullptr)) {}
    ~TestMdiFrame() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
        PumpMessages();
    }
};

inline HMENU TestMenuBar()
{
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 100, L"Item");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"Menu");
    return bar;
}

// Shows the frame as a 640 x 480 pop-up at (100, 100) without taking the activation.
inline bool ShowTestMdiFrame(TestMdiFrame& frame)
{
    KRWin32MDIWindowCreateInfo info;
    info.className = UniqueClassName();
    info.style = WS_POPUP | WS_BORDER;
    info.showCommand = SW_SHOWNOACTIVATE;
    info.rect = RECT{100, 100, 740, 580};
    info.frameMenu = TestMenuBar();
    info.documentMenu = TestMenuBar();
    return frame.CreateAndShow(&info);
}
