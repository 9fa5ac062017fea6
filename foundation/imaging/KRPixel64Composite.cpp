#include "foundation/imaging/KRPixel64Composite.h"

#include <cstddef>
#include <cstring>

#include "foundation/imaging/KRBlendMode.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// Pixels per chunk of the paths that prepare a working copy of the source: small enough for the stack,
// large enough that the per-chunk overhead vanishes.
constexpr int kChunk = 256;

// Everything a composite decides once, before its rows.
struct CompositeJob {
    KRPixel64Transfer transfer;
    KRBlendSpanFn span;
    KRBlendSpanArgs spanArgs;
    // The overlay laid over a copy of the source rows in normal mode, for the rows that need no mask.
    KRBlendSpanFn overlaySpan;
    KRBlendSpanArgs overlayArgs;
    // Mask coordinates: the plane size and the position of the rectangle's first pixel.
    int maskWidth;
    int maskHeight;
    int maskX;
    int maskY;
    const uint8_t* mask;
    int boundsLeft; // inclusive on all four sides
    int boundsTop;
    int boundsRight;
    int boundsBottom;
    const KRPixel64* overlay;
    bool overlayErases;
    bool keepSourceAlpha;
    int opacity;
    uint8_t* clearPlane;       // record plane 1, or null
    uint8_t* alphaPlane;       // record plane 2 written by the source alpha, or null
    const uint8_t* scalePlane; // record plane 2 scaling the source alpha, or null
};

// A source that is transparent black everywhere: the part of a layer where no tile lies. It has no
// memory of its own; every row of it reads as the zero chunk.
struct TransparentSource {};
const KRPixel64 kTransparentChunk[kChunk] = {};

// Where the pixels of one source row come from: a KRPixel64 row as it is, an ARGB32 row through an exact
// conversion into the caller's scratch chunk, a transparent source as the zero chunk (count <= kChunk).
inline const KRPixel64* SourcePixels(const KRPixel64* row, int, KRPixel64*)
{
    return row;
}

inline const KRPixel64* SourcePixels(const uint32_t* row, int count, KRPixel64* scratch)
{
    for (int j = 0; j < count; j++)
        scratch[j] = KRPixel64FromColor(row[j]);
    return scratch;
}

inline const KRPixel64* SourcePixels(const TransparentSource*, int, KRPixel64*)
{
    return kTransparentChunk;
}

// A source pointer moved on by count pixels; a transparent source stays where it is.
template <class Source>
inline const Source* Advance(const Source* row, ptrdiff_t count)
{
    return row + count;
}

inline const TransparentSource* Advance(const TransparentSource* row, ptrdiff_t)
{
    return row;
}

