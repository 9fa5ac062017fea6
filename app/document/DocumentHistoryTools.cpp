/*
 * Replays tool operations from recorded parameters: drawing, selecting, setting a pivot and
 * handing state to an extension layer. The drawing and selection constructors snapshot the
 * document's tool fields; Execute writes them back, calls the matching document method and resets
 * the tool mode to -1. That reset matters to the extension layer record, which does nothing while
 * a tool mode is set. Positive result codes are shown as messages and do not fail the record. The
 * block helpers at the top give the extension layer record its own copies of state, leaving the
 * old block in place when memory is refused.
 */
#include "app/document/DocumentHistoryTools.h"

#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

void* CopyHistoryBlock(const void* bytes, int length, bool& refused)
{
    // Reset first, so an empty input returns null with the flag down and the caller can tell it
    // from a refusal.
    refused = false;
    if (!bytes || length <= 0)
        return nullptr;
    void* block = AllocPixelMemory(static_cast<size_t>(length));
    if (!block) {
        refused = true;
        return nullptr;
    }
    std::memcpy(block, bytes, static_cast<size_t>(length));
    return block;
}

bool ReplaceHistoryBlock(void*& block, int32_t& blockLength, const void* bytes, int length)
{
    bool refused = false;
    void* copy = CopyHistoryBlock(bytes, length, refused);
    if (refused)
        return false;
    // The old block is freed after the copy exists, so a refusal leaves it usable and the bytes
    // may even lie inside it. Empty input ends here too: the block becomes null, its length 0, and
    // the call succeeds.
    FreePixelMemory(block);
    block = copy;
    blockLength = copy ? length : 0;
    return true;
}

static void ShowResult(int result)
{
    // Zero and negative results stay silent, as does everything when there is no main window.
    if (result > 0 && GetMainWindow())
        GetMainWindow()->ShowError(result);
}

DrawBrushDocumentHistoryProc::DrawBrushDocumentHistoryProc(DocumentWindow* owner, const TabletStatus& release)
    : DocumentHistoryProc(owner), releaseSample(release)
{
    // Without a document the fields keep their starting values, with toolMode at -1, and Execute
    // returns early.
    if (!owner)
        return;
    const DocumentWindow& d = *owner;
    toolMode = d.toolMode;
    layer = d.strokeLayer;
    subLayer = d.strokeSubLayer;
    seed = d.strokeSeed;
    brush = d.strokeBrush;
    erase = d.strokeErase;
    pressureSize = d.strokePressureSize;
    pressureDensity = d.strokePressureDensity;
    foreColor = d.foreColor;
    backColor = d.backColor;
    pressSample = d.pressSample;
    lineContinues = d.lineContinues;
    lineStart = d.lineStart;
    lineEnd = d.lineEnd;
    lineCarry = d.lineCarry;
    effectUseMerged = d.effectUseMerged;
    shapeFromCentre = d.shapeFromCentre;
    shapeAntialias = d.shapeAntialias;
    shapeBrushOutline = d.shapeBrushOutline;
    shapeOutlinePosition = d.shapeOutlinePosition;
    polygonSides = d.polygonSides;
    // The freehand modes move the sample list out of the document. Clearing the document's pointer
    // leaves the record as the one owner, whose destructor deletes the list; sharing it would free
    // it twice.
    if (toolMode == 0 || (toolMode >= 8 && toolMode <= 11)) {
        samples = owner->strokeSamples;
        owner->strokeSamples = nullptr;
        if (toolMode >= 8)
            effectStrength = d.effectStrength;
    } else if (toolMode == 12) {
        fillNonContiguous = d.fillNonContiguous;
        fillUseMerged = d.fillUseMerged;
        fillTolerance = d.fillTolerance;
        fillAntialias = d.fillAntialias;
        fillBlur = d.fillBlur;
    } else if (toolMode == 13) {
        gradationKind = d.gradationKind;
        gradationForeOpacity = d.gradationForeOpacity;
        gradationUseBack = d.gradationUseBack;
        gradationBackOpacity = d.gradationBackOpacity;
        gradationReverse = d.gradationReverse;
    }
}

DrawBrushDocumentHistoryProc::~DrawBrushDocumentHistoryProc()
{
    delete samples;
}

