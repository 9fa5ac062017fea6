// Fill, erase and canvas colour: the edit menu's operations on the current layer and the canvas,
// each one undo entry.
#include <algorithm>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kFilledRectangleTool = 3;
constexpr int kCommandErase = 32881;
constexpr int kBrushKindNormal = 0;
constexpr int kBrushKindTile = 2;

// A pen-down-like sample at a canvas pixel, its position in the pixel's centre.
TabletStatus CanvasSample(const DocumentWindow& document, int x, int y)
{
    TabletStatus sample;
    sample.position = VMPoint(x, y);
    sample.x = float(x) + 0.5f;
    sample.y = float(y) + 0.5f;
    sample.pressure = 1.0f;
    sample.windowPosition = document.CanvasPointToWindow(sample.position);
    return sample;
}

} // namespace

// The fill is the filled-rectangle tool dragged over the whole canvas, so it goes through the
// selection mask and records a replayable drawing entry like any drag of that tool.
int DocumentWindow::FillSelection(int method)
{
    if (toolMode != -1 || method < 0 || method > 3 || currentLayer < 0 || currentLayer >= layers.GetCount())
        return -1;
    LayerObject* layer = layers[currentLayer];
    const int subLayer = layer ? layer->GetEditedSubLayer() : -2;
    // An extension layer has no pixels to fill; its menu item is off, but a shortcut still arrives.
    if (!layer || layer->IsExLayer(false) || subLayer < -1 || subLayer >= layer->GetSubLayerCount())
        return -1;
    if (!CommitPendingEdits())
        return -1;

    pressSample = CanvasSample(*this, 0, 0);
    toolRelease = CanvasSample(*this, width - 1, height - 1);
    lastSample = toolRelease;
    olderSample = toolRelease;
    toolReplay = 0;
    strokeLayer = currentLayer;
    strokeSubLayer = subLayer;
    strokeRect = VMRect();
    // The whole canvas with the plain fill: neither the rectangle tool's centre drag nor its outline
    // options, left by the last drag, belong to it.
    shapeFromCentre = 0;
    shapeBrushOutline = 0;
    shapeAntialias = 0;
    strokeErase = 0;
    strokePressureSize = 0;
    strokePressureDensity = 0;

    MainWindow* main = GetMainWindow();
    if (main) {
        const int steps = int((main->randomState >> 16) & 15) + 1;
        for (int i = 0; i < steps; i++)
            main->NextRandom();
        strokeSeed = main->randomState;
    }
    BeginStrokeRandom();
    BrushWindow* brushes = main ? main->brushParamWindow : nullptr;
    strokeTip = brushes ? brushes->GetCurrentBrushOfKind(&strokeBrush, (method & 2) ? kBrushKindTile : kBrushKindNormal)
                        : nullptr;
    // The brush window gives no tip when it could not build the tip's mask; the fill then reports the
    // memory shortage instead of drawing nothing without a word.
    if (!strokeTip)
        return 2;
    ColorWindow* colours = main ? main->colorWindow : nullptr;
    if (colours) {
        const int active = colours->activeIndex == 1 ? 1 : 0;
        foreColor = colours->colors[(method & 1) ? 1 - active : active];
    } else {
        foreColor = 0;
    }

    toolMode = kFilledRectangleTool;
    const int result = DrawFilledRectangle(nullptr);
    toolMode = -1;
    return result;
}

// layer -1: the current layer with its current sub-layer; subLayer -1 the layer itself, below -1
// the layer's current sub-layer. Without a selection the whole target is cleared.
int DocumentWindow::EraseSelection(int layer, int subLayer, bool rasterise, bool fromHistory)
{
    return EraseTarget(layer, subLayer, rasterise, fromHistory, true);
}

int DocumentWindow::EraseWhole(int layer, int subLayer)
{
    return EraseTarget(layer, subLayer, false, true, false);
}