// Everything before the blend, for the paths with an overlay or a record: mask coverage, the overlay laid over
// (or erasing) the source, opacity, the record planes and the coverage again. The working copy of each source
// pixel gets its final alpha E (0 when the pixel is skipped), ready for the blend kernel.
void PrepareWorking(const CompositeJob& job, const KRPixel64* src, int count, int mx0, int my, KRPixel64* work)
{
    const bool rowInBounds = my >= job.boundsTop && my <= job.boundsBottom;
    const ptrdiff_t rowIndex = static_cast<ptrdiff_t>(my) * job.maskWidth;
    for (int j = 0; j < count; j++) {
        const int mx = mx0 + j;
        const ptrdiff_t index = rowIndex + mx;
        KRPixel64 w = src[j];
        int k = 255;
        bool skip = false;
        if (job.mask) {
            if (rowInBounds && mx >= job.boundsLeft && mx <= job.boundsRight) {
                k = job.mask[index];
                skip = k == 0;
            } else {
                skip = job.overlay == nullptr;
            }
        }
        if (!skip) {
            int e = w.a;
            if (job.overlay) {
                const KRPixel64& v = job.overlay[index];
                if (job.overlayErases) {
                    if (v.a != 0)
                        e = KRPixel64Trunc((1.0 - v.a / 65280.0) * e);
                } else if (k == 255) {
                    // An opaque overlay over a transparent or opaque pixel: the blend's weights are exactly 1
                    // and 0 there, so its result is the overlay's colour without the division.
                    if (v.a == kKRPixel64Full && (w.a == 0 || w.a == kKRPixel64Full)) {
                        w.r = v.r;
                        w.g = v.g;
                        w.b = v.b;
                        if (!job.keepSourceAlpha)
                            w.a = kKRPixel64Full;
                    } else {
                        w.Blend(v, job.keepSourceAlpha);
                    }
                    e = w.a;
                } else {
                    // The mask's coverage goes into the overlay instead of the source: a stroke drawn inside
                    // a selection shows through at the selection's strength.
                    int coverage = k * v.a / 255;
                    if (coverage != 0) {
                        double g = coverage / 65280.0;
                        double h = e / 65280.0;
                        double wd = (1.0 - g) * h;
                        double a = (g + h) - g * h;
                        double inv = 1.0 / a;
                        w.r = KRPixel64Trunc((v.r * g + w.r * wd) * inv);
                        w.g = KRPixel64Trunc((v.g * g + w.g * wd) * inv);
                        w.b = KRPixel64Trunc((v.b * g + w.b * wd) * inv);
                        if (!job.keepSourceAlpha)
                            e = KRPixel64Trunc(a * 65280.0);
                    }
                    k = 255;
                }
            }
            if (job.opacity != 100)
                e = e * job.opacity / 100;
            if (job.alphaPlane)
                job.alphaPlane[index] = static_cast<uint8_t>((e + 127) >> 8);
            if (job.scalePlane)
                e = e * job.scalePlane[index] / 255;
            if (k != 255)
                e = e * k / 255;
            w.a = static_cast<uint16_t>(e);
        } else {
            w.a = 0;
        }
        if (job.clearPlane)
            job.clearPlane[index] = 0;
        work[j] = w;
    }
}

// One row of the general path: chunks of prepared working pixels through the plain kernel.
template <class Source>
void CompositeRowGeneral(const CompositeJob& job, KRPixel64* dst, const Source* src, int mx0, int my)
{
    KRPixel64 scratch[kChunk];
    KRPixel64 work[kChunk];
    for (int j = 0; j < job.transfer.width; j += kChunk) {
        int n = job.transfer.width - j < kChunk ? job.transfer.width - j : kChunk;
        PrepareWorking(job, SourcePixels(Advance(src, j), n, scratch), n, mx0 + j, my, work);
        job.span(dst + j, work, n, job.spanArgs);
    }
}

// One row with an overlay that neither erases nor meets a mask: the overlay is laid over a copy of the source
// by the normal-mode kernel, whose arithmetic is the pixel blend's own (an overlay alpha of 0 leaves the copy as
// it is, an opaque one over a transparent or opaque pixel gives the overlay's colour), and the copy goes onto
// the destination with the opacity folded into the kernel.
template <class Source>
void CompositeRowOverlay(const CompositeJob& job, KRPixel64* dst, const Source* src, int mx0, int my)
{
    KRPixel64 work[kChunk];
    const KRPixel64* overlay = job.overlay + static_cast<ptrdiff_t>(my) * job.maskWidth + mx0;
    for (int j = 0; j < job.transfer.width; j += kChunk) {
        const int n = job.transfer.width - j < kChunk ? job.transfer.width - j : kChunk;
        const KRPixel64* from = SourcePixels(Advance(src, j), n, work);
        if (from != work)
            std::memcpy(work, from, sizeof(KRPixel64) * static_cast<size_t>(n));
        job.overlaySpan(work, overlay + j, n, job.overlayArgs);
        job.span(dst + j, work, n, job.spanArgs);
    }
}

