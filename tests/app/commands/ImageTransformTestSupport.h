#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "ProcessTestSupport.h"

// Every pixel of every layer over the canvas, with the canvas size and the
// layer count: what an undo must give back exactly.
struct DocumentPixels {
    int width = 0, height = 0, layerCount = 0;
    std::vector<uint16_t> channels;
    bool operator==(const DocumentPixels& other) const
    {
        return width == other.width && height == other.height && layerCount == other.layerCount &&
               channels == other.channels;
    }
};

inline DocumentPixels PixelsOf(DocumentWindow& document)
{
    DocumentPixels pixels {document.width, document.height, document.layers.GetCount(), {}};
    for (int i = 0; i < document.layers.GetCount(); i++) {
        auto* draw = dynamic_cast<LayerObjectDraw*>(document.layers[i]);
        for (int y = 0; y < document.height && draw; y++) {
            for (int x = 0; x < document.width; x++) {
                const KRPixel64* p = draw->GetPixel(x, y);
                pixels.channels.insert(pixels.channels.end(), {p->a, p->r, p->g, p->b});
            }
        }
    }
    return pixels;
}

// A colour of its own for each pixel index, so a moved pixel shows where it
// came from.
inline uint32_t ColourAt(int x, int y)
{
    return 0xFF000000u | static_cast<uint32_t>(x * 20 + 5) << 16 | static_cast<uint32_t>(y * 20 + 5);
}

// The source pixel a destination pixel must hold, or (-1, -1) for a transparent
// one.
using SourceOf = std::function<std::pair<int, int>(int x, int y)>;

class ImageTransformFixture : public AppTest {
protected:
    void TearDown() override
    {
        document.ClearDocument();
        AppTest::TearDown();
    }
    // A width x height document: a bottom layer painted pixel by pixel and, above
    // it, a layer whose content covers rect only (transparent elsewhere), the top
    // layer current.
    void MakeDocument(int width, int height, const VMRect& rect)
    {
        ASSERT_TRUE(GiveImage(document, width, height));
        LayerObjectDraw* bottom = PushLayer(document, VMRect(0, 0, width, height), kRed);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                bottom->ClearRect(VMRect(x, y, x + 1, y + 1), ColourAt(x, y));
        LayerObjectDraw* top = PushLayer(document, rect, kBlue);
        top->GetBlock(rect);
        for (int y = rect.top; y < rect.bottom; y++)
            for (int x = rect.left; x < rect.right; x++)
                top->ClearRect(VMRect(x, y, x + 1, y + 1), ColourAt(x, y));
        document.currentLayer = 0;
    }
    // Layer index holds, at every pixel, the old pixel that source names (the old
    // pixels in before), each channel within tolerance of it.
    void ExpectMoved(const DocumentPixels& before, int index, const SourceOf& source, int tolerance = 0)
    {
        auto* draw = dynamic_cast<LayerObjectDraw*>(document.layers[index]);
        ASSERT_NE(draw, nullptr);
        const size_t plane = static_cast<size_t>(before.width) * before.height * 4;
        for (int y = 0; y < document.height; y++) {
            for (int x = 0; x < document.width; x++) {
                const auto from = source(x, y);
                const KRPixel64* p = draw->GetPixel(x, y);
                std::vector<uint16_t> want(4, 0);
                if (from.first >= 0 && from.first < before.width && from.second >= 0 && from.second < before.height) {
                    const size_t at =
                        plane * index + (static_cast<size_t>(from.second) * before.width + from.first) * 4;
                    want.assign(before.channels.begin() + at, before.channels.begin() + at + 4);
                }
                const uint16_t got[4] = {p->a, p->r, p->g, p->b};
                for (int c = 0; c < 4; c++)
                    ASSERT_LE(std::abs(got[c] - want[c]), tolerance)
                        << "layer " << index << " pixel (" << x << ", " << y << ") channel " << c;
            }
        }
    }

    ProcessDocument document;
};

