#include "plugins/common/PluginSettingsKey.h"
#include "plugins/tessel/RecolourImageProcess.h"

MonoImageProcess::MonoImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : RecolourImageProcess(geometry, batchProcess, "mono")
{
}

// The batch's threshold is the stored one.
int32_t MonoImageProcess::BatchPrepare()
{
    applyCallback = nullptr;
    // Stand-in: takes the stored settings without a window; the settings dialog replaces it.
    LoadSettings();
    return 1;
}

// Only the red channel of the working pixel is compared; the context is the threshold << 8.
void MonoImageProcess::Row(KRPixel64* dst, const KRPixel64* src, int32_t count, const void* context)
{
    uint32_t limit = *static_cast<const uint32_t*>(context);
    for (int32_t i = 0; i < count; ++i) {
        KRPixel64 q = ImageTargetOverTransparentWhite(src[i]);
        uint16_t b = q.r < limit ? 0 : kKRPixel64Full;
        dst[i] = KRPixel64{b, b, b, q.a};
    }
}

void MonoImageProcess::TakeOverBatchSettings(const RecolourImageProcess& batch)
{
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
    limit = static_cast<uint32_t>(threshold) << 8;
    *context = &limit;
    return Row;
}
