// The path operations behind the tool-mode bar's sheet buttons. Stand-in: the path command issues
// replace these bodies; until then every button does nothing (-1).
#include "app/canvas/DocumentWindow.h"

int DocumentWindow::InsertPathControlPoint(int)
{
    return -1;
}

int DocumentWindow::DeletePathControlPoint(int)
{
    return -1;
}

int DocumentWindow::SetPathDirectionPoint(int)
{
    return -1;
}

int DocumentWindow::SetPathSegmentKind(bool)
{
    return -1;
}

int DocumentWindow::InsertSelectedControlPoints(int)
{
    return -1;
}

int DocumentWindow::DeleteSelectedControlPoints(int)
{
    return -1;
}

int DocumentWindow::SetSelectedDirectionPoint(int, int)
{
    return -1;
}

int DocumentWindow::SetSelectedSegmentKind(int, bool)
{
    return -1;
}

void DocumentWindow::GetPathFillSettings() {}

int DocumentWindow::ApplyPathFillSettings()
{
    return -1;
}

void DocumentWindow::GetPathGradationSettings() {}

int DocumentWindow::ApplyPathGradationSettings()
{
    return -1;
}