// One row straight through a kernel (no mask, or a mask without overlay or record): only the columns
// inside the mask bounds are passed, with their mask bytes.
template <class Source>
void CompositeRowDirect(const CompositeJob& job, KRPixel64* dst, const Source* src, int mx0, int my)
{
    int first = 0;
    int end = job.transfer.width;
    KRBlendSpanArgs args = job.spanArgs;
    if (job.mask) {
        if (my < job.boundsTop || my > job.boundsBottom)
            return;
        if (job.boundsLeft - mx0 > first)
            first = job.boundsLeft - mx0;
        if (job.boundsRight - mx0 + 1 < end)
            end = job.boundsRight - mx0 + 1;
        if (end <= first)
            return;
        args.mask = job.mask + static_cast<ptrdiff_t>(my) * job.maskWidth + mx0;
    }
    if constexpr (sizeof(Source) == sizeof(KRPixel64)) {
        if (args.mask)
            args.mask += first;
        job.span(dst + first, src + first, end - first, args);
    } else {
        KRPixel64 scratch[kChunk];
        const uint8_t* maskRow = args.mask;
        for (int j = first; j < end; j += kChunk) {
            int n = end - j < kChunk ? end - j : kChunk;
            if (maskRow)
                args.mask = maskRow + j;
            job.span(dst + j, SourcePixels(Advance(src, j), n, scratch), n, args);
        }
    }
}

template <class Source>
void Composite(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const Source* src, int srcWidth,
               int srcHeight, int srcX, int srcY, int mode, bool maskInDestination, const KRPixel64* overlay,
               bool overlayErases, const uint8_t* mask, const VMRect& maskBounds, int width, int height, int opacity,
               uint8_t* record, uint8_t flags, uint8_t flags2, const VMPointSize* placement)
{
    if (!dst || !src)
        return;
    CompositeJob job = {};
    job.transfer = KRPixel64Transfer{dstX, dstY, srcX, srcY, width, height};
    if (!KRPixel64ClipTransfer(job.transfer, dstWidth, dstHeight, srcWidth, srcHeight))
        return;
    const KRPixel64Transfer& t = job.transfer;

    if (placement) {
        job.maskWidth = placement->width;
        job.maskHeight = placement->height;
        job.maskX = placement->x + (maskInDestination ? t.dstX : t.srcX);
        job.maskY = placement->y + (maskInDestination ? t.dstY : t.srcY);
    } else if (maskInDestination) {
        job.maskWidth = dstWidth;
        job.maskHeight = dstHeight;
        job.maskX = t.dstX;
        job.maskY = t.dstY;
    } else {
        job.maskWidth = srcWidth;
        job.maskHeight = srcHeight;
        job.maskX = t.srcX;
        job.maskY = t.srcY;
    }
    job.mask = mask;
    job.boundsLeft = maskBounds.left;
    job.boundsTop = maskBounds.top;
    job.boundsRight = maskBounds.right;
    job.boundsBottom = maskBounds.bottom;
    job.overlay = overlay;
    job.overlayErases = overlayErases;
    job.keepSourceAlpha = (flags & kKRCompositeKeepSourceAlpha) != 0;
    // An opacity outside 0 ... 100 would carry the alpha past 16 bits and wrap it.
    job.opacity = opacity < 0 ? 0 : opacity > 100 ? 100 : opacity;
    if (record) {
        uint8_t* plane2 = record + static_cast<ptrdiff_t>(job.maskWidth) * job.maskHeight;
        job.clearPlane = (flags & kKRCompositeClearRecord) ? record : nullptr;
        job.alphaPlane = (flags & kKRCompositeRecordAlpha) ? plane2 : nullptr;
        job.scalePlane = (flags2 & kKRComposite2RecordScalesAlpha) ? plane2 : nullptr;
    }
    job.spanArgs.keepDstAlpha = (flags & kKRCompositeKeepDstAlpha) != 0;
    job.spanArgs.keepDstColour = (flags & kKRCompositeKeepDstColour) != 0;

    // The working copy is prepared pixel by pixel only when the record's second plane, an erasing overlay or
    // an overlay under a mask takes part. Otherwise the opacity and the mask are folded into the kernel and the
    // rows go straight through, an overlay first laid over the source row by row; the record's first plane is
    // then cleared a row at a time.
    const bool rowOverlay = overlay && !overlayErases && !mask && !job.alphaPlane && !job.scalePlane;
    const bool general = !rowOverlay && (overlay || job.alphaPlane || job.scalePlane);
    KRBlendSpanArgs kernelArgs = job.spanArgs;
    if (!general) {
        job.spanArgs.opacity = job.opacity;
        kernelArgs.opacity = job.opacity;
        kernelArgs.mask = mask;
    }
    job.span = KRGetBlendSpan(mode, kernelArgs);
    if (rowOverlay) {
        // The overlay's blend keeps the source alpha exactly where the pixel blend would.
        job.overlayArgs.keepDstAlpha = job.keepSourceAlpha;
        job.overlaySpan = KRGetBlendSpan(kKRBlendNormal, job.overlayArgs);
    }

    for (int i = 0; i < t.height; i++) {
        KRPixel64* dstRow = dst + static_cast<ptrdiff_t>(t.dstY + i) * dstWidth + t.dstX;
        const Source* srcRow = Advance(src, static_cast<ptrdiff_t>(t.srcY + i) * srcWidth + t.srcX);
        if (general) {
            CompositeRowGeneral(job, dstRow, srcRow, job.maskX, job.maskY + i);
            continue;
        }
        if (rowOverlay)
            CompositeRowOverlay(job, dstRow, srcRow, job.maskX, job.maskY + i);
        else
            CompositeRowDirect(job, dstRow, srcRow, job.maskX, job.maskY + i);
        // After the kernel, which may have read its mask from this very plane.
        if (job.clearPlane)
            std::memset(job.clearPlane + static_cast<ptrdiff_t>(job.maskY + i) * job.maskWidth + job.maskX, 0,
                        static_cast<size_t>(t.width));
    }
}

} // namespace

