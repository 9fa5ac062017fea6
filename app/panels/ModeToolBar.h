#pragma once

#include <cstdint>

class DocumentWindow;
class ExLayerProcess;
class KRWin32FontObject;

// The option values of one tool's sheet that a press copies into the document; each tool reads the
// ones its sheet has.
struct ModeToolOptions {
    uint8_t fromCentre = 0;      // "中心を指定して描く"
    uint8_t brushOutline = 0;    // "ブラシで輪郭を描く"
    uint8_t antialias = 0;       // "輪郭にアンチエイリアスを掛ける", "アンチエイリアスを掛ける"
    int32_t outlinePosition = 0; // "描画位置"
    int32_t sides = 5;           // "辺の数"
    int32_t strength = 100;      // "強度", percent
    uint8_t useMerged = 0;       // "統合した画像を使用する", "統合した画像で判定"
    int32_t feather = 0;         // "ぼかし"
    uint8_t nonContiguous = 0;   // "隣接していない領域を選択する"
    int32_t tolerance = 0;       // "許容誤差", percent
};

// Tools 0 to 28 have option sheets (23 to 28 are the path shapes with their own values).
constexpr int kModeToolOptionCount = 29;

// What a document asks of the tool-mode bar: the current tool and switching to another one.
class ModeToolBar {
public:
    // The sheets whose defaults differ from the common ones: the fill tool compares at 10 % with a
    // softened edge, dodge and burn start at half strength.
    ModeToolBar()
    {
        options[12].tolerance = 10;
        options[12].antialias = 1;
        options[10].strength = 50;
        options[11].strength = 50;
    }
    virtual ~ModeToolBar() = default;

    // Makes tool current, shows its option sheet and, with notify, tells every document (or only
    // the given one) to change its tool.
    virtual void SetToolMode(int tool, bool notify, DocumentWindow* document) = 0;

    int currentTool = 0; // 0 to 20
    int editMode = 0;    // 0 drawing, 1 path editing, 2 extension layer
    // The tool each of the first two pages comes back to.
    int drawingPageTool = 0;
    int pathPageTool = 0;
    // The extension-layer process whose tool window is shown; not owned.
    ExLayerProcess* exLayerProcess = nullptr;

    // The text sheet (199): the font of new characters, vertical writing (item 1216) and the colour
    // choice (item 1254; 1 takes the inactive colour). Stand-in: the sheet's controls join with the
    // mode tool bar's issue; until then there is no font and the values stay as set.
    virtual KRWin32FontObject* GetTextFont() { return nullptr; }
    uint8_t textVertical = 0;
    int32_t textColorOption = 0;

    // The option sheets' values, per tool, and the gradation sheet (its kind per edit mode: drawing,
    // path), read at each press.
    ModeToolOptions options[kModeToolOptionCount];
    int32_t gradationKind[2] = {0, 0};     // "種類"
    int32_t gradationForeOpacity = 100;    // "描画色Ａ"
    uint8_t gradationUseBack = 1;          // "背景色を使用する"
    int32_t gradationBackOpacity = 100;    // "背景色Ａ"
    uint8_t gradationReverse = 0;          // "逆方向にグラデーションさせる"
    uint8_t pathSnap = 0;                  // "パス"
    uint8_t transformVisibleLayers = 0;    // "表示レイヤー": the transform takes every visible layer
    // The transform page's other options, read when a transform renders or turns.
    uint8_t transformBilinear = 0;         // "バイリニア": the commit samples bilinearly
    uint8_t transformAntialias = 0;        // "AA": the commit supersamples the edges
    uint8_t transformBoundaryAlpha = 0;    // "境界A": pixels only partly covered at the boundary fade
    uint8_t transformBrushSize = 0;        // "ブラシサイズ": path brush sizes follow the transform's size
    double transformAngle = 0.0;           // "角度を指定", degrees, for the "回転" button

    // "カレントパスだけ表示" (check box 1350 of the path point sheet): the path point overlay and its
    // picking keep to the current path; the tool command 152 switches it.
    uint8_t pathShowCurrentOnly = 0;
};
