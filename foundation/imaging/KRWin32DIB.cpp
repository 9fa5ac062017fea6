#include "foundation/imaging/KRWin32DIB.h"

#include <memory>

#include "foundation/core/KRPath.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32Replacement.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/imaging/KRImageFileType.h"
#include "foundation/imaging/KRRasterKernels.h"
#include "foundation/value/VMIntSeq.h"

KRWin32DIB::KRWin32DIB() = default;

// Subclasses hold no resources of their own: the base releases the section and the DC.
KRWin32DIB::~KRWin32DIB()
{
    Destroy();
}

// A failure part-way leaves the object empty (Destroy releases whatever was made), so it can be
// created again; a size below 1 is refused before anything is touched.
bool KRWin32DIB::Create(int32_t newWidth, int32_t newHeight)
{
    if (newWidth < 1 || newHeight < 1)
        return false;
    if (created)
        Destroy();
    // The stored width rounds up to a multiple of 4 pixels so that a row is a whole number of
    // DWORDs at either depth: the DIB section's rows then have no padding and the stride is width.
    const int64_t stored = (int64_t(newWidth) + 3) & ~int64_t(3);
    if (stored > INT32_MAX)
        return false;
    info = DibInfo{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = static_cast<LONG>(stored);
    info.header.biHeight = -newHeight; // negative: rows top to bottom
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(GetBitCount());
    info.header.biCompression = BI_RGB;
    width = static_cast<int32_t>(stored);
    height = newHeight;

    dc = ::CreateCompatibleDC(nullptr);
    if (dc) {
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        section = ::CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (section) {
            previous = ::SelectObject(dc, section);
            created = previous != nullptr && previous != HGDI_ERROR;
            if (previous == HGDI_ERROR)
                previous = nullptr;
        } else {
            bits = nullptr;
            theTraceLog.Write("[KRWin32DIB::Create]CreateDIBSection %dx%d failure:%08x\n", width, height,
                              static_cast<unsigned>(GetLastError()));
        }
    }
    if (!created)
        Destroy();
    return created;
}

// Safe on a buffer that was never created; the section can only be deleted once it is no longer
// selected, so the displaced object goes back first.
void KRWin32DIB::Destroy()
{
    if (previous) {
        ::SelectObject(dc, previous);
        previous = nullptr;
    }
    if (section) {
        ::DeleteObject(section);
        section = nullptr;
        bits = nullptr;
    }
    if (dc) {
        ::DeleteDC(dc);
        dc = nullptr;
    }
    info = DibInfo{};
    width = 0;
    height = 0;
    bits = nullptr;
    created = false;
}

// The image is encoded into a temporary file beside the target, which replaces the target only
// once the whole image was written: opening the target itself truncated it first, so a failed
// encode used to destroy the image that was there. Types without an encoder (dds and the native
// formats) write nothing.
bool KRWin32DIB::SaveAs(const char* path)
{
    if (!created || !path || !*path)
        return false;
    KRString extension = KRGetExtension(path);
    extension.Terminate();
    int type = KRFindImageFileExtension(extension.GetData());
    if (type < 0)
        type = kImageTypeBmp;
    if (!theGdiplusStarted || type >= kEncoderSlotCount || theEncoderIndex[type] < 0)
        return false;

    std::unique_ptr<KRBitmap> bitmap(ToBitmap(false));
    if (!bitmap)
        return false;
    KRWin32File file;
    KRWin32Replacement replacement;
    if (!replacement.Open(path, &file))
        return false;
    if (KRGdiplusSaveBitmap(bitmap.get(), &file, type))
        return replacement.Commit();
    replacement.Discard();
    return false;
}

HDC KRWin32DIB::GetDC()
{
    return dc;
}

int32_t KRWin32DIB::GetWidth()
{
    return width;
}

int32_t KRWin32DIB::GetHeight()
{
    return height;
}

void* KRWin32DIB::GetBits()
{
    return bits;
}

void KRWin32DIB::BitBlt(HDC target, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY)
{
    if (!created)
        return;
    ::BitBlt(target, x, y, w, h, dc, srcX, srcY, SRCCOPY);
}

void KRWin32DIB::StretchBlt(HDC target, int32_t x, int32_t y, int32_t w, int32_t h, int32_t srcX, int32_t srcY,
                            int32_t srcWidth, int32_t srcHeight)
{
    if (!created)
        return;
    ::StretchBlt(target, x, y, w, h, dc, srcX, srcY, srcWidth, srcHeight, SRCCOPY);
}

void KRWin32DIB::Clear(uint32_t colour)
{
    FillRect(0, 0, width, height, colour);
}

void KRWin32DIB::DrawBevelFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t light, uint32_t dark)
{
    DrawFrameSides(x1, y1, x2, y2, light, light, dark, dark);
}

void KRWin32DIB::DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour)
{
    DrawFrameSides(x1, y1, x2, y2, colour, colour, colour, colour);
}

// Each edge runs from the previous vertex and leaves out its end, which the next edge starts
// with: every vertex is inverted exactly once and the outline can be removed by drawing it again.
void KRWin32DIB::InvertPolygon(int32_t count, const VMPoint* points)
{
    if (count <= 0 || !points)
        return;
    for (int32_t i = 0; i < count; i++) {
        const VMPoint& from = points[i == 0 ? count - 1 : i - 1];
        InvertLine(from.x, from.y, points[i].x, points[i].y, false);
    }
}

void KRWin32DIB::FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, uint32_t colour)
{
    const VMPoint points[3] = {VMPoint(x1, y1), VMPoint(x2, y2), VMPoint(x3, y3)};
    FillPolygon(3, points, colour);
}

// Runs the walk of DrawLineThrough without touching pixels; only the stored size is read, so an
// empty buffer (size 0) finds nothing and leaves both points as given.
void KRWin32DIB::ClipLineThrough(VMPoint* first, VMPoint* last, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 const VMRect* clip)
{
    if (!first || !last)
        return;
    first->x = x1, first->y = y1;
    last->x = x2, last->y = y2;
    KRLineWalk walk;
    if (!KRPrepareLineThrough(&walk, 0, x1, y1, x2, y2, width, height, clip))
        return;
    bool found = false;
    KRWalkLine(walk, [&](int32_t x, int32_t y) {
        if (!found) {
            first->x = x, first->y = y;
            found = true;
        }
        last->x = x, last->y = y;
    });
}
