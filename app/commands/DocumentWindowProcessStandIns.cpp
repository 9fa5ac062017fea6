#include "app/canvas/DocumentWindow.h"

// Stand-in: the insert-layers issue reads the supplied layers; until then nothing is inserted.
int DocumentWindow::InsertLayersFromFile(int, int, const char*, ImageAccess*, KRHistoryData*, bool)
{
    return -1;
}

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
