// Stand-in: the operations of the pending edits, the pointer input, the tools, the transform, the
// selection and the paths that the document's core calls, each with the smallest
// honest body. Each moves to its own file, with its real behaviour, when its issue is built.
#include "app/canvas/DocumentWindow.h"

#include <cstdint>
#include <cstring>

#include "app/document/LayerObject.h"
#include "app/shell/MainWindow.h"

// Stand-in: control points are selected by the path tools; until then none is.
bool DocumentWindow::HasSelectedPathPoints()
{
    return false;
}

// Stand-in: extension layers (LayerObjectEx) take pointer presses with the 3D issue; until then
// they decline, which lets the colour pick run.
int DocumentWindow::ExLayerRButtonDown(const TabletStatus&)
{
    return 0;
}

// Stand-in: see ExLayerRButtonDown.
void DocumentWindow::ExLayerRButtonUp(const TabletStatus&) {}

// Stand-in: see ExLayerRButtonDown; no layer has a status text yet.
KRString DocumentWindow::GetExLayerStatusText(const TabletStatus&)
{
    return KRString();
}

// Stand-in: the vector-path issue ramps a path stroke's pressure along its flattened points; until
// then a path stroke draws at full pressure.
double DocumentWindow::GetPathPressure(double)
{
    return 1.0;
}

// Stand-in: the vector-path issue ramps a path stroke's colour; until then it is the foreground colour.
uint32_t DocumentWindow::GetPathColor(double)
{
    return foreColor;
}
