/*
 * Holds the Japanese labels for the blend modes.
 */
#include "foundation/imaging/KRBlendMode.h"

// Order must match KRBlendMode: index 13, 削除, is erase.
const char* const kKRBlendModeNames[kKRBlendModeCount] = {
    "通常",         "乗算",     "加算",     "減算",       "スクリーン", "オーバーレイ", "ソフトライト",
    "ハードライト", "覆い焼き", "焼き込み", "比較（明）", "比較（暗）", "差の絶対値",   "削除",
};
