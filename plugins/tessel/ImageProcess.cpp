#include "plugins/tessel/ImageProcess.h"

#include <cstdio>

ImageProcess::ImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : geometry(geometry), batchProcess(batchProcess)
{
}

void ImageProcess::AdjustScale(int32_t phase, int32_t layer, double* scaleX, double* scaleY)
{
    (void)phase;
    (void)layer;
    (void)scaleX;
    (void)scaleY;
}

void ImageProcess::SettingsPath(const char* selector, char* path, size_t size)
{
    std::snprintf(path, size, "Software\\haldo\\orvik2\\plugin\\tessel\\%s", selector);
}
