// Stand-in: the operations of the pending edits, the pointer input, the tools, the transform, the
// selection and the paths that the document's core calls, each with the smallest
// honest body. Each moves to its own file, with its real behaviour, when its issue is built.
#include "app/canvas/DocumentWindow.h"

#include <cstdint>
#include <cstring>

#include "app/document/LayerObject.h"
#include "app/shell/MainWindow.h"

// Stand-in: the vector-path issue draws the four overlays (edit, fill, select, outline) by inverting;
// until then the drawn flag flips as a second drawing would, and the step is traced.
void DocumentWindow::DrawPathEditOverlay(int mode)
{
    if (mode < 0 || mode >= 4)
        return;
    pathOverlayDrawn[mode] = pathOverlayDrawn[mode] ? 0 : 1;
    const char* names[4] = {"DrawEditOverlay;", "DrawFillOverlay;", "DrawSelectOverlay;", "DrawOutlineOverlay;"};
    standInTrace.Append(KRString(names[mode]));
}

// Stand-in: the main window's path display setting joins the shell; until then paths are shown.
bool DocumentWindow::IsPathDisplayOn()
{
    return true;
}

// Stand-in: the vector-path issue checks the held path object and its control points (modes 0 and 1)
// and prepares each overlay's screen form; until then a visible path layer with at least one path
// object is all that is checked.
bool DocumentWindow::PathOverlayConditionsHold(int mode)
{
    if (currentLayer < 0 || currentLayer >= layers.GetCount())
        return false;
    LayerObject* layer = layers[currentLayer];
    if (!layer->visible || !layer->IsPathLayer(false) || layer->GetSubLayerCount() < 1)
        return false;
    return mode < 2 ? editPathObject != nullptr : true;
}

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
