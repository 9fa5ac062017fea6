#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

#include "BenchClock.h"

// The main window the document benchmarks run under, for the program's length: a pixel heap without
// a limit and a memory setting so high that the memory check is measured, never acted on.
struct BenchMainWindow {
    MainWindow main;
    MainHeap heap{0};

    BenchMainWindow()
    {
        main.heap = &heap;
        main.memoryLimitMB = 1 << 20;
        theMainWindow = &main;
    }
    ~BenchMainWindow() { theMainWindow = nullptr; }
};

// Gives the document square canvas planes; false, with a line naming the program, when refused.
inline bool GiveBenchImage(DocumentWindow& document, int side, const char* program)
{
    auto* buffer = new ImageBuffer();
    if (!buffer->Create(side, side)) {
        std::printf("%s: no memory for a %d x %d document\n", program, side, side);
        delete buffer;
        return false;
    }
    document.SetImageBuffer(buffer, false);
    return true;
}

// Random rectangles of paint, one in three translucent, over a transparent layer in one canvas-sized
// tile: the mixture of covered, partly covered and empty areas a painted layer has.
inline void PaintBenchLayer(LayerObjectDraw* layer, int side, int count, uint64_t& state)
{
    layer->GetBlock(VMRect(0, 0, side, side));
    for (int i = 0; i < count; i++) {
        const int w = 64 + int(BenchNext(state) % 1024);
        const int h = 64 + int(BenchNext(state) % 1024);
        const int x = int(BenchNext(state) % (side - 64));
        const int y = int(BenchNext(state) % (side - 64));
        const uint32_t alpha = (i % 3 == 0) ? 0x80u : 0xFFu;
        layer->ClearRect(VMRect(x, y, std::min(x + w, side), std::min(y + h, side)),
                         alpha << 24 | (BenchNext(state) & 0xFFFFFF));
    }
}