void KRPixel64Composite(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src,
                        int srcWidth, int srcHeight, int srcX, int srcY, int mode, bool maskInDestination,
                        const KRPixel64* overlay, bool overlayErases, const uint8_t* mask, const VMRect& maskBounds,
                        int width, int height, int opacity, uint8_t* record, uint8_t flags, uint8_t flags2,
                        const VMPointSize* placement)
{
    Composite(dst, dstWidth, dstHeight, dstX, dstY, src, srcWidth, srcHeight, srcX, srcY, mode, maskInDestination,
              overlay, overlayErases, mask, maskBounds, width, height, opacity, record, flags, flags2, placement);
}

void KRPixel64CompositeTransparent(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, int width,
                                   int height, int mode, const KRPixel64* overlay, bool overlayErases,
                                   const uint8_t* mask, const VMRect& maskBounds, int opacity, uint8_t* record,
                                   uint8_t flags, uint8_t flags2)
{
    static const TransparentSource source;
    Composite(dst, dstWidth, dstHeight, dstX, dstY, &source, dstWidth, dstHeight, dstX, dstY, mode, true, overlay,
              overlayErases, mask, maskBounds, width, height, opacity, record, flags, flags2, nullptr);
}

void KRPixel64CompositeARGB32(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const uint32_t* src,
                              int srcWidth, int srcHeight, int srcX, int srcY, int mode, bool, const KRPixel64* overlay,
                              bool overlayErases, const uint8_t* mask, const VMRect& maskBounds, int width, int height,
                              int opacity, uint8_t* record, uint8_t flags, uint8_t flags2, const VMPointSize*)
{
    Composite(dst, dstWidth, dstHeight, dstX, dstY, src, srcWidth, srcHeight, srcX, srcY, mode, true, overlay,
              overlayErases, mask, maskBounds, width, height, opacity, record, flags, flags2, nullptr);
}
