#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "foundation/imaging/KRBitmap.h"

// An 8-bit grey picture, as brushes keep them, whose pixel (x, y) is grey(x, y).
template <class Grey>
KRBitmap* GreyBitmap(int width, int height, Grey grey)
{
    auto* bitmap = new KRBitmap();
    EXPECT_TRUE(bitmap->CreatePalette(width, height));
    for (int y = 0; y < height; y++) {
        uint8_t* row = bitmap->GetIndexRow(y);
        for (int x = 0; x < width; x++)
            row[x] = uint8_t(grey(x, y));
    }
    return bitmap;
}
