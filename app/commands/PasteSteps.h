#pragma once

#include "app/commands/ClipboardBlock.h"

class DocumentWindow;
class KRFile;
class LayerObject;

// The steps of pasting the program's layer records (DocumentWindowPasteLayers.cpp), which the paste
// and the open-from-clipboard command share. Results: 0 done, -1 nothing done, else a message number.

// A layer object of the block's kind read from its records, its header and body; out is null unless
// the result is 0. A record that runs past the block's length gives 6, any other unreadable record -1.
int ReadClipboardLayer(DocumentWindow& document, const ClipboardBlock::View& view, LayerObject*& out);

// A layer (kinds 2, 3, 4, 6) pasted above the current layer, or as a sub-layer above the current
// sub-layer g (>= 0) of the current path layer, as one undo entry.
int PasteLayerRecord(DocumentWindow& document, const ClipboardBlock::View& view, int g);

// A sub-layer list (kind 5) pasted into the current path layer at its current sub-layer, as one undo
// entry; a refused list leaves the layer as it was.
int PasteSubLayerList(DocumentWindow& document, const ClipboardBlock::View& view);

// The warning shown when a pasted path brush names a picture that neither list holds.
void ShowMissingBrushPictureWarning();
