#include "app/canvas/DocumentWindow.h"
#include "app/paths/PathFillSettings.h"

// Stand-in: the path subsystem edits the paths of path layers with their undo records here: the
// edited path (PathObject of the held sub-layer) in the first form of each pair, every path with
// selected control points in the second. Until it is built each operation
// leaves the document alone and reports nothing done (-1).

int DocumentWindow::SetPathFill(int, int)
{
    return -1;
}

int DocumentWindow::SetSelectedPathsFill(int, int)
{
    return -1;
}

int DocumentWindow::ApplyColorToPathFill(bool)
{
    return -1;
}

int DocumentWindow::ApplyColorToSelectedFill(bool)
{
    return -1;
}

int DocumentWindow::SetColorFromPathFill(bool)
{
    return -1;
}

int DocumentWindow::SetColorFromSelectedFill(bool)
{
    return -1;
}
