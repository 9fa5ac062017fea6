/*
 * Inverts the three colour channels of a pixel and keeps its alpha. It has no settings beyond the
 * target, so the read and write hooks do nothing and the row function gets a null context; the
 * base class stores the target and has Row run.
 */
#include "plugins/common/PluginSettingsKey.h"
#include "plugins/tessel/ImageProcessDialog.h"
#include "plugins/tessel/RecolourImageProcess.h"

NegaImageProcess::NegaImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : RecolourImageProcess(geometry, batchProcess, "nega")
{
}

// The source pixel itself, not the working pixel; each channel wraps in 16 bits, so that applying
// it twice gives back every pixel, out-of-range channels included.
void NegaImageProcess::Row(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context)
{
    (void)context;
    for (int32_t i = 0; i < count; ++i) {
        KRPixel64 s = src[i];
        // The cast makes the wrap: a channel one above full becomes 65535, and a second pass turns
        // 65535 back into full plus one.
        dst[i] = KRPixel64{static_cast<uint16_t>(kKRPixel64Full - s.r), static_cast<uint16_t>(kKRPixel64Full - s.g),
                           static_cast<uint16_t>(kKRPixel64Full - s.b), s.a};
    }
}

void NegaImageProcess::ReadSettings(const PluginSettingsKey& key)
{
    (void)key;
}

void NegaImageProcess::WriteSettings(PluginSettingsKey& key)
{
    (void)key;
}

ImageTargetRowFunction NegaImageProcess::RowFunction(const void** context)
{
    *context = nullptr;
    return Row;
}

PluginDialogValues NegaImageProcess::GetValues() const
{
    PluginDialogValues values;
    // The target is the sole slot here, and SetValues must read it from the same place.
    values.values[0] = targetType;
    values.count = 1;
    return values;
}

void NegaImageProcess::SetValues(const PluginDialogValues& values)
{
    targetType = values.values[0];
}

int NegaImageProcess::RunDialog()
{
    KRWin32DialogItem* items[] = {MakeTargetItem(targetType)};
    return ImageProcessDialog::RunModal(new CommonImageDialog(geometry.owner, *this, applyCallback), "階調の反転",
                                        items, 1);
}
