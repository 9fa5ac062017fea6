/*
 * Draws a repeatable list of random editing operations from a seed and carries them out one at a
 * time on a DocumentWindow. MakeHistorySteps chooses a kind by weight and fills the step with raw
 * random words; RunHistoryStep later turns those words into options, pointer drags and commands,
 * and returns a text of what was asked and what came back. Choices come from the step's words and
 * the present state of the document, so steps must run in order to repeat a run. Brush, colours
 * and tool options live in the HistoryWorld and stay set from one step to the next.
 * RuleBrushWindow turns its current brush settings into brush tips on request.
 */
#include <windows.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "RandomHistory.h"
#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/LayerObject.h"
#include "app/panels/BrushParamDialog.h"
#include "app/render3d/CameraLayerObject.h"
#include "foundation/core/KRArray.h"

using namespace history_steps;

namespace {

// Pointer sources handed to ToolDown. Drag varies the pressure for the tablet only; the mouse
// presses at a constant 1.0.
constexpr int kMouse = 1;
constexpr int kTablet = 2;
// Windows virtual-key codes for OnKeyDown: Enter commits an open transform and Escape drops it.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

// How often each operation is drawn, in parts of the sum.
struct StepWeight {
    StepKind kind;
    int weight;
};
// The weights add up to 224, so a stroke comes up 12 times in 224 and the three undo and redo
// kinds together 28 times, one step in eight. MakeHistorySteps computes the sum itself, but any
// change of weight or order gives existing seeds a different list of steps.
const StepWeight kWeights[] = {
    {StepKind::kStroke, 12},         {StepKind::kEffect, 7},         {StepKind::kShape, 9},
    {StepKind::kFloodFill, 4},       {StepKind::kGradation, 3},      {StepKind::kRectangleSelect, 5},
    {StepKind::kLassoSelect, 3},     {StepKind::kSameColourSelect, 3}, {StepKind::kSelectCommand, 6},
    {StepKind::kAddLayer, 5},        {StepKind::kDeleteLayer, 3},    {StepKind::kDuplicateLayer, 3},
    {StepKind::kMoveLayer, 3},       {StepKind::kMergeDown, 4},      {StepKind::kMergeSet, 2},
    {StepKind::kLayerProperty, 8},   {StepKind::kSelectLayer, 5},    {StepKind::kSelectionLayer, 2},
    {StepKind::kFillErase, 4},       {StepKind::kTransform, 6},      {StepKind::kSelectionMove, 2},
    {StepKind::kCutCopy, 4},         {StepKind::kPaste, 4},          {StepKind::kRasterizeText, 1},
    {StepKind::kAddPathLayer, 3},    {StepKind::kAddPath, 5},        {StepKind::kPathPoints, 8},
    {StepKind::kPathRaster, 4},      {StepKind::kPathStructure, 8},  {StepKind::kCameraEdit, 6},
    {StepKind::kPathFill, 3},        {StepKind::kCreatePath, 5},     {StepKind::kPathAttribute, 8},
    {StepKind::kImageTransform, 3},  {StepKind::kPathFillCommand, 6}, {StepKind::kPathFillTool, 6},
    {StepKind::kCameraDrag, 5},      {StepKind::kAddModelLayer, 2},  {StepKind::kPathPointDrag, 6},
    {StepKind::kPathCrossing, 5},    {StepKind::kSelectedPointsDrag, 5},
    {StepKind::kUndo, 9},            {StepKind::kRedo, 5},           {StepKind::kUndoRedo, 14},
};

// The SplitMix64 generator. The state moves on by an odd constant with unsigned wraparound, so it
// runs through all 64-bit values before repeating, and the shifts and multiplications scatter the
// bits of the copy that is returned. The caller must keep the state between calls.
uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// True for about percent words in a hundred: 0 is never true and 100 always. Callers often shift
// the same word right to draw a second value from other bits.
bool Chance(uint32_t v, int percent)
{
    return int(v % 100u) < percent;
}

// A small generator for the values a step needs more of than it holds, seeded by one of them.
struct StepRandom {
    uint32_t state;
    // A linear congruential step modulo 2^32. The low bits of such a generator repeat quickly, the
    // lowest one simply alternating, so the bottom eight are dropped and the result has 24 bits.
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// A canvas position a little beyond the edges too, to a hundredth of a pixel.
float Coordinate(uint32_t v, int side)
{
    // The low bits give the whole part and the upper half the fraction. For a side of 100 the
    // whole part runs from -12 to 111, so a drag can start outside the canvas on either side.
    return float(Pick(v, side + 24) - 12) + float(Pick(v >> 16, 100)) / 100.0f;
}

// Builds one pointer sample. The bits of keys are 1 for Shift, 2 for Ctrl, 4 for Alt and 8 for the
// eraser end; the other functions build their key words to this layout.
TabletStatus Sample(float x, float y, float pressure, uint32_t keys)
{
    TabletStatus s;
    // Floor rather than a plain cast, since positions may be negative: -0.5 belongs to pixel -1,
    // while a cast would give 0.
    s.position = VMPoint(int(std::floor(x)), int(std::floor(y)));
    s.x = x;
    s.y = y;
    s.pressure = pressure;
    // The window position is taken to equal the canvas position here; RunCameraDrag maps it
    // through the view instead.
    s.windowPosition = s.position;
    s.shift = (keys & 1) ? 1 : 0;
    s.ctrl = (keys & 2) ? 1 : 0;
    s.alt = (keys & 4) ? 1 : 0;
    s.eraser = (keys & 8) ? 1 : 0;
    return s;
}

// The current brush, slot, pressure switches and colours, from v[0..12].
std::string SetUpBrush(const uint32_t* v, HistoryWorld& w)
{
    BrushObject b;
    const int kindPick = Pick(v[0], 10);
    // Six picks in ten give a circle, two a pattern and two a tile brush.
    b.kind = kindPick < 6 ? kBrushCircle : kindPick < 8 ? kBrushPattern : kBrushTile;
    b.size = 1.0f + float(Pick(v[1], 400)) / 10.0f;
    // A minimum size is set about three times in ten, as a fraction of the size between 0 and
    // 0.99, so it stays below the size.
    b.minSize = Chance(v[2], 30) ? b.size * float(Pick(v[2] >> 8, 100)) / 100.0f : 0.0f;
    b.sizeJitter = Chance(v[3], 40) ? Pick(v[3] >> 8, 101) : 0;
    b.density = 10 + Pick(v[4], 91);
    // Drawing from density + 1 values keeps the minimum from exceeding the density: a density of
    // 40 allows 0 to 40.
    b.minDensity = Pick(v[4] >> 8, b.density + 1);
    b.interval = 4 + Pick(v[5], 97);
    // The five lowest bits are one switch each, which is why the text prints v[6] & 31; the blur
    // comes from the bits above the first eight.
    b.pressureSize = v[6] & 1;
    b.pressureDensity = (v[6] >> 1) & 1;
    b.buildUp = (v[6] >> 2) & 1;
    b.smooth = (v[6] >> 3) & 1;
    b.followDirection = (v[6] >> 4) & 1;
    b.blur = Pick(v[6] >> 8, 11);
    b.angle = Pick(v[7], 360);
    b.angleJitter = Chance(v[7] >> 9, 40) ? Pick(v[7] >> 16, 181) : 0;
    b.textureScale = Pick(v[8], 3) * 50;
    // Only pattern and tile brushes take a picture, and only if the world holds at least one, as
    // there is no index to draw from an empty list.
    if (b.kind != kBrushCircle && !w.pictures.empty())
        b.SetPicture(w.pictures[size_t(Pick(v[8] >> 8, int(w.pictures.size())))]);
    // The whole brush is replaced, so no setting from an earlier step survives in it.
    w.brushes->current = b;
    // Slots 2 and 3 come up in about 15 cases of 100, otherwise slot 0 or 1.
    w.brushes->slot = Chance(v[9], 15) ? 2 + Pick(v[9] >> 8, 2) : Pick(v[9] >> 8, 2);
    w.brushes->sizeCheck = (v[9] >> 16) & 1;
    w.brushes->densityCheck = (v[9] >> 17) & 1;
    // Sixty in a hundred colours are opaque, the others take their alpha from the top byte. The
    // multiplication spreads the word's bits before 24 of them become the colour, so that the
    // colour doesn't simply repeat the bits that decided the alpha.
    auto colour = [](uint32_t x) {
        const uint32_t alpha = Chance(x, 60) ? 0xFFu : (x >> 24);
        return alpha << 24 | (x * 2654435761u >> 8 & 0xFFFFFFu);
    };
    w.colours->colors[0] = colour(v[10]);
    w.colours->colors[1] = colour(v[11]);
    w.colours->activeIndex = int(v[12] & 1);
    return Format("brush kind %d size %.1f min %.1f jitter %d/%d density %d/%d interval %d switches %u blur %d "
                  "angle %d scale %d slot %d colours %08X %08X active %d",
                  b.kind, b.size, b.minSize, b.sizeJitter, b.angleJitter, b.minDensity, b.density, b.interval,
                  v[6] & 31, b.blur, b.angle, b.textureScale, w.brushes->slot, w.colours->colors[0],
                  w.colours->colors[1], w.colours->activeIndex);
}

// A press, moves along a random walk from v[0..3] and a release; the keys go with the release.
std::string Drag(DocumentWindow& d, int tool, int source, const uint32_t* v, int moves, uint32_t keys, float reach)
{
    // The start comes from v[0] and v[1] and the walk from v[2]. Callers pass v + 17, so these are
    // words 17 to 19 of the step, and word 20 is left to them for the number of moves.
    StepRandom r{v[2] | 1u};
    float x = Coordinate(v[0], d.width);
    float y = Coordinate(v[1], d.height);
    // Tablet pressure lies between 0.05 and 1.00. The mouse draws nothing here, so the same seed
    // walks a different path for each source.
    const float pressure = source == kTablet ? 0.05f + float(Pick(r.Next(), 96)) / 100.0f : 1.0f;
    const std::string from = Format("(%.2f,%.2f)", x, y);
    // The press and the moves carry only the eraser bit; Shift, Ctrl and Alt first appear in the
    // release sample. With no moves at all the press and release share one position, which makes a
    // click.
    d.ToolDown(Sample(x, y, pressure, keys & 8), source, tool, false);
    for (int i = 0; i < moves; i++) {
        // Each move shifts both axes by up to reach either way: with a reach of 24, a pick of 500
        // gives (0.5 - 1) * 24 = -12. Nothing holds the walk inside the canvas.
        x += (float(Pick(r.Next(), 2001)) / 1000.0f - 1.0f) * reach;
        y += (float(Pick(r.Next(), 2001)) / 1000.0f - 1.0f) * reach;
        const float p = source == kTablet ? 0.05f + float(Pick(r.Next(), 96)) / 100.0f : 1.0f;
        d.ToolMove(Sample(x, y, p, keys & 8));
    }
    const float end = source == kTablet ? 0.05f + float(Pick(r.Next(), 96)) / 100.0f : 1.0f;
    d.ToolUp(Sample(x, y, end, keys));
    return Format("from %s, %d moves to (%.2f,%.2f), keys %u", from.c_str(), moves, x, y, keys);
}

// A drag of the rectangle or lasso selection tool. On a path layer the tool selects control points
// once the selection overlay that choosing it brings up is shown; the overlay goes at the end, as
// other tools take it away.
std::string DragSelecting(DocumentWindow& d, int tool, const uint32_t* v, int moves, uint32_t keys, float reach)
{
    d.UpdateEditOverlays(false, tool);
    const std::string drag = Drag(d, tool, kMouse, v, moves, keys, reach);
    d.HideEditOverlays(false);
    return drag;
}

// Ends whatever transform a step left open, as switching to the brush does.
void CloseTransform(DocumentWindow& d, HistoryWorld& w)
{
    // The mode record and the window are both put on tool 0. Callers run this whether or not a
    // transform is still open, so that the next step doesn't start in the transform tool.
    w.modes->currentTool = 0;
    d.ChangeTool(0);
}

// Drags and turns of an open transform, then Enter or Escape.
std::string WorkTransform(DocumentWindow& d, HistoryWorld& w, int tool, const uint32_t* v)
{
    // Takes up to three actions and stops as soon as one of them ends the transform. What is still
    // open afterwards is committed or cancelled, so no transform is left for the next step.
    std::string what;
    const int actions = Pick(v[0], 4);
    StepRandom r{v[1] | 1u};
    for (int a = 0; a < actions && d.transformState != 0; a++) {
        const uint32_t choice = r.Next();
        if (Chance(choice, 35)) {
            const int ids[] = {1224, 1225, 1226, 1227, 1217};
            const int id = ids[Pick(r.Next(), 5)];
            // Half-degree steps from -180 to 180. The angle is drawn and passed whichever button
            // was picked.
            const double degrees = double(Pick(r.Next(), 721) - 360) / 2.0;
            d.PressTransformButton(id, degrees);
            what += Format(" button %d (%.1f)", id, degrees);
            continue;
        }
        // A handle, the middle or a point beside the frame, then a short drag.
        const VMRect b = d.transformBounds;
        // The bounds are read again for each action, as the one before may have changed the frame.
        // Right and bottom are exclusive: for left 10 and right 30 the choices are 10, 20, 29 and
        // 36, the last lying outside the frame.
        const float xs[] = {float(b.left), (b.left + b.right) / 2.0f, float(b.right - 1), float(b.right + 6)};
        const float ys[] = {float(b.top), (b.top + b.bottom) / 2.0f, float(b.bottom - 1), float(b.bottom + 6)};
        const float x = xs[Pick(r.Next(), 4)] + 0.5f;
        const float y = ys[Pick(r.Next(), 4)] + 0.5f;
        const uint32_t keys = Chance(r.Next(), 20) ? 4u : 0u;
        const uint32_t walk[3] = {0, 0, r.Next()};
        d.ToolDown(Sample(x, y, 1.0f, keys), kMouse, tool, false);
        float px = x, py = y;
        // The drag has a generator of its own, so the number of moves doesn't change what the
        // following actions draw from r.
        StepRandom m{walk[2] | 1u};
        const int moves = 1 + Pick(m.Next(), 3);
        for (int i = 0; i < moves; i++) {
            px += float(Pick(m.Next(), 41) - 20);
            py += float(Pick(m.Next(), 41) - 20);
            d.ToolMove(Sample(px, py, 1.0f, keys));
        }
        d.ToolUp(Sample(px, py, 1.0f, keys));
        what += Format(" drag (%.1f,%.1f)->(%.1f,%.1f) keys %u", x, y, px, py, keys);
    }
    // An action may already have closed the transform, and then no key is sent. Otherwise about 70
    // in 100 are committed with Enter.
    if (d.transformState != 0) {
        const bool commit = Chance(v[2], 70);
        d.OnKeyDown(commit ? kKeyEnter : kKeyEscape);
        what += commit ? ", Enter" : ", Escape";
    }
    CloseTransform(d, w);
    return what;
}

// Names for the rename case of kLayerProperty, which picks among six; that number must follow the
// length of this list.
const char* const kNames[] = {"sky",    "描画レイヤー7",          "",
                              "ground", "テキストレイヤー2", "a very long layer name"};

} // namespace

// The same seed gives the same steps. Each step uses a fixed number of draws, one for the kind and
// one for each word, so a longer list with the same seed begins with exactly the steps of a
// shorter one.
std::vector<HistoryStep> MakeHistorySteps(uint64_t seed, int count)
{
    int total = 0;
    for (const StepWeight& w : kWeights)
        total += w.weight;
    // The multiplier is odd, so different seeds give different starting states, and the added 7
    // keeps seed 0 from starting at state 0.
    uint64_t state = seed * 0x2545F4914F6CDD1Dull + 7;
    // A negative count is treated as zero and gives an empty list.
    std::vector<HistoryStep> steps(size_t(count > 0 ? count : 0));
    for (HistoryStep& step : steps) {
        // Walks the table, taking off each weight until the pick falls inside one. A pick of 20
        // becomes 8 after kStroke and 1 after kEffect, which is below 9, so the step is a kShape.
        // The pick is below the total, so some entry always matches.
        int pick = int(SplitMix(state) % uint64_t(total));
        for (const StepWeight& w : kWeights) {
            if (pick < w.weight) {
                step.kind = w.kind;
                break;
            }
            pick -= w.weight;
        }
        // All words are filled, whether or not the kind needs them, which keeps the number of
        // draws per step constant.
        for (uint32_t& value : step.v)
            value = uint32_t(SplitMix(state) >> 32);
    }
    return steps;
}

// Returns a pointer to the member currentTip, which is rebuilt on each call, so a tip kept from
// before changes under its holder. It is null when the mask can't be made; target may be null, and
// otherwise gets the brush settings even then.
BrushTip* RuleBrushWindow::GetCurrentBrush(BrushObject* target)
{
    if (target)
        *target = current;
    ApplyBrushTipRule(currentTip, current);
    return ApplyBrushMaskRule(currentTip, current) ? &currentTip : nullptr;
}

// The current settings with another kind, worked on in a copy so that current stays as it is. The
// tip is the one MakeBrushTip hands out, not currentTip.
BrushTip* RuleBrushWindow::GetCurrentBrushOfKind(BrushObject* target, int kind)
{
    BrushObject brush = current;
    brush.kind = kind;
    if (target)
        *target = brush;
    return MakeBrushTip(brush);
}

// One spareTip serves all callers: the next call here or to GetCurrentBrushOfKind overwrites the
// tip returned before. Null means that the mask rule failed.
BrushTip* RuleBrushWindow::MakeBrushTip(const BrushObject& brush)
{
    ApplyBrushTipRule(spareTip, brush);
    return ApplyBrushMaskRule(spareTip, brush) ? &spareTip : nullptr;
}

// Built once, at the first request, as the real window builds it.
BrushTip* RuleBrushWindow::GetEdgeTip()
{
    if (edgeTipBuilt)
        return &edgeTip;
    edgeTip.minSize = 0.0f;
    edgeTip.size = 2.0f;
    edgeTip.interval = 0.1f;
    edgeTip.minDensity = 0.0f;
    // The density is a percentage, so 85 becomes 0.85. It is taken from the brush current at the
    // time of building, and later brush changes don't reach the finished tip.
    edgeTip.density = float(current.density / 100.0);
    edgeTip.buildUp = 0;
    edgeTip.smooth = 1;
    // When the mask fails the flag stays false, so the caller gets null and the next request tries
    // again.
    edgeTipBuilt = edgeTip.CreateRoundMask(2, 0);
    return edgeTipBuilt ? &edgeTip : nullptr;
}

// Drops the fraction: a size of 12.9 is reported as 12.
int RuleBrushWindow::GetBrushSize()
{
    return int(current.size);
}

// Reports the two pressure switches as they stand and always succeeds.
bool RuleBrushWindow::GetPressureChecks(bool& size, bool& density)
{
    size = sizeCheck;
    density = densityCheck;
    return true;
}

// Judged by the kind alone, without looking at the words. A layer property step therefore counts
// whichever of its nine properties it will change.
bool HistoryStepMayMerge(const HistoryStep& step)
{
    return step.kind == StepKind::kLayerProperty || step.kind == StepKind::kCameraEdit ||
           step.kind == StepKind::kCameraDrag;
}

// Kinds that drag with the rectangle or lasso tool, which select control points on a path layer.
// The selection move belongs here because it presses with tool 15, the rectangle tool.
bool HistoryStepMaySelectPoints(const HistoryStep& step)
{
    return step.kind == StepKind::kRectangleSelect || step.kind == StepKind::kLassoSelect ||
           step.kind == StepKind::kSelectionMove;
}

namespace {

// The current layer when it is a camera layer, else the top one: an edit acts on its own layer.
CameraLayerObject* FindCameraLayer(DocumentWindow& d)
{
    // The current index is checked before use, as it may not name a layer. The search then runs
    // from index 0, the top, since merging down goes from c to c + 1. Null means that the document
    // has no camera layer.
    const int c = d.currentLayer;
    auto* layer = c >= 0 && c < d.layers.GetCount() ? dynamic_cast<CameraLayerObject*>(d.layers[c]) : nullptr;
    for (int i = 0; !layer && i < d.layers.GetCount(); i++)
        layer = dynamic_cast<CameraLayerObject*>(d.layers[i]);
    return layer;
}

// A pointer drag on the camera layer: pressed on a guide point, on a free-camera handle (a vanishing
// point or the principal point as the canvas shows them) or anywhere, moved with Shift, Ctrl or Alt,
// then released or abandoned.
std::string RunCameraDrag(const uint32_t* v, DocumentWindow& d)
{
    CameraLayerObject* layer = FindCameraLayer(d);
    CameraSet* set = layer ? layer->GetCameraSet() : nullptr;
    if (!set)
        return "camera drag: no camera layer";
    KRVector2Dbl from = {double(Pick(v[1], d.width)), double(Pick(v[2], d.height))};
    // One drag in three aims at a handle: a guide point in perspective mode, otherwise a point of
    // the free camera. The others start at a random whole pixel.
    const int where = Pick(v[0], 3);
    if (where == 0 && set->mode == kCameraSetPerspective) {
        from = set->guidePoints[Pick(v[3], CameraSet::kGuidePointCount)];
    } else if (where == 0) {
        KRRenderVanishingData shown;
        shown.Update(d.width, d.height, d.viewMapping, d.viewMapping + 2, set->camera);
        // One more choice than there are vanishing points, the last standing for the principal
        // point: with two points, 0 and 1 are vanishing points and 2 is the principal point.
        const int point = Pick(v[3], shown.count + 1);
        from = point < shown.count ? shown.points[point] : shown.principalPoint;
    }
    // Ends up to 40 pixels away on each axis, and may end where it started.
    const KRVector2Dbl to = {from.x + double(Pick(v[4], 81)) - 40.0, from.y + double(Pick(v[5], 81)) - 40.0};
    // The modifier keys come from fixed words, so press, move and release all report the same
    // keys.
    const auto sample = [&](const KRVector2Dbl& p) {
        TabletStatus s;
        s.x = float(p.x);
        s.y = float(p.y);
        s.windowPosition = d.CanvasToWindow(p.x, p.y);
        s.shift = Chance(v[6], 25) ? 1 : 0;
        s.ctrl = Chance(v[7], 25) ? 1 : 0;
        s.alt = Chance(v[8], 20) ? 1 : 0;
        return s;
    };
    TabletStatus press = sample(from);
    // When the layer doesn't take the press, no move or release is sent to it.
    if (!layer->OnPointerDown(press, 0, 0, false))
        return Format("camera drag at (%.0f,%.0f): not the layer's", from.x, from.y);
    layer->OnPointerMove(sample(to));
    // About 15 in 100 drags finish through OnEndEdit instead of a release, to cover an edit that
    // is broken off midway.
    if (Chance(v[9], 15)) {
        layer->OnEndEdit(sample(to));
        return Format("camera drag from (%.0f,%.0f): abandoned", from.x, from.y);
    }
    const int result = layer->OnPointerUp(sample(to));
    return Format("camera drag %d from (%.0f,%.0f) to (%.0f,%.0f): %d", layer->dragHandle, from.x, from.y, to.x,
                  to.y, result);
}

// One edit of the current camera layer through the operations its tool window calls.
std::string RunCameraEdit(const uint32_t* v, DocumentWindow& d)
{
    CameraLayerObject* layer = FindCameraLayer(d);
    if (!layer)
        return "camera edit: no camera layer";
    CameraLayerObject& l = *layer;
    const int which = Pick(v[0], 13);
    // In the order of the cases below, with the default case last; a new operation needs a name
    // here, a case and a larger pick.
    const char* const names[] = {"add", "duplicate", "delete", "move up", "move down", "planes", "linked",
                                 "line count", "spacing", "reset grid", "reset guides", "mode", "position"};
    int result = -1;
    switch (which) {
    case 0: result = l.AddSet(); break;
    case 1: result = l.DuplicateSet(); break;
    case 2: result = l.DeleteSet(); break;
    case 3: result = l.MoveSet(true); break;
    case 4: result = l.MoveSet(false); break;
    case 5: result = l.SetGridPlanes(Pick(v[1], 8)); break;
    case 6: result = l.SetGridLinked(Chance(v[1], 50)); break;
    case 7: result = l.SetGridLineCount(Pick(v[1], 3), 1 + Pick(v[2], 10)); break;
    case 8: result = l.SetGridSpacing(0.5 * (1 + Pick(v[1], 4))); break;
    case 9: result = l.ResetGridCommand(Pick(v[1], 4) - 1); break;
    case 10: result = l.ResetGuideLinesCommand(12 + Pick(v[1], 14), Chance(v[2], 50)); break;
    case 11: result = l.SetCurrentMode(Pick(v[1], 2)); break;
    default: {
        // Each origin varies along one axis only: the first in x from 0 to 4, the second in y from
        // 0 to 4, the third in z from -1 to -5.
        const KRVector3Dbl origins[3] = {{double(Pick(v[1], 5)), -1.0, -5.0}, {0.0, double(Pick(v[2], 5)), -5.0},
                                         {0.0, -1.0, -double(1 + Pick(v[3], 5))}};
        result = l.SetPosition({0.0, double(Pick(v[4], 3)), 0.0}, origins);
        break;
    }
    }
    return Format("camera %s: %d", names[which], result);
}

} // namespace

// Runs one step and describes it with its settings and result codes. For the brush and shape tools
// words 0 to 12 set up the brush, 13 to 16 the options and keys, and 17 to 20 the drag. The layer
// count and current index are read before the step acts, so the text names layers by their old
// positions.
std::string RunHistoryStep(const HistoryStep& step, DocumentWindow& d, HistoryWorld& w)
{
    const uint32_t* v = step.v;
    ToolOptions& o = w.modes->options;
    const int count = d.layers.GetCount();
    const int c = d.currentLayer;
    switch (step.kind) {
    case StepKind::kStroke:
    case StepKind::kEffect: {
        const std::string brush = SetUpBrush(v, w);
        // Tool 0 is the plain stroke and 8 to 11 are the effects, whose options are indexed from
        // 0, hence tool - 8.
        const int tool = step.kind == StepKind::kStroke ? 0 : 8 + Pick(v[13], 4);
        if (tool >= 8) {
            o.effectStrength[tool - 8] = Pick(v[14], 101);
            o.effectUseMerged[tool - 8] = (v[14] >> 8) & 1;
        }
        const int source = Chance(v[15], 50) ? kTablet : kMouse;
        const uint32_t keys = Chance(v[16], 10) ? 8u : 0u;
        const std::string drag = Drag(d, tool, source, v + 17, Pick(v[20], 15), keys, 24.0f);
        return Format("stroke tool %d source %d strength %d merged %d, ", tool, source,
                      tool >= 8 ? o.effectStrength[tool - 8] : 0, tool >= 8 ? o.effectUseMerged[tool - 8] : 0) +
               brush + ", " + drag;
    }
    case StepKind::kShape: {
        const std::string brush = SetUpBrush(v, w);
        const int tool = 1 + Pick(v[13], 7);
        o.centreStart[tool] = v[14] & 1;
        o.outlineWithBrush[tool] = (v[14] >> 1) & 1;
        o.outlineAntialias[tool] = (v[14] >> 2) & 1;
        o.outlinePosition[tool] = Pick(v[14] >> 8, 201) - 100;
        // Only tools 4 and 5 have a number of sides, from 3 to 12, kept at index 0 and 1.
        if (tool == 4 || tool == 5)
            o.polygonSides[tool - 4] = 3 + Pick(v[15], 10);
        const uint32_t keys = v[16] & 15;
        const std::string drag = Drag(d, tool, kMouse, v + 17, Pick(v[20], 4), keys, 60.0f);
        return Format("shape tool %d centre %d outline %d aa %d position %d sides %d, ", tool, o.centreStart[tool],
                      o.outlineWithBrush[tool], o.outlineAntialias[tool], o.outlinePosition[tool],
                      tool == 4 || tool == 5 ? o.polygonSides[tool - 4] : 0) +
               brush + ", " + drag;
    }
    case StepKind::kFloodFill: {
        const std::string brush = SetUpBrush(v, w);
        o.tolerance[1] = Pick(v[13], 101);
        o.nonAdjacent[1] = v[14] & 1;
        o.testMerged[1] = (v[14] >> 1) & 1;
        o.areaAntialias[2] = (v[14] >> 2) & 1;
        o.blurAmount[3] = Chance(v[15], 40) ? Pick(v[15] >> 8, 9) : 0;
        // No moves, so this is a click, and the reach of 0 plays no part. Only the eraser bit of
        // the key word is used.
        const std::string drag = Drag(d, 12, kMouse, v + 17, 0, v[16] & 8, 0.0f);
        return Format("flood fill tolerance %d every %d merged %d aa %d blur %d, ", o.tolerance[1], o.nonAdjacent[1],
                      o.testMerged[1], o.areaAntialias[2], o.blurAmount[3]) +
               brush + ", " + drag;
    }
    case StepKind::kGradation: {
        const std::string brush = SetUpBrush(v, w);
        o.gradationKind[0] = Pick(v[13], 4);
        o.gradationForeAlpha = Pick(v[14], 101);
        o.gradationUseBack = (v[14] >> 8) & 1;
        o.gradationBackAlpha = Pick(v[15], 101);
        o.gradationReverse = (v[15] >> 8) & 1;
        const std::string drag = Drag(d, 13, kMouse, v + 17, Pick(v[20], 3), v[16] & 2, 80.0f);
        return Format("gradation kind %d alphas %d/%d back %d reverse %d, ", o.gradationKind[0],
                      o.gradationForeAlpha, o.gradationBackAlpha, o.gradationUseBack, o.gradationReverse) +
               brush + ", " + drag;
    }
    case StepKind::kRectangleSelect: {
        o.blurAmount[0] = Chance(v[13], 30) ? Pick(v[13] >> 8, 12) : 0;
        o.snapToGrid = Chance(v[14], 10) ? 1 : 0;
        w.modes->currentTool = 15;
        // No more than four moves: the sixth would move the selection instead.
        const uint32_t keys = Chance(v[15], 30) ? 1u : Chance(v[15] >> 8, 40) ? 4u : (v[15] >> 16) & 2;
        const std::string drag = DragSelecting(d, 15, v + 17, Pick(v[20], 5), keys, 50.0f);
        return Format("rectangle select feather %d grid %d, ", o.blurAmount[0], o.snapToGrid) + drag;
    }
    case StepKind::kLassoSelect: {
        o.areaAntialias[0] = v[13] & 1;
        o.blurAmount[1] = Chance(v[13] >> 8, 30) ? Pick(v[13] >> 16, 12) : 0;
        w.modes->currentTool = 16;
        const uint32_t keys = Chance(v[15], 30) ? 1u : Chance(v[15] >> 8, 40) ? 4u : 0u;
        // At least two moves, so that the press and the moves give three points and the lasso can
        // enclose an area.
        const std::string drag = DragSelecting(d, 16, v + 17, 2 + Pick(v[20], 10), keys, 70.0f);
        return Format("lasso aa %d feather %d, ", o.areaAntialias[0], o.blurAmount[1]) + drag;
    }
    case StepKind::kSameColourSelect: {
        o.tolerance[0] = Pick(v[13], 101);
        o.nonAdjacent[0] = v[14] & 1;
        o.testMerged[0] = (v[14] >> 1) & 1;
        o.areaAntialias[1] = (v[14] >> 2) & 1;
        o.blurAmount[2] = Chance(v[14] >> 8, 30) ? Pick(v[14] >> 16, 9) : 0;
        w.modes->currentTool = 17;
        const uint32_t keys = Chance(v[15], 30) ? 1u : Chance(v[15] >> 8, 40) ? 4u : 0u;
        const std::string drag = Drag(d, 17, kMouse, v + 17, 0, keys, 0.0f);
        return Format("same colour tolerance %d every %d merged %d aa %d feather %d, ", o.tolerance[0],
                      o.nonAdjacent[0], o.testMerged[0], o.areaAntialias[1], o.blurAmount[2]) +
               drag;
    }
    case StepKind::kSelectCommand: {
        const int which = Pick(v[0], 7);
        // Blur goes up to 30 and the others up to 12. The amount is drawn and printed for each
        // command, but only blur, shrink and expand use it.
        const int amount = 1 + Pick(v[1], which == 3 ? 30 : 12);
        int result = -1;
        switch (which) {
        case 0: result = d.SelectAll(false); break;
        case 1: result = d.Deselect(false); break;
        case 2: result = d.InvertSelection(false); break;
        case 3: result = d.BlurSelection(amount, false); break;
        case 4: result = d.ShrinkSelection(amount, false); break;
        case 5: result = d.ExpandSelection(amount, false); break;
        // Needs a layer to take the opacity from; with none the result stays -1.
        default: result = count > 0 ? d.SelectByLayerOpacity(Pick(v[2], count), -1, Pick(v[3], 4), false) : -1; break;
        }
        const char* const names[] = {"select all", "deselect", "invert", "blur", "shrink", "expand", "by opacity"};
        return Format("selection command %s amount %d: %d", names[which], amount, result);
    }
    case StepKind::kAddLayer: {
        const bool text = Chance(v[0], 30);
        // The choices are nested: about 30 in 100 are text layers, a quarter of the rest are
        // camera or scene layers in equal parts, and what remains are raster layers.
        const bool ex = !text && Chance(v[1], 25);
        const bool camera = ex && Chance(v[2], 50);
        ExLayerProcess* process = camera ? w.cameraProcess : w.sceneProcess;
        const int result = text ? d.AddTextLayer(-1) : ex ? d.AddExLayer(process) : d.AddDrawLayer();
        return Format("add %s layer: %d", text ? "text" : camera ? "camera" : ex ? "scene" : "raster", result);
    }
    case StepKind::kAddModelLayer:
        return Format("add model layer: %d", d.AddExLayer(w.modelProcess));
    case StepKind::kDeleteLayer:
        return Format("delete layer %d: %d", c, d.DeleteLayer(c, false, -1, true));
    case StepKind::kDuplicateLayer:
        return Format("duplicate layer %d: %d", c, d.DuplicateLayer(c));
    case StepKind::kMoveLayer: {
        // The neighbours aren't clamped. With the first of three layers current the targets are 0,
        // -1, 1 and 2, so MoveLayer is also asked for positions outside the list.
        const int targets[] = {0, c - 1, c + 1, count - 1};
        const int to = targets[Pick(v[0], 4)];
        return Format("move layer %d to %d: %d", c, to, d.MoveLayer(to, c, false));
    }
    case StepKind::kMergeDown:
        return Format("merge layer %d down: %d", c, d.MergeLayerDown(c + 1, c, false));
    case StepKind::kMergeSet: {
        const int which = Pick(v[0], 3);
        // The group is read before merging. If the current layer has none, the group merge is
        // skipped and reported as -1.
        const int group = c >= 0 && c < count ? d.layers[c]->GetGroup() : 0;
        int result = -1;
        if (which == 0)
            result = d.MergeLayers(true, 0, false);
        else if (which == 1)
            result = d.MergeLayers(false, 0, false);
        else if (group > 0)
            result = d.MergeLayers(false, group, false);
        const char* const names[] = {"visible", "all", "group"};
        return Format("merge %s layers: %d", names[which], result);
    }
    case StepKind::kLayerProperty: {
        const int which = Pick(v[0], 9);
        const int value = int(v[1]);
        int result = -1;
        switch (which) {
        case 0: result = d.SetLayerOpacity(c, Pick(v[1], 101), false); break;
        case 1: result = d.SetLayerBlendMode(c, Pick(v[1], 14), false); break;
        case 2: result = d.SetLayerVisible(c, -1, false); break;
        case 3: result = d.SetLayerMaskWithBelow(-1, value & 1, false); break;
        case 4: result = d.SetLayerProtectOpacity(-1, value & 1, false); break;
        case 5: result = d.SetLayerEditLock(c, -1, false); break;
        case 6: result = d.RenameLayer(c, KRString(kNames[Pick(v[1], 6)]), false); break;
        case 7: result = d.SetLayerGroup(c, -1, -1, false); break;
        default: result = d.SetOtherLayersVisible(c, KRArray<int>(), false, false); break;
        }
        const char* const names[] = {"opacity", "blend mode", "visibility", "mask with below", "protect opacity",
                                     "edit lock", "name", "group", "others' visibility"};
        return Format("layer %d %s (%u): %d", c, names[which], v[1] % 101, result);
    }
    case StepKind::kSelectLayer: {
        // With no layers there is no index to pick.
        if (count == 0)
            return "select no layer";
        const int index = Pick(v[0], count);
        return Format("select layer %d: %d", index, d.SelectLayer(index, 0, 0, 1));
    }
    case StepKind::kSelectionLayer: {
        const bool tile = v[0] & 1;
        return Format("%s: %d", tile ? "tile the selection" : "selection to layer",
                      tile ? d.TileSelection(-1) : d.SelectionToLayer(-1));
    }
    case StepKind::kFillErase: {
        const int which = Pick(v[13], 3);
        if (which == 0) {
            // The brush and colours must be set before FillSelection runs, so that the fill meets
            // the state described in the text.
            const std::string brush = SetUpBrush(v, w);
            const int method = Pick(v[14], 4);
            return Format("fill method %d: %d, ", method, d.FillSelection(method)) + brush;
        }
        // The erase command does nothing on a path layer: its paths' pixels come from their points.
        if (which == 1)
            return d.IsPathLayerActive(true) ? std::string("erase: a path layer, nothing done")
                                             : Format("erase: %d", d.EraseSelection(-1, -1, true, false));
        const uint32_t colour = v[14];
        const bool transparent = (v[15] & 1) != 0;
        return Format("canvas colour %08X transparent %d: %d", colour, transparent,
                      d.SetCanvasColor(colour, transparent, false));
    }
    case StepKind::kTransform: {
        const int tool = 18 + Pick(v[13], 2);
        w.modes->currentTool = tool;
        d.ChangeTool(tool);
        // Choosing the tool is what opens the transform. If nothing could be opened, the tool is
        // still put back to 0.
        if (d.transformState == 0) {
            CloseTransform(d, w);
            return Format("transform tool %d: nothing to transform", tool);
        }
        return Format("transform tool %d:", tool) + WorkTransform(d, w, tool, v + 14);
    }
    case StepKind::kSelectionMove: {
        if (d.selectedCount <= 0 || !d.selectionMask)
            return "selection move: nothing selected";
        const int n = d.width * d.height;
        // Starts at a random pixel and goes forward, wrapping at the end, to the first selected
        // one; n tries cover the whole mask. With a width of 100, index 250 is column 50 of row 2,
        // and the press goes to its middle, (50.5, 2.5).
        int at = Pick(v[0], n);
        for (int k = 0; k < n && !d.selectionMask[at]; k++)
            at = (at + 1) % n;
        const float x = float(at % d.width) + 0.5f;
        const float y = float(at / d.width) + 0.5f;
        const int dx = Pick(v[1], 21) - 10;
        const int dy = Pick(v[2], 21) - 10;
        w.modes->currentTool = 15;
        d.ToolDown(Sample(x, y, 1.0f, 0), kMouse, 15, false);
        // Eight moves, enough to pass the sixth, at which a drag inside the selection starts to
        // move it. The last one lands exactly on the full distance.
        for (int i = 1; i <= 8; i++)
            d.ToolMove(Sample(x + float(dx * i) / 8.0f, y + float(dy * i) / 8.0f, 1.0f, 0));
        d.ToolUp(Sample(x + float(dx), y + float(dy), 1.0f, 0));
        std::string what = Format("selection move from (%.1f,%.1f) by (%d,%d)", x, y, dx, dy);
        // The drag may leave a transform open, which is then worked on as tool 18 with the words
        // from 14 on.
        if (d.transformState != 0)
            what += WorkTransform(d, w, 18, v + 14);
        CloseTransform(d, w);
        return what;
    }
    case StepKind::kCutCopy: {
        const int which = Pick(v[0], 3);
        int result;
        if (which == 2)
            result = d.CopyLayerToClipboard(c, -1);
        else
            result = d.CutOrCopy(-1, -1, which == 0, false);
        const char* const names[] = {"cut", "copy", "copy layer"};
        return Format("%s: %d", names[which], result);
    }
    case StepKind::kPaste: {
        const int result = d.Paste();
        std::string what = Format("paste: %d", result);
        // A paste can open a transform too; it is finished here so that the step leaves none
        // behind.
        if (d.transformState != 0)
            what += WorkTransform(d, w, 18, v + 14);
        CloseTransform(d, w);
        return what;
    }
    case StepKind::kRasterizeText:
        return Format("turn text layer %d into pixels: %d", c, d.RasterizeTextLayer(c, -1));
    case StepKind::kAddPathLayer:
    case StepKind::kAddPath:
    case StepKind::kPathPoints:
    case StepKind::kPathRaster:
    case StepKind::kPathStructure:
    case StepKind::kPathFill:
    case StepKind::kCreatePath:
    case StepKind::kPathAttribute:
    case StepKind::kPathFillCommand:
    case StepKind::kPathFillTool:
    case StepKind::kPathPointDrag:
    case StepKind::kPathCrossing:
    case StepKind::kSelectedPointsDrag:
        return RunPathHistoryStep(step, d);
    case StepKind::kCameraEdit:
        return RunCameraEdit(v, d);
    case StepKind::kCameraDrag:
        return RunCameraDrag(v, d);
    case StepKind::kImageTransform:
        return RunTransformHistoryStep(step, d, w);
    // These kinds change nothing here and are reported as "nothing".
    case StepKind::kUndo:
    case StepKind::kRedo:
    case StepKind::kUndoRedo:
        break;
    }
    return "nothing";
}
