// The path fill and gradation sheets' buttons of the tool-mode bar. Stand-in: the path subsystem
// replaces these bodies; until then every button does nothing (-1).
#include "app/canvas/DocumentWindow.h"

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
