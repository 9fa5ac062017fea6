#include "app/canvas/DocumentWindow.h"

#include "foundation/imaging/KRBitmap.h"

// Stand-in: the clipboard bodies (DocumentWindowClipboard.cpp for the writers,
// DocumentWindowPaste.cpp for the readers) replace these; until then nothing reaches the clipboard.
int DocumentWindow::CutOrCopy(int, int, bool, bool)
{
    return -1;
}

// Stand-in: replaced by the clipboard writers.
int DocumentWindow::CutOrCopySubLayer(bool)
{
    return -1;
}

// Stand-in: replaced by the clipboard writers.
int DocumentWindow::CopyLayerToClipboard(int, int)
{
    return -1;
}

// Stand-in: replaced by the clipboard writers.
int DocumentWindow::CopyLayerImageToClipboard(int, int)
{
    return -1;
}

// Stand-in: replaced by the clipboard writers; the bitmap is still deleted.
int CopyBitmapToClipboard(KRBitmap* bitmap)
{
    delete bitmap;
    return 5;
}
