#pragma once

class DocumentWindow;

// Whether the point-edit insert has a segment to split: the hit is on a segment of the edited path
// that starts at a point other than an open path's last one.
bool CanInsertPointAtHit(DocumentWindow& document);
// Whether some visible path of the current path layer has a segment with both end points selected.
bool HasSelectedNeighbourPoints(DocumentWindow& document);
