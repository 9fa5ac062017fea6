#include "app/document/Ov2Image.h"

#include <emmintrin.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

// Versions that added a part of the stream.
constexpr int32_t kVersionGroups = 10;
constexpr int32_t kVersionBounds = 14;

int32_t GetInt32(const uint8_t* p)
{
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Rows are decoded into a staging block of this many pixels, small enough to stay in the cache
// beside the decoder's window while the CRC and the alpha test read it back.
constexpr size_t kStagePixels = 32 << 10;

// n pixels from src (zeros for a null src) to dst with stores that bypass the cache: a layer is
// far larger than the cache, and a normal store would first fetch every line it overwrites. The
// ends that are not 16-byte aligned take normal stores. The caller fences once after its writes.
void StreamPixels(uint32_t* dst, const uint32_t* src, size_t n)
{
    while (n > 0 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0) {
        *dst++ = src ? *src++ : 0;
        n--;
    }
    auto* to = reinterpret_cast<__m128i*>(dst);
    const size_t blocks = n / 16;
    if (src) {
        const auto* from = reinterpret_cast<const __m128i*>(src);
        for (size_t i = 0; i < blocks; i++, to += 4, from += 4) {
            const __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1);
            const __m128i c = _mm_loadu_si128(from + 2), d = _mm_loadu_si128(from + 3);
            _mm_stream_si128(to, a);
            _mm_stream_si128(to + 1, b);
            _mm_stream_si128(to + 2, c);
            _mm_stream_si128(to + 3, d);
        }
        src += blocks * 16;
    } else {
        const __m128i zero = _mm_setzero_si128();
        for (size_t i = 0; i < blocks; i++, to += 4) {
            _mm_stream_si128(to, zero);
            _mm_stream_si128(to + 1, zero);
            _mm_stream_si128(to + 2, zero);
            _mm_stream_si128(to + 3, zero);
        }
    }
    dst += blocks * 16;
    for (n -= blocks * 16; n > 0; n--)
        *dst++ = src ? *src++ : 0;
}

