#include "app/canvas/DocumentWindow.h"

// Stand-in: the 3D issue's camera layers hand their guide points to the callback and solve their
// cameras; until then no layer has either.
bool DocumentWindow::EnumGuidePoints(LayerObject*, bool (*)(void*, int, double*, double*), void*)
{
    return false;
}

bool DocumentWindow::SolveCameras(LayerObject*)
{
    return false;
}