int DocumentWindow::EraseTarget(int layer, int subLayer, bool rasterise, bool fromHistory, bool useSelection)
{
    if (toolMode != -1)
        return -1;
    if (layer < 0) {
        layer = currentLayer;
        subLayer = -2;
    }
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer])
        return -1;
    LayerObject* owner = layers[layer];
    if (subLayer < -1)
        subLayer = owner->GetEditedSubLayer();
    if (subLayer < -1 || subLayer >= owner->GetSubLayerCount())
        return -1;
    LayerObject* target = subLayer >= 0 ? owner->GetSubLayer(subLayer) : owner;
    if (!target || !target->HasPixels())
        return -1;
    if (!CommitPendingEdits())
        return -1;

    VMRect rect;
    target->GetBounds(rect, false, false);
    const bool selection = useSelection && selectionMask && selectedCount > 0;
    if (selection) {
        rect.left = std::max(rect.left, selectionBounds.left);
        rect.top = std::max(rect.top, selectionBounds.top);
        rect.right = std::min(rect.right, selectionBounds.right + 1);
        rect.bottom = std::min(rect.bottom, selectionBounds.bottom + 1);
    }
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return -1;

    auto* pixels = static_cast<LayerObjectDraw*>(target);
    KRHistoryData* entry = nullptr;
    if (!fromHistory) {
        // Without a selection the layer is cleared whole: the record keeps every pixel that held
        // anything, colour under alpha 0 included, not only the visible ones.
        VMRect saveRect = rect;
        if (!selection)
            pixels->AddStoredBounds(saveRect);
        SetImageDocumentHistoryProc* saved =
            SetImageDocumentHistoryProc::Create(this, saveRect, layer, subLayer, target->IsPathLayer(false));
        if (!saved)
            return 2;
        entry = new KRHistoryData(saved, new CommandDocumentHistoryProc(this, kCommandErase, layer, subLayer, 1));
    }
    // A text, path layer or path object still drawn from its vector form would draw the erased pixels
    // again: it keeps its pixels from now on. The undo record takes that back; a redo of the erase
    // marks it again itself.
    if (rasterise) {
        RestoreCommandDocumentHistoryProc* unmark = MarkRasterisedWithRecords(this, target, layer, subLayer, nullptr);
        if (unmark && (!entry || entry->undoSteps.Add(unmark) < 0))
            delete unmark;
    }
    if (selection)
        pixels->EraseByMask(selectionMask, width, height, rect);
    else
        pixels->ClearAll();
    if (subLayer >= 0)
        UpdatePathLayer(layer, nullptr, false, false);

    MainWindow* main = GetMainWindow();
    LayerDialog* layerWindow = main ? main->layerWindow : nullptr;
    if (layerWindow && layerWindow->document == this) {
        layerWindow->UpdatePropertyControls();
        layerWindow->RedrawLayerRows(layer);
        if (subLayer >= 0)
            layerWindow->UpdateTitle();
    }
    PushHistory(entry, true);
    UpdateCanvas(nullptr, false, false);
    RefreshPreview();
    return 0;
}

int DocumentWindow::SetCanvasColor(uint32_t color, bool transparent, bool fromHistory)
{
    if (!CommitPendingEdits())
        return -1;
    const uint32_t colour = transparent ? color & 0x00FFFFFFu : color | 0xFF000000u;
    if (!fromHistory && !offscreen) {
        // Both directions are the same command: the colour and whether the canvas is transparent.
        const bool wasTransparent = (canvasColor >> 24) == 0;
        PushHistory(new KRHistoryData(new CommandDocumentHistoryProc(this, kCommandCanvasColor,
                                                                     canvasColor | 0xFF000000u, wasTransparent, 0),
                                      new CommandDocumentHistoryProc(this, kCommandCanvasColor, colour | 0xFF000000u,
                                                                     transparent, 0)),
                    true);
    }
    canvasColor = colour;
    if (!offscreen)
        UpdateCanvas(nullptr, false, false);
    return 0;
}
