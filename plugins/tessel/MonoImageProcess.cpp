/*
 * Turns pixels black or white by comparing their red channel with a threshold. RowFunction scales
 * the threshold into a member and hands Row a pointer to it; the shared base class has Row run
 * over the pixels. The same threshold travels through the dialog values, the stored settings and
 * the takeover from a batch object.
 */
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "plugins/common/PluginSettingsKey.h"
#include "plugins/tessel/ImageProcessDialog.h"
#include "plugins/tessel/RecolourImageProcess.h"

MonoImageProcess::MonoImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : RecolourImageProcess(geometry, batchProcess, "mono")
{
}

// The batch's threshold is chosen in the settings dialog, which stores nothing there.
int32_t MonoImageProcess::BatchPrepare()
{
    return BatchSettingsDialog();
}

// Only the red channel of the working pixel is compared; the context is the threshold << 8.
void MonoImageProcess::Row(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context)
{
    uint32_t limit = *static_cast<const uint32_t*>(context);
    for (int32_t i = 0; i < count; ++i) {
        KRPixel64 q = ImageTargetOverTransparentWhite(src[i]);
        // A red equal to the limit goes white: threshold 128 gives 32768, so 32767 turns black and
        // 32768 full.
        uint16_t b = q.r < limit ? 0 : kKRPixel64Full;
        dst[i] = KRPixel64{b, b, b, q.a};
    }
}

void MonoImageProcess::TakeOverBatchSettings(const ImageProcess& batch)
{
    // The cast needs batch to be a MonoImageProcess; the target is not taken over.
    threshold = static_cast<const MonoImageProcess&>(batch).threshold;
}

void MonoImageProcess::ReadSettings(const PluginSettingsKey& key)
{
    key.ReadInt("Threshold", threshold, 1, 255, 128);
}

void MonoImageProcess::WriteSettings(PluginSettingsKey& key)
{
    key.WriteInt("Threshold", threshold);
}

ImageTargetRowFunction MonoImageProcess::RowFunction(const void** context)
{
    // Kept in the object because Row reads it through the pointer after this method has returned.
    limit = static_cast<uint32_t>(threshold) << 8;
    *context = &limit;
    return Row;
}

PluginDialogValues MonoImageProcess::GetValues() const
{
    PluginDialogValues values;
    values.values[0] = threshold;
    values.values[1] = targetType;
    values.count = 2;
    return values;
}

void MonoImageProcess::SetValues(const PluginDialogValues& values)
{
    threshold = values.values[0];
    targetType = values.values[1];
}

int MonoImageProcess::RunDialog()
{
    KRWin32DialogItem* items[] = {new KRWin32DialogItemSlider(1300, threshold, 1, 255, 1301, 1302),
                                  MakeTargetItem(targetType)};
    return ImageProcessDialog::RunModal(new MonoImageDialog(geometry.owner, *this, applyCallback), "2階調化", items,
                                        2);
}
