/*
 * Splits the current layer or sub-layer into four layers, one for each channel. Run writes one
 * channel per matching call and then moves the current index in geometry on by one, so the
 * distance from the index stored at the first call tells which channel is next. After the fourth
 * channel it asks once for action 1. AdjustLocate reads the same distance, and Reset must clear
 * the stored start before another apply. The batch and dialog entry points that the merge also
 * inherits are defined here too.
 */
#include <cstring>

#include "foundation/imaging/KRPixel64.h"
#include "plugins/common/ImageTargetRule.h"
#include "plugins/tessel/ChannelImageProcess.h"

// The position in this table is the channel number used by both processes, and each entry must be
// exactly kChannelPrefixLength bytes long, as the code copies and compares that many.
const char* const kChannelPrefixes[kChannelCount] = {"[R]", "[G]", "[B]", "[A]"};

namespace {

using SplitRowFunction = void (*)(KRPixel64* dst, const KRPixel64* src, int32_t count);

// Channel K of each pixel alone: red, green and blue opaque, alpha as a black layer's coverage.
template <int K>
void SplitRow(KRPixel64* dst, const KRPixel64* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const KRPixel64& s = src[i];
        // The channel is chosen at compile time, so the loop has no test per pixel.
        if constexpr (K == 0)
            dst[i] = KRPixel64{s.r, 0, 0, kKRPixel64Full};
        else if constexpr (K == 1)
            dst[i] = KRPixel64{0, s.g, 0, kKRPixel64Full};
        else if constexpr (K == 2)
            dst[i] = KRPixel64{0, 0, s.b, kKRPixel64Full};
        else
            dst[i] = KRPixel64{0, 0, 0, s.a};
    }
}

} // namespace

int32_t ChannelImageProcess::BatchPrepare()
{
    applyCallback = nullptr;
    return 0;
}

int32_t ChannelImageProcess::Dialog(PluginApplyCallback apply)
{
    applyCallback = apply;
    // Reset comes before the callback so that the apply does not start from indices left by an
    // earlier one.
    Reset();
    return (apply != nullptr && apply()) ? 1 : 0;
}

void ChannelDecomposeImageProcess::Reset()
{
    firstLayer = -1;
    firstSubLayer = -1;
    done = false;
}

int32_t ChannelDecomposeImageProcess::Phase(int32_t phase, int32_t* width, int32_t* height,
                                            const KRPixel64* composite, int32_t* inspectOnly)
{
    (void)phase;
    (void)width;
    (void)height;
    (void)inspectOnly;
    this->composite = composite;
    return 1;
}

void ChannelDecomposeImageProcess::ChannelName(int k, const char* source, char* result)
{
    // With the three prefix bytes and the terminator, a result takes at most 61 bytes.
    constexpr size_t kKeep = 57;
    std::memcpy(result, kChannelPrefixes[k], kChannelPrefixLength);
    size_t length = source != nullptr ? strnlen(source, kPluginLayerNameSize - 1) : 0;
    if (length > kKeep) {
        // Walk the characters: a lead byte at the 57th byte would lose its trail byte.
        size_t i = 0;
        // The walk has to start at the first byte, since a trail byte can have a value in the lead
        // range. A pair at bytes 55 and 56 is kept whole, but a lead byte at 56 ends the name at
        // 56 bytes.
        while (i < kKeep) {
            auto c = static_cast<unsigned char>(source[i]);
            bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            if (lead && i + 1 >= kKeep)
                break;
            i += lead ? 2 : 1;
        }
        length = i;
    }
    if (length > 0)
        std::memcpy(result + kChannelPrefixLength, source, length);
    result[kChannelPrefixLength + length] = '\0';
}

bool ChannelDecomposeImageProcess::Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group,
                                       KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                                       const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
                                       int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    (void)phase;
    (void)group;
    (void)isVector;
    (void)visible;
    if (layer != geometry.currentLayer)
        return true;
    if (subLayer >= 0) {
        if (geometry.currentSubLayer < 0)
            return false;
        if (subLayer != geometry.currentSubLayer)
            return true;
    } else if (geometry.currentSubLayer >= 0) {
        // This is the parent of the current sub-layer: it only reports its own bounds and uses up
        // no channel.
        if (bounds != nullptr)
            std::memcpy(outRect, bounds, sizeof(int32_t) * 4);
        return true;
    }
    int k = 0;
    if (firstLayer == -1) {
        firstLayer = geometry.currentLayer;
        firstSubLayer = geometry.currentSubLayer;
    } else {
        // With a start at 5, the current index runs through 6, 7 and 8 on the next calls, giving
        // channels 1, 2 and 3. At 9 all four are done.
        k = geometry.currentSubLayer >= 0 ? geometry.currentSubLayer - firstSubLayer
                                          : geometry.currentLayer - firstLayer;
    }
    if (k >= kChannelCount) {
        // The done flag limits action 1 to a single call; later matching calls change nothing.
        if (!done) {
            *action = 1;
            done = true;
        }
        return true;
    }
    *action = 2;
    // This must follow the computation of k, which would otherwise skip a channel.
    if (geometry.currentSubLayer >= 0)
        ++geometry.currentSubLayer;
    else
        ++geometry.currentLayer;

    // A separate buffer is needed because name is both input and output: writing the prefix in
    // place would overwrite the first bytes of the source name.
    char channelName[kPluginLayerNameSize];
    ChannelName(k, name, channelName);
    std::memcpy(name, channelName, std::strlen(channelName) + 1);
    if (k < 3) {
        *opacity = 100;
        *blend = 2;
        *mask = 1;
    } else {
        *blend = 1;
    }
    if (bounds == nullptr || source == nullptr)
        return true;
    // The full bounds are reported, while the clip only limits which pixels are read and written.
    std::memcpy(outRect, bounds, sizeof(int32_t) * 4);
    int32_t clip[4];
    if (!ImageTargetClip(bounds, geometry.width, geometry.height, clip))
        return true;
    static constexpr SplitRowFunction kRows[kChannelCount] = {SplitRow<0>, SplitRow<1>, SplitRow<2>, SplitRow<3>};
    SplitRowFunction row = kRows[k];
    for (int32_t y = clip[1]; y < clip[3]; ++y) {
        size_t offset = static_cast<size_t>(y) * geometry.width + clip[0];
        row(destination + offset, source + offset, clip[2] - clip[0]);
    }
    return true;
}

bool ChannelDecomposeImageProcess::AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y)
{
    (void)phase;
    (void)subLayer;
    (void)x;
    (void)y;
    if (layer != firstLayer)
        return true;
    // The start layer gives false until the index has moved by four, that is, until each channel
    // has had its turn.
    int32_t moved = geometry.currentSubLayer >= 0 ? geometry.currentSubLayer - firstSubLayer
                                                  : geometry.currentLayer - firstLayer;
    return moved > 3;
}
