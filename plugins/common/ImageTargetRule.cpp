/*
 * Decides for one layer of a document whether an image process writes its pixels, and runs the
 * process's row function over those it does. ImageTargetRun settles the composite target first,
 * then filters by current layer and sub-layer, and only then clips through ImageTargetClip and
 * walks the rows. ImageTargetAdjustLocate answers a related question for vector points without
 * touching pixels.
 */
#include "plugins/common/ImageTargetRule.h"

#include <algorithm>

namespace {

void SetRect(int32_t* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

} // namespace

bool ImageTargetRun(const ImageTargetCall& call, ImageTargetRowFunction row, const void* context)
{
    if (call.targetType == kImageTargetComposite) {
        if (call.subLayer >= 0)
            return false;
        if (call.layer >= 1) {
            *call.action = 1;
            return true;
        }
        if (call.composite == nullptr || call.width <= 0 || call.height <= 0)
            return false;
        *call.visible = 1;
        SetRect(call.outRect, 0, 0, call.width, call.height);
        row(call.destination, call.composite, call.width * call.height, context);
        return true;
    }
    if (call.bounds == nullptr)
        return true;
    if (call.targetType == kImageTargetCurrentLayer) {
        if (call.layer != call.currentLayer)
            return true;
        if (call.subLayer < 0 && call.currentSubLayer >= 0) {
            // The layer's rectangle is reported but no pixel is written, because the current
            // sub-layer is the one to recolour.
            SetRect(call.outRect, call.bounds[0], call.bounds[1], call.bounds[2], call.bounds[3]);
            return true;
        }
        if (call.subLayer >= 0 && call.currentSubLayer < 0)
            return false;
        if (call.subLayer >= 0 && call.subLayer != call.currentSubLayer)
            return true;
    }
    SetRect(call.outRect, call.bounds[0], call.bounds[1], call.bounds[2], call.bounds[3]);
    // The pixels written stay inside the canvas whatever rectangle arrives.
    int32_t clip[4];
    if (!ImageTargetClip(call.bounds, call.width, call.height, clip))
        return true;
    for (int32_t y = clip[1]; y < clip[3]; ++y) {
        // Both buffers are addressed as whole canvases of width pixels a row: at width 100, bounds
        // from -5 to 20 across give 20 pixels starting at column 0.
        size_t offset = static_cast<size_t>(y) * call.width + clip[0];
        row(call.destination + offset, call.source + offset, clip[2] - clip[0], context);
    }
    return true;
}

bool ImageTargetClip(const int32_t* rect, int32_t width, int32_t height, int32_t* clipped)
{
    // The result is stored even when the function returns false; an empty or inverted rectangle
    // also gives false.
    clipped[0] = std::max(rect[0], 0);
    clipped[1] = std::max(rect[1], 0);
    clipped[2] = std::min(rect[2], width);
    clipped[3] = std::min(rect[3], height);
    return clipped[0] < clipped[2] && clipped[1] < clipped[3];
}

bool ImageTargetAdjustLocate(int32_t targetType, int32_t layer, int32_t subLayer, int32_t currentLayer,
                             int32_t currentSubLayer)
{
    if (targetType != kImageTargetCurrentLayer)
        return false;
    // Any negative currentSubLayer counts as -1, the value that stands for the layer itself.
    bool isCurrent = layer == currentLayer && subLayer == (currentSubLayer >= 0 ? currentSubLayer : -1);
    return !isCurrent;
}
