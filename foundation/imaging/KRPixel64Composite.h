#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

class VMPointSize;
class VMRect;

// Bits of the composite's first flags byte.
enum KRCompositeFlag : uint8_t {
    kKRCompositeClearRecord = 0x01,     // clears the record's first plane under every pixel passed over
    kKRCompositeRecordAlpha = 0x02,     // stores the source alpha, as 8 bits, in the record's second plane
    kKRCompositeKeepDstAlpha = 0x04,    // the destination alpha stays
    kKRCompositeKeepSourceAlpha = 0x08, // an overlay painted over the source leaves the source alpha
    kKRCompositeKeepDstColour = 0x10,   // the destination colour stays
};

// Bits of the composite's second flags byte.
enum KRCompositeFlag2 : uint8_t {
    kKRComposite2RecordScalesAlpha = 0x02, // the source alpha is multiplied by the record's second plane
};

// Lays a rectangle of source pixels onto the destination with a blend mode (KRBlendMode), an opacity in
// percent, an optional 8-bit mask with its bounds (right and bottom inclusive), an optional overlay that is
// painted over (or erases) the source first, and an optional record buffer of two mask-sized planes. The
// mask, overlay and record share mask coordinates: the destination's or the source's, or a placement's.
// A width or height below 0 stands for the whole source.
void KRPixel64Composite(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src,
                        int srcWidth, int srcHeight, int srcX, int srcY, int mode, bool maskInDestination,
                        const KRPixel64* overlay, bool overlayErases, const uint8_t* mask, const VMRect& maskBounds,
                        int width, int height, int opacity, uint8_t* record, uint8_t flags, uint8_t flags2,
                        const VMPointSize* placement);

// The same for an ARGB32 source, converted exactly; the mask, overlay and record are always in destination
// coordinates with the destination's size (maskInDestination and the placement are not used).
void KRPixel64CompositeARGB32(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const uint32_t* src,
                              int srcWidth, int srcHeight, int srcX, int srcY, int mode, bool maskInDestination,
                              const KRPixel64* overlay, bool overlayErases, const uint8_t* mask,
                              const VMRect& maskBounds, int width, int height, int opacity, uint8_t* record,
                              uint8_t flags, uint8_t flags2, const VMPointSize* placement);

// The same for a source that is transparent black everywhere, such as the part of a layer that has no pixels:
// the result is exactly that of a source of zero pixels, so a layer composites alike however it is cut into
// tiles. The mask, overlay and record are in destination coordinates with the destination's size.
void KRPixel64CompositeTransparent(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, int width,
                                   int height, int mode, const KRPixel64* overlay, bool overlayErases,
                                   const uint8_t* mask, const VMRect& maskBounds, int opacity, uint8_t* record,
                                   uint8_t flags, uint8_t flags2);
