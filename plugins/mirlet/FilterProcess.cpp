/*
 * Decides where a command's settings come from: a batch process first, then a parameter block, and
 * the dialog when there is neither. The first two are copied into settings and applied at once.
 * The helpers turn canvas-dependent spans into ranges and cut regions to the canvas.
 */
#include "FilterProcess.h"

#include <algorithm>
#include <cstring>

int32_t FilterProcess::BatchPrepare()
{
    // Without callbacks the dialog disables its preview and writes nothing to the registry.
    apply = nullptr;
    store = nullptr;
    return RunFilterSettingsDialog(this);
}

int32_t FilterProcess::Dialog(PluginApplyCallback applyCallback, PluginStoreCallback storeCallback)
{
    apply = applyCallback;
    store = storeCallback;
    if (batchProcess) {
        std::memcpy(settings, batchProcess->settings, sizeof(settings));
        return apply && apply() ? 1 : 0;
    }
    if (parameterLength < 0)
        return RunFilterSettingsDialog(this);
    // A stored block is the program's copy of what this library handed out, but it is checked like
    // any outside input: a wrong length or a value out of range applies nothing.
    const int count = SettingCount();
    if (!parameters || parameterLength != count * 4)
        return 0;
    // AcceptSettings may alter the values, so it works on a copy and a refusal leaves settings
    // untouched.
    int32_t values[kMaxSettings] = {};
    std::memcpy(values, parameters, size_t(count) * 4);
    if (!AcceptSettings(values))
        return 0;
    std::memcpy(settings, values, sizeof(values));
    return apply && apply() ? 1 : 0;
}

void FilterProcess::FieldRange(const FilterDialogField& field, int32_t* minimum, int32_t* maximum) const
{
    switch (field.span) {
    case FilterFieldSpan::kOffsetX:
    case FilterFieldSpan::kOffsetY: {
        // At least 1, so an empty canvas gives the range 0 .. 0 and never a minimum above the
        // maximum.
        const int32_t side = std::max(field.span == FilterFieldSpan::kOffsetX ? width : height, 1);
        *minimum = 1 - side;
        *maximum = side - 1;
        return;
    }
    case FilterFieldSpan::kCellX:
    case FilterFieldSpan::kCellY:
        *minimum = 1;
        *maximum = std::max(field.span == FilterFieldSpan::kCellX ? width : height, 1);
        return;
    case FilterFieldSpan::kFixed:
        break;
    }
    *minimum = field.minimum;
    *maximum = field.maximum;
}

bool FilterProcess::AdjustLocate(double*, double*)
{
    return false;
}

bool FilterClipRegion(const int32_t* region, int32_t width, int32_t height, RECT* clipped)
{
    if (!region)
        return false;
    clipped->left = std::max<int32_t>(region[0], 0);
    clipped->top = std::max<int32_t>(region[1], 0);
    clipped->right = std::min<int32_t>(region[2], width);
    clipped->bottom = std::min<int32_t>(region[3], height);
    // On a canvas 30 wide, a region from 40 to 50 clips to left 40 and right 30, which counts as
    // empty.
    return clipped->left < clipped->right && clipped->top < clipped->bottom;
}

void FilterSetOutRect(int32_t* outRect, const RECT& r)
{
    outRect[0] = r.left;
    outRect[1] = r.top;
    outRect[2] = r.right;
    outRect[3] = r.bottom;
}
