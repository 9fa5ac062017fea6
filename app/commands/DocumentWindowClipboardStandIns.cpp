#include "app/canvas/DocumentWindow.h"

// Stand-in: the clipboard readers (DocumentWindowPaste.cpp) replace these; until then nothing is read
// from the clipboard.
bool DocumentWindow::LoadClipboardImage()
{
    return false;
}

// Stand-in: replaced by the clipboard readers.
int DocumentWindow::PasteBitmap(int, int, const VMRect&, const KRPixel64*)
{
    return -1;
}

// Stand-in: replaced by the clipboard readers.
int DocumentWindow::Paste()
{
    return -1;
}

// Stand-in: replaced by the clipboard readers.
bool DocumentWindow::CanPaste()
{
    return false;
}

// Stand-in: replaced by the clipboard readers.
bool DocumentWindow::CanCopy()
{
    return false;
}
