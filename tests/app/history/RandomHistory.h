#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "foundation/imaging/KRBitmapObject.h"

class DocumentWindow;
class ExLayerProcess;

// What the step runners share: a pick of 0 .. n - 1 from a random value, and the text of a report.
namespace history_steps {

inline int Pick(uint32_t v, int n)
{
    return n > 0 ? int(v % uint32_t(n)) : 0;
}

inline std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

} // namespace history_steps

// The operations a random history run draws: each is what a tool, a menu command or the layer
// window does to the document, through the document's own operations as they call them.
enum class StepKind {
    kStroke,         // freehand or eraser
    kEffect,         // blur, smudge, dodge, burn
    kShape,          // line and the six shapes
    kFloodFill,
    kGradation,
    kRectangleSelect,
    kLassoSelect,
    kSameColourSelect,
    kSelectCommand,  // select all, deselect, invert, blur, shrink, expand, by opacity
    kAddLayer,       // raster, text, scene or camera layer
    kDeleteLayer,
    kDuplicateLayer,
    kMoveLayer,
    kMergeDown,
    kMergeSet,       // visible, all or the current layer's group
    kLayerProperty,  // opacity, blend mode, visibility, mask, protect, lock, name, group, others' visibility
    kSelectLayer,
    kSelectionLayer, // selection to layer, tile the selection
    kFillErase,      // fill the selection, erase it, canvas colour
    kTransform,      // open, drag and turn, then commit or cancel
    kSelectionMove,  // the sixth move of a selection tool pressed on the selection
    kCutCopy,        // the selected pixels or the whole layer
    kPaste,          // then commit or cancel the pasted image
    kRasterizeText,
    kAddPathLayer,
    kAddPath,        // a path drawn into the current path layer
    kPathPoints,     // a point inserted by a double click, points dragged or deleted, colour or tapers
    kPathRaster,     // a path layer or path into pixels and back
    kPathStructure,  // a path opened, closed, reversed, split or joined, moved, hidden or shown, or
                     // control points inserted or deleted
    kPathFill,       // the fill tool's click on a region, or the fill-all command
    kCreatePath,     // a path drawn with a creation tool, snapped, joined, closed or smoothed
    kPathAttribute,  // a brush, colour, taper, handle mode, segment kind or hidden segment command
    kPathFillCommand, // a fill kind, area or colour command, or a fill or gradation sheet button
    kPathFillTool,    // the fill tool's click, a gradation drag (new path or edited path), a handle drag
    kPathPointDrag,  // a point, handle or segment of the edited path dragged by a drawing tool, released or
                     // cancelled, snapping, closing or joining as the options and keys say
    kPathCrossing,   // control points at path crossings, the selected paths cut or copied, or moved into a
                     // new path layer
    kSelectedPointsDrag, // the selected control points of a path layer dragged, or the drag cancelled
    kCameraEdit,     // a list, grid, guide or mode edit of the current camera layer
    kCameraDrag,     // a guide point, a free-camera handle or a grid origin dragged, with keys, or abandoned
    kImageTransform, // flip, turn, scale, canvas size or trim of the image, or of the current layer
    kAddModelLayer,  // a model layer above the current one
    kUndo,
    kRedo,
    kUndoRedo,       // some undos, then some of them redone
};

// One operation with the random values it draws its choices from; interpreted against the document
// as it is when the step runs, so that any subsequence of a run is a run too.
struct HistoryStep {
    StepKind kind = StepKind::kUndo;
    uint32_t v[24] = {};
};

// The seeded sequence of count steps.
std::vector<HistoryStep> MakeHistorySteps(uint64_t seed, int count);

// A brush settings window that builds tips from its current brush with the same rules as the real
// window, so that every kind, jitter and switch of a brush reaches the strokes and their replays.
class RuleBrushWindow : public BrushWindow {
public:
    BrushTip* GetCurrentBrush(BrushObject* target) override;
    BrushTip* GetCurrentBrushOfKind(BrushObject* target, int kind) override;
    BrushTip* MakeBrushTip(const BrushObject& brush) override;
    BrushTip* GetEdgeTip() override;
    int GetBrushSize() override;
    void SetBrush(const BrushObject* brush) override
    {
        if (brush)
            current = *brush;
    }
    int GetCurrentSlot() override { return slot; }
    bool GetPressureChecks(bool& size, bool& density) override;
    // The edge tip is built again at its next request, as in a newly started program.
    void ForgetEdgeTip() { edgeTipBuilt = false; }

    BrushObject current;
    int slot = 0;
    bool sizeCheck = true;
    bool densityCheck = true;

private:
    BrushTip currentTip{100};
    BrushTip spareTip{100};
    BrushTip edgeTip{2};
    bool edgeTipBuilt = false;
};

// What a step needs of the test's main window besides the document.
struct HistoryWorld {
    FakeMainWindow* main = nullptr;
    FakeModeToolBar* modes = nullptr;
    FakeColorWindow* colours = nullptr;
    RuleBrushWindow* brushes = nullptr;
    ExLayerProcess* sceneProcess = nullptr; // makes scene layers; known to the main window
    ExLayerProcess* cameraProcess = nullptr; // makes camera layers; known to the main window
    ExLayerProcess* modelProcess = nullptr; // makes model layers; known to the main window
    std::vector<KRBitmapObject*> pictures; // brush pictures, held by the test
};

// Runs one operation step (not undo or redo) and says what it did, for the report of a failing run.
std::string RunHistoryStep(const HistoryStep& step, DocumentWindow& document, HistoryWorld& world);

// Runs one of the path steps (kAddPathLayer .. kSelectedPointsDrag) and says what it did.
std::string RunPathHistoryStep(const HistoryStep& step, DocumentWindow& document);

// Runs an image or layer transform step as its menu command does, with the choice a dialog would
// make drawn from the step's values, and says what it did.
std::string RunTransformHistoryStep(const HistoryStep& step, DocumentWindow& document, HistoryWorld& world);

// Whether a step may fold its change into the newest entry instead of adding one (the layer window's
// property changes and the camera layer's settings within five seconds).
bool HistoryStepMayMerge(const HistoryStep& step);
// Whether the step may select path control points, which no entry records.
bool HistoryStepMaySelectPoints(const HistoryStep& step);