bool DrawBrushDocumentHistoryProc::Execute(void* context, int)
{
    if (!document)
        return true;
    DocumentWindow& d = *document;
    auto* replay = static_cast<DocumentHistoryContext*>(context);
    MainWindow* main = GetMainWindow();
    // The stroke state is rebuilt as it stood at the press: the three samples and the position
    // start from the press sample, and the carried distance and stroke rectangle start empty.
    // Values left by an earlier stroke would otherwise leak into this one.
    d.strokeLayer = layer;
    d.strokeSubLayer = subLayer;
    d.toolMode = toolMode;
    d.pressSample = d.olderSample = d.lastSample = pressSample;
    d.strokePos[0] = pressSample.x;
    d.strokePos[1] = pressSample.y;
    d.strokeCarry = 0.0;
    d.strokeRect = VMRect();
    // The stroke's own generator starts again from the seed, as the press started it: the shapes draw
    // their jitter from it without a replay of their own to restart it.
    d.strokeSeed = seed;
    d.BeginStrokeRandom();
    if (main)
        main->randomState = seed;
    // A redraw takes the brush and the colours that are current now and keeps them for later redos.
    if (replay && replay->entry) {
        // Passing the record's own brush lets the window update it, so the assignment to
        // strokeBrush has to come after this branch.
        d.strokeTip = main && main->brushParamWindow ? main->brushParamWindow->GetCurrentBrush(&brush) : nullptr;
        entry = replay->entry;
        if (main && main->colorWindow) {
            foreColor = main->colorWindow->colors[0];
            backColor = main->colorWindow->colors[1];
        }
    } else {
        d.strokeTip = main && main->brushParamWindow ? main->brushParamWindow->MakeBrushTip(brush) : nullptr;
    }
    d.strokeBrush = brush;
    d.strokeErase = erase;
    d.strokePressureSize = pressureSize;
    d.strokePressureDensity = pressureDensity;
    d.foreColor = foreColor;
    d.backColor = backColor;
    d.lineContinues = lineContinues;
    d.lineStart = lineStart;
    d.lineEnd = lineEnd;
    d.lineCarry = lineCarry;
    d.effectUseMerged = effectUseMerged;
    // Modes 3, 5 and 7 are the filled shapes, which also need the edge tip and outline position.
    const bool outlined = toolMode == 3 || toolMode == 5 || toolMode == 7;
    if (toolMode >= 2 && toolMode <= 7) {
        d.shapeFromCentre = shapeFromCentre;
        if (toolMode != 4)
            d.shapeBrushOutline = shapeBrushOutline;
        if (toolMode == 4 || toolMode == 5)
            d.polygonSides = polygonSides;
    }
    if (outlined) {
        d.shapeAntialias = shapeAntialias;
        d.edgeTip = main && main->brushParamWindow ? main->brushParamWindow->GetEdgeTip() : nullptr;
        d.shapeOutlinePosition = shapeOutlinePosition;
    }
    if (toolMode == 12) {
        d.fillNonContiguous = fillNonContiguous;
        d.fillUseMerged = fillUseMerged;
        d.fillTolerance = fillTolerance;
        d.fillAntialias = fillAntialias;
        d.fillBlur = fillBlur;
    } else if (toolMode == 13) {
        d.gradationKind = gradationKind;
        d.gradationForeOpacity = gradationForeOpacity;
        d.gradationUseBack = gradationUseBack;
        d.gradationBackOpacity = gradationBackOpacity;
        d.gradationReverse = gradationReverse;
    } else if (toolMode >= 8 && toolMode <= 11) {
        d.effectStrength = effectStrength;
    }
    // The release sample and the replay flag must be in place before the drawing call; the flag is
    // lowered again right after it.
    d.toolRelease = releaseSample;
    d.toolReplay = 1;
    int result = 0;
    switch (toolMode) {
    case 1: result = d.DrawLine(entry); break;
    case 2: result = d.DrawRectangle(entry); break;
    case 3: result = d.DrawFilledRectangle(entry); break;
    case 4: result = d.DrawPolygon(entry); break;
    case 5: result = d.DrawFilledPolygon(entry); break;
    case 6: result = d.DrawEllipse(entry); break;
    case 7: result = d.DrawFilledEllipse(entry); break;
    case 12: result = d.FloodFill(entry); break;
    case 13: result = d.DrawGradation(entry); break;
    // Mode 0 and modes 8 to 11 share one path, fed by the sample list the constructor took over.
    // The other modes need no list, as they work from the fields restored above.
    case 0:
    case 8:
    case 9:
    case 10:
    case 11: result = d.ReplayStroke(samples, entry); break;
    default: break;
    }
    // Back to no active tool, otherwise an extension layer record run after this one would return
    // without sending its state.
    d.toolMode = -1;
    d.toolReplay = 0;
    // The entry belongs to this redraw alone. A later plain redo leaves the field as it finds it,
    // so a kept pointer would make that redo record into an old entry.
    entry = nullptr;
    ShowResult(result);
    return true;
}

SelectDocumentHistoryProc::SelectDocumentHistoryProc(DocumentWindow* owner, const TabletStatus& release,
                                                     KRHeapArray<POINT>* lasso)
    : DocumentHistoryProc(owner), releaseSample(release), points(lasso)
{
    if (!owner)
        return;
    // The grid snap flag is not taken from the document here; it stays 0 unless whoever creates
    // the record sets it.
    const DocumentWindow& d = *owner;
    layer = d.currentLayer;
    subLayer = d.strokeSubLayer;
    toolMode = d.toolMode;
    pressSample = d.pressSample;
    feather = d.selectFeather;
    if (toolMode == 16 || toolMode == 17)
        antialias = d.selectAntialias;
    if (toolMode == 17) {
        nonContiguous = d.selectNonContiguous;
        allLayers = d.selectAllLayers;
        tolerance = d.selectTolerance;
    }
}

