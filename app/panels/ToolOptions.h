#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

class KRFile;

// The options of every tool, the same for every document: the option sheets edit them and the canvas
// and path tools read them when a tool starts or works. Arrays are indexed as their comments say.
struct ToolOptions {
    // Shape tools 0..7 (and the path shapes 21..28 through tool - 21), index = tool.
    uint8_t centreStart[8] = {0, 0, 0, 0, 0, 0, 0, 0};         // "中心を指定して描く"
    uint8_t outlineWithBrush[8] = {1, 1, 1, 1, 1, 1, 1, 1};    // "ブラシで輪郭を描く"
    int32_t outlinePosition[8] = {0, 0, 0, 0, 0, 0, 0, 0};     // "描画位置", -100..100
    uint8_t outlineAntialias[8] = {1, 1, 1, 1, 1, 1, 1, 1};    // "輪郭にアンチエイリアスを掛ける"
    int32_t polygonSides[2] = {3, 3};                          // "辺の数", 3..360: tools 4, 5
    int32_t effectStrength[4] = {100, 100, 50, 50};            // "強度", 0..100: tools 8..11
    uint8_t effectUseMerged[4] = {0, 0, 0, 0};                 // "統合した画像を使用する"
    int32_t blurAmount[4] = {0, 0, 0, 0};                      // "ぼかし", 0..100: tools 15, 16, 17, 12
    uint8_t areaAntialias[3] = {1, 1, 1};                      // "アンチエイリアスを掛ける": tools 16, 17, 12
    int32_t tolerance[2] = {10, 10};                           // "許容誤差", 0..100: tools 17, 12
    uint8_t nonAdjacent[2] = {0, 0};                           // "隣接していない領域を選択する": 17, 12
    uint8_t testMerged[2] = {0, 0};                            // "統合した画像で判定": 17, 12
    double transformAngle = 0.0;                               // "角度を指定", degrees, -360..360
    uint8_t transformBilinear = 1;                             // "バイリニア"
    uint8_t transformAntialias = 1;                            // "AA"
    uint8_t transformBoundaryAlpha = 1;                        // "境界A"
    uint8_t pathSelectDrawn = 1;                               // "描いたパスを選択"
    uint8_t pathConnect = 1;                                   // "既存のパスに接続"
    uint8_t snapToPath = 1;                                    // "パス" under "スナップ："
    uint8_t snapToGrid = 1;                                    // "グリッド" under "スナップ："
    uint8_t pathShowCurrentOnly = 0;                           // "カレントパスだけ表示"
    uint8_t transformBrushSize = 1;                            // "ブラシサイズ"
    uint8_t transformDisplayLayers = 0;                        // "表示レイヤー"
    int32_t gradationKind[2] = {0, 0};                         // "種類" per edit mode: 0..3 drawing, 0..4 path
    int32_t gradationForeAlpha = 100;                          // "描画色Ａ", 0..100
    uint8_t gradationUseBack = 1;                              // "背景色を使用する"
    int32_t gradationBackAlpha = 100;                          // "背景色Ａ", 0..100
    uint8_t gradationReverse = 0;                              // "逆方向にグラデーションさせる"
    // The path fill record: colour 0..3, area 0..5, target and generate 0..2 (the combo entries).
    int32_t pathFillColor = 0;
    int32_t pathFillArea = 0;
    int32_t pathFillTarget = 0;
    int32_t pathFillGenerate = 0;
};

// The text sheet's values as "Option.dat" keeps them; the sheet's controls hold them while the
// program runs.
struct TextSheetValues {
    KRString face;
    int32_t size = 16;        // 1..1000
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t antialias = 1;
    int32_t colorChoice = 0;  // 0 the active colour, 1 the other one ("背景色")
    uint8_t vertical = 0;
};

// How far "Option.dat" was read. Each text value counts once it passed, so that a caller can apply
// what arrived and leave the rest.
struct ToolOptionsReadResult {
    bool header = false;     // magic, tag and version passed
    bool complete = false;   // every field of the file's version passed
    int textFields = 0;      // 0..5: face, size, styles, colour choice, vertical
};

// Reads the fields of versions 0 to 5 into options and text, each as it passes its check; the first
// value out of range ends the reading and leaves the later fields as they were.
ToolOptionsReadResult ReadToolOptions(KRFile& file, ToolOptions& options, TextSheetValues& text);
// Writes version 5.
bool WriteToolOptions(KRFile& file, const ToolOptions& options, const TextSheetValues& text);