// Faults in the pages of a canvas on a thread of its own while the writer fills the canvas from
// its first pixel to its last. The first write to each page of memory fresh from the system costs
// a trip into the system, a good part of a whole load; taken by a second core, those trips overlap
// the decoding. The thread never reads or writes the pixels: it asks the system to make a piece of
// the block resident (locking it and letting go at once), which leaves the contents as they are, so
// neither thread ever waits for the other and the writer's stores stand. It skips whatever the
// writer reports it has passed, and stops at the first piece the system will not lock. Without a
// thread (a null block, a block too small to be worth one, or none could be made) the writer
// faults its pages itself.
class PageToucher {
public:
    PageToucher(uint32_t* block, size_t pixels)
        : start(reinterpret_cast<uintptr_t>(block)), end(start + pixels * 4), passed(start)
    {
        if (block && pixels * 4 >= kMinBytes)
            thread = CreateThread(nullptr, kStackSize, Run, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
    // The block may go once the touching has stopped.
    ~PageToucher()
    {
        if (!thread)
            return;
        stop.store(true, std::memory_order_relaxed);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    PageToucher(const PageToucher&) = delete;
    PageToucher& operator=(const PageToucher&) = delete;

    // The writer has written every pixel below to.
    void Passed(const uint32_t* to) { passed.store(reinterpret_cast<uintptr_t>(to), std::memory_order_relaxed); }

private:
    static constexpr uintptr_t kPiece = 64 << 10; // well inside what a process may lock at a time
    static constexpr SIZE_T kStackSize = 64 << 10;
    static constexpr size_t kMinBytes = 4 << 20; // a thousand pages: a few milliseconds of faults

    static DWORD WINAPI Run(void* self)
    {
        auto* t = static_cast<PageToucher*>(self);
        for (uintptr_t at = t->start; !t->stop.load(std::memory_order_relaxed);) {
            at = std::max(at, t->passed.load(std::memory_order_relaxed));
            if (at >= t->end)
                break;
            const uintptr_t next = std::min((at & ~(kPiece - 1)) + kPiece, t->end);
            void* piece = reinterpret_cast<void*>(at);
            if (!VirtualLock(piece, next - at))
                break;
            VirtualUnlock(piece, next - at);
            at = next;
        }
        return 0;
    }

    const uintptr_t start;
    const uintptr_t end;
    std::atomic<uintptr_t> passed;
    std::atomic<bool> stop{false};
    HANDLE thread = nullptr;
};

} // namespace

Ov2ImageLoader::~Ov2ImageLoader()
{
    delete[] stage;
}

KRString Ov2ImageLoader::GetDescription()
{
    return KRString(kOv2Description);
}

KRString Ov2ImageLoader::GetExtension()
{
    return KRString(kOv2Extension);
}

// The indexes are not used: records come in stream order.
bool Ov2ImageLoader::GetLayerInfo(int32_t, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                                  int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                                  int32_t* editDisabled, int32_t* group, int32_t* subLayerCount)
{
    return ReadRecord(version >= kVersionGroups, true, name, nameSize, blendMode, opacity, visible, maskWithBelow,
                      protectOpacity, editDisabled, group, subLayerCount);
}

// The point count and has-pixels stay as the caller preset them: ov2 keeps no paths.
bool Ov2ImageLoader::GetSubLayerInfo(int32_t, int32_t, char* name, int32_t nameSize, int32_t* blendMode,
                                     int32_t* opacity, int32_t* visible, int32_t* maskWithBelow,
                                     int32_t* protectOpacity, int32_t* editDisabled, int32_t* group, int32_t*,
                                     int32_t*)
{
    return ReadRecord(version >= kVersionGroups, false, name, nameSize, blendMode, opacity, visible, maskWithBelow,
                      protectOpacity, editDisabled, group, nullptr);
}

// Rows go to their place in the caller's canvas-sized buffer; a null buffer skips them. Pixels
// outside the stored rectangle are left as the caller cleared them.
bool Ov2ImageLoader::GetLayerPixel(int32_t, int32_t, uint32_t* pixels)
{
    return ReadBlock(pixels, false, nullptr);
}

bool Ov2ImageLoader::ReadLayerCanvas(uint32_t* pixels, bool* painted)
{
    return pixels && ReadBlock(pixels, true, painted);
}

// Rows are decoded in batches into the staging block: the decoder costs a call per read and
// copies the end of every read's output into its window, so a read per row of a narrow layer would
// pay that thousands of times over. From the stage each row goes to its place, with its margins
// cleared when fill asks for it, and the alpha test reads the batch while it is still in the cache.
// Without a stage (no memory for one) rows are read one by one straight into place. Without fill
// the pixels outside the stored rectangle stay as the caller left them.
bool Ov2ImageLoader::ReadBlock(uint32_t* pixels, bool fill, bool* painted)
{
    if (painted)
        *painted = false;
    if (!valid)
        return false;
    int32_t left = 0, top = 0, right = width, bottom = height;
    if (version >= kVersionBounds) {
        uint8_t rect[16];
        if (!ReadExact(rect, sizeof rect))
            return Invalidate();
        left = GetInt32(rect);
        top = GetInt32(rect + 4);
        right = GetInt32(rect + 8);
        bottom = GetInt32(rect + 12);
        if (left > right || top > bottom)
            return true; // no pixels whose alpha is not 0
        if (left < 0 || top < 0 || right > width || bottom > height)
            return Invalidate();
    }
    const size_t stride = size_t(width);
    const size_t rowPixels = size_t(right - left);
    if (!pixels)
        return ReadExact(nullptr, int64_t(rowPixels) * 4 * (bottom - top)) || Invalidate();
    if (!stage)
        stage = new (std::nothrow) uint32_t[kStagePixels];
    const int32_t batch = stage && rowPixels > 0 ? int32_t(kStagePixels / rowPixels) : 1;
    // The canvas is written from its first pixel to its last.
    PageToucher ahead(fill ? pixels : nullptr, stride * size_t(height));
    if (fill) {
        StreamPixels(pixels, nullptr, size_t(top) * stride);
        ahead.Passed(pixels + size_t(top) * stride);
    }
    bool found = false;
    for (int32_t y = top; y < bottom; y += batch) {
        const int32_t rows = std::min(batch, bottom - y);
        uint32_t* row = pixels + size_t(y) * stride;
        uint32_t* into = stage ? stage : row + left;
        if (!ReadExact(into, int64_t(rowPixels) * 4 * rows))
            return Invalidate();
        if (fill && !found)
            found = ImageHasPaintedPixel(into, rowPixels * size_t(rows));
        for (int32_t i = 0; i < rows; i++, row += stride) {
            if (fill)
                StreamPixels(row, nullptr, size_t(left));
            if (stage)
                StreamPixels(row + left, stage + size_t(i) * rowPixels, rowPixels);
            if (fill)
                StreamPixels(row + right, nullptr, size_t(width - right));
        }
        ahead.Passed(row);
    }
    if (fill)
        StreamPixels(pixels + size_t(bottom) * stride, nullptr, size_t(height - bottom) * stride);
    _mm_sfence();
    if (painted)
        *painted = found;
    return true;
}
