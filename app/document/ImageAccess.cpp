#include "app/document/ImageAccess.h"

#include "foundation/value/VMStringChars.h"

// ceil(side / t) <= 256 holds exactly when t >= ceil(side / 256), so the factor is the larger of
// the two quotients. Sides are at most 8192 here, but the arithmetic is 64-bit so no side overflows.
int32_t ImageThumbnailFactor(int32_t width, int32_t height)
{
    const int64_t w = width > 0 ? width : 0;
    const int64_t h = height > 0 ? height : 0;
    const int64_t tw = (w + kImageThumbnailSide - 1) / kImageThumbnailSide;
    const int64_t th = (h + kImageThumbnailSide - 1) / kImageThumbnailSide;
    const int64_t t = tw > th ? tw : th;
    return t > 1 ? static_cast<int32_t>(t) : 1;
}

void ImageThumbnailSize(int32_t width, int32_t height, int32_t* thumbnailWidth, int32_t* thumbnailHeight)
{
    const int32_t t = ImageThumbnailFactor(width, height);
    if (thumbnailWidth)
        *thumbnailWidth = width > 0 ? static_cast<int32_t>((int64_t(width) + t - 1) / t) : 0;
    if (thumbnailHeight)
        *thumbnailHeight = height > 0 ? static_cast<int32_t>((int64_t(height) + t - 1) / t) : 0;
}

// The alpha byte 0x3F is the mark of a grid block that a document wrote; anything else comes from
// a source that does not know the grid, and the document keeps its own.
bool IsImageGridBlockAccepted(const ImageGridBlock& grid)
{
    return grid.width >= 4 && grid.width <= kImageMaxSide && grid.height >= 4 && grid.height <= kImageMaxSide &&
           (grid.colour >> 24) == 0x3F && grid.flags >= 0 && grid.flags < 4;
}

namespace {

// Pixels tested together: the alpha bytes of a group are ORed, so the common case (a run of
// transparent or of painted pixels) costs one test per group rather than one per pixel.
constexpr size_t kPixelGroup = 8;

bool GroupPainted(const uint32_t* pixels)
{
    uint32_t any = 0;
    for (size_t k = 0; k < kPixelGroup; k++)
        any |= pixels[k];
    return any > 0x00FFFFFF;
}

} // namespace

// Stops at the first painted pixel; a layer painted near its top costs little.
bool ImageHasPaintedPixel(const uint32_t* pixels, size_t count)
{
    size_t i = 0;
    for (; i + kPixelGroup <= count; i += kPixelGroup)
        if (GroupPainted(pixels + i))
            return true;
    for (; i < count; i++)
        if (pixels[i] > 0x00FFFFFF)
            return true;
    return false;
}

bool ImagePaintedSpan(const uint32_t* row, int32_t width, int32_t* first, int32_t* last)
{
    const auto n = static_cast<size_t>(width > 0 ? width : 0);
    size_t x = 0;
    while (x + kPixelGroup <= n && !GroupPainted(row + x))
        x += kPixelGroup;
    while (x < n && row[x] <= 0x00FFFFFF)
        x++;
    if (x == n)
        return false;
    // A painted pixel exists, so the search from the right stops at x at the latest.
    size_t end = n;
    while (end - x >= kPixelGroup && !GroupPainted(row + end - kPixelGroup))
        end -= kPixelGroup;
    while (row[end - 1] <= 0x00FFFFFF)
        end--;
    *first = static_cast<int32_t>(x);
    *last = static_cast<int32_t>(end - 1);
    return true;
}

int32_t ImageLayerNameLength(const char* name, int32_t size)
{
    if (!name || size <= 0)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name);
    int32_t end = 0;
    while (end < size && bytes[end] != 0)
        end++;
    int32_t kept = 0;
    while (kept < end) {
        const int32_t step = VMStringChars::CharLength(bytes, kept, end);
        if (kept + step > kImageLayerNameMax)
            break;
        kept += step;
    }
    return kept;
}

bool ImageAccessNone::CanRead() { return false; }
bool ImageAccessNone::HasLayerSupport() { return false; }
bool ImageAccessNone::HasPathSupport() { return false; }
bool ImageAccessNone::HasLevel4Support() { return false; }
int32_t ImageAccessNone::GetSaverIndex() { return -1; }
bool ImageAccessNone::GetInfo(int32_t*, int32_t*, int32_t*, uint32_t*, ImageGridBlock*, int32_t*) { return false; }
bool ImageAccessNone::GetPathBrush(int32_t, PluginPathBrushRecord*) { return false; }
bool ImageAccessNone::GetLayerInfo(int32_t, char*, int32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                                   int32_t*, int32_t*)
{
    return false;
}
bool ImageAccessNone::GetSubLayerInfo(int32_t, int32_t, char*, int32_t, int32_t*, int32_t*, int32_t*, int32_t*,
                                      int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    return false;
}
bool ImageAccessNone::GetLayerPixel(int32_t, int32_t, uint32_t*) { return false; }
bool ImageAccessNone::GetPathCp(int32_t, int32_t, int32_t, PluginPathCpRecord*) { return false; }
bool ImageAccessNone::GetPathFill(int32_t, int32_t, PluginPathFillRecord*) { return false; }

bool ImageAccessNone::CanWrite() { return false; }
int32_t ImageAccessNone::GetOwnSaverIndex() { return -1; }
bool ImageAccessNone::SetInfo(int32_t, int32_t, int32_t, uint32_t, const ImageGridBlock*, int32_t) { return false; }
bool ImageAccessNone::WantsThumbnail() { return false; }
bool ImageAccessNone::SetThumbnail(int32_t, int32_t, const uint32_t*) { return false; }
bool ImageAccessNone::SetPathBrush(int32_t, const PluginPathBrushRecord*) { return false; }
bool ImageAccessNone::SetLayerInfo(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t)
{
    return false;
}
bool ImageAccessNone::SetSubLayerInfo(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                      int32_t, int32_t, int32_t, int32_t*)
{
    return false;
}
bool ImageAccessNone::SetLayerPixel(int32_t, int32_t, const uint32_t*) { return false; }
bool ImageAccessNone::SetPathCp(int32_t, int32_t, int32_t, const PluginPathCpRecord*) { return false; }
bool ImageAccessNone::SetPathFill(int32_t, int32_t, const PluginPathFillRecord*) { return false; }
