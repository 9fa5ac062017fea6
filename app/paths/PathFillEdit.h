#pragma once

#include <cstdint>

#include "foundation/value/KRVector.h"

class DocumentWindow;
class ModeToolBar;
class PathFillHistoryProc;
class PathObject;
class PathSelectStatus;

// What the fill commands, the fill sheets and the fill and gradation tools share: the colours of the
// colour panel, the fill a kind gives, and the one way a change of a path's fill settings is recorded.

// The colour panel's drawing colour (its active one) or background colour (the other); 0 without it.
uint32_t PanelColour(bool background);
// The drawing colour goes into the active slot and the pickers follow it; the background colour goes
// into the other slot and both swatches are redrawn. Nothing without the panel.
void SetPanelColour(bool background, uint32_t colour);

// Fill kinds of the fill sheet and the fill menu: -1 none, 0 the drawing colour, 1 the background
// colour, 2 and 3 the tile brush in those colours. The fill mode and colour a kind gives (0 and 0 for
// -1 and anything outside the table).
int32_t FillModeOfKind(int kind);
uint32_t FillColourOfKind(int kind);

// The second gradation colour as a path keeps it: the colour's RGB, with the top byte 0xFF when it
// is used and 0 when the gradation runs between two opacities of the first colour.
uint32_t SecondGradationColour(uint32_t colour, bool used);
bool UsesSecondColour(const PathObject& path);
// The gradation type the sheet gives in the bar's edit mode (drawing 0, path 1, else type 0).
int32_t GradationTypeInForce(const ModeToolBar* bar);

// The contour gradation's values: the scale is 1 / (3 x the line's length in single precision, 0
// below 1e-4), 1 when that is below 1e-6; the offset is 3 x the distance from the point to the path's
// outline, each step in single precision.
float ContourScale(const KRVector2& start, const KRVector2& end);
float ContourDistance(PathObject& path, const KRVector2& point);

// The fill-record pair: the snapshots of a path's fill settings before and after a change (both
// handed over). Equal snapshots record nothing (-1). Otherwise both take their status, the after
// snapshot is executed (written into the path, drawn, the path made the edited one) and the pair
// becomes one history entry (0). When that fails the before snapshot is written back, so that no
// setting stays without its undo, and 2 is returned.
int RecordFillChange(DocumentWindow& document, PathFillHistoryProc* before, PathFillHistoryProc* after,
                     const PathSelectStatus& beforeStatus, const PathSelectStatus& afterStatus);