SelectDocumentHistoryProc::~SelectDocumentHistoryProc()
{
    delete points;
}

bool SelectDocumentHistoryProc::IsEffective()
{
    // A lasso cannot be rebuilt without its points, so such a record is refused by Execute. Other
    // modes need just the samples.
    return toolMode != 16 || (points && points->GetCount() > 0);
}

bool SelectDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    DocumentWindow& d = *document;
    d.currentLayer = layer;
    d.strokeSubLayer = subLayer;
    d.toolMode = toolMode;
    d.pressSample = pressSample;
    // The selection is replayed from its end state: the press sample keeps the starting corner
    // while the last samples and the position are those of the release.
    d.olderSample = d.lastSample = releaseSample;
    d.strokePos[0] = releaseSample.x;
    d.strokePos[1] = releaseSample.y;
    int result = 0;
    if (toolMode == 15) {
        d.selectFeather = feather;
        d.selectGridSnap = gridSnap;
        result = d.SelectRectangle(releaseSample, true);
    } else if (toolMode == 16) {
        d.selectFeather = feather;
        d.selectAntialias = antialias;
        result = d.SelectLasso(releaseSample, points, true);
    } else if (toolMode == 17) {
        d.selectFeather = feather;
        d.selectAntialias = antialias;
        d.selectNonContiguous = nonContiguous;
        d.selectAllLayers = allLayers;
        d.selectTolerance = tolerance;
        result = d.SelectSameColor(layer, subLayer, releaseSample, true);
    }
    // The result is shown after the mode is reset, so the message appears with no tool active.
    d.toolMode = -1;
    ShowResult(result);
    return true;
}

bool SetPivotDocumentHistoryProc::Execute(void*, int)
{
    if (document)
        document->SetPivot(layer, subLayer, hasPivot != 0, pivotX, pivotY, true, nullptr, true);
    return true;
}

ExLayerDocumentHistoryProc::~ExLayerDocumentHistoryProc()
{
    FreePixelMemory(state);
    FreePixelMemory(saved);
}

bool ExLayerDocumentHistoryProc::SetBlocks(const void* stateBytes, int stateBytesLength, const void* savedBytes,
                                           int savedBytesLength)
{
    // The old state is set aside, not freed, until both copies have succeeded. The two blocks
    // therefore change together or not at all.
    void* oldState = state;
    const int32_t oldStateLength = stateLength;
    state = nullptr;
    if (!ReplaceHistoryBlock(state, stateLength, stateBytes, stateBytesLength)) {
        state = oldState;
        stateLength = oldStateLength;
        return false;
    }
    // A refusal here has left the old saved block untouched, so undoing the state half is enough:
    // free its new copy and put the old pointer and length back.
    if (!ReplaceHistoryBlock(saved, savedLength, savedBytes, savedBytesLength)) {
        FreePixelMemory(state);
        state = oldState;
        stateLength = oldStateLength;
        return false;
    }
    FreePixelMemory(oldState);
    return true;
}

bool ExLayerDocumentHistoryProc::SetState(const void* stateBytes, int stateBytesLength)
{
    return ReplaceHistoryBlock(state, stateLength, stateBytes, stateBytesLength);
}

// The record frees the block when it dies, so the length is the block's own size: a caller handing it
// over cannot give a length that lets the layer read past its end.
void ExLayerDocumentHistoryProc::AdoptSaved(void* block)
{
    // Handing back the block already held must do nothing, since freeing it first would leave the
    // record with a dangling pointer.
    if (block == saved)
        return;
    FreePixelMemory(saved);
    saved = block;
    savedLength = block ? PixelMemorySize(block) : 0;
}

bool ExLayerDocumentHistoryProc::Execute(void*, int)
{
    // While a tool is in use the step is skipped and still counts as done.
    if (!document || document->toolMode != -1)
        return true;
    DocumentWindow& d = *document;
    if (!d.CommitEditsBeforeHistory())
        return false;
    // The layer is looked up after pending edits are committed, so the index is checked against
    // the list as the commit leaves it. An index outside the list is passed over as success.
    const int index = layer < 0 ? d.currentLayer : layer;
    if (index < 0 || index >= d.layers.GetCount())
        return true;
    LayerObject* target = d.layers[index];
    // A layer that is not an extension layer is skipped silently; message 16 appears just for one
    // that refuses the state.
    if (target->IsExLayer(false) && !d.SendExLayerState(target, value1, value2, state, stateLength, saved, savedLength))
        ShowResult(16);
    return true;
}
