#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// The fill benchmarks' pictures, drawn the same way by ours and by the outside reference: 16-bit
// RGBA pixels (red, green, blue, alpha; 0xFF00 is full), row by row.
struct BenchPixel {
    uint16_t r, g, b, a;
};

constexpr BenchPixel kBenchWhite = {0xFF00, 0xFF00, 0xFF00, 0xFF00};
constexpr BenchPixel kBenchBlack = {0, 0, 0, 0xFF00};

inline uint32_t BenchMazeRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A maze of 1500 random walls two pixels thick, black on white, its top-left pixel white.
inline std::vector<BenchPixel> BenchMaze(int width, int height)
{
    std::vector<BenchPixel> pixels(size_t(width) * height, kBenchWhite);
    uint32_t state = 36;
    for (int wall = 0; wall < 1500; wall++) {
        const bool across = BenchMazeRandom(state) & 1;
        const int length = 40 + int(BenchMazeRandom(state) % 900);
        const int x0 = int(BenchMazeRandom(state) % width), y0 = int(BenchMazeRandom(state) % height);
        const int x1 = std::min(width, across ? x0 + length : x0 + 2);
        const int y1 = std::min(height, across ? y0 + 2 : y0 + length);
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                pixels[size_t(y) * width + x] = kBenchBlack;
    }
    pixels[0] = kBenchWhite;
    return pixels;
}

// The two fill pictures: a 4000 x 3000 maze filled from (0, 0) and an open 4096 x 4096 white field.
struct BenchFillPicture {
    const char* name; // the case's name in the figures
    int width, height;
};
constexpr BenchFillPicture kBenchFillPictures[2] = {{"maze", 4000, 3000}, {"open", 4096, 4096}};

inline std::vector<BenchPixel> BenchFillPixels(int index)
{
    const BenchFillPicture& p = kBenchFillPictures[index];
    return index == 0 ? BenchMaze(p.width, p.height) : std::vector<BenchPixel>(size_t(p.width) * p.height, kBenchWhite);
}
