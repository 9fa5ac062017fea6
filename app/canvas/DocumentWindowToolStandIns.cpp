// Stand-in: the steps of the tools that the text, vector-path and extension-layer work
// builds, which the tool dispatch already calls. Each records its name in standInTrace and does the
// least that keeps the dispatch honest; its own issue deletes it from here with its real body.
#include "app/canvas/DocumentWindow.h"

namespace {

void Trace(KRString& trace, const char* step)
{
    trace.Append(KRString(step));
}

} // namespace

// Stand-in: the path tools' end steps; until they are built nothing is made (-1).
int DocumentWindow::CreateFreehandPath(int, bool, bool, bool)
{
    Trace(standInTrace, "CreateFreehandPath;");
    return -1;
}

// Stand-in: see CreateFreehandPath.
int DocumentWindow::CreateLinePath(const TabletStatus&)
{
    Trace(standInTrace, "CreateLinePath;");
    return -1;
}

// Stand-in: see CreateFreehandPath.
int DocumentWindow::CreateRectanglePath(const TabletStatus&, bool)
{
    Trace(standInTrace, "CreateRectanglePath;");
    return -1;
}

// Stand-in: see CreateFreehandPath.
int DocumentWindow::CreatePolygonPath(const TabletStatus&, bool)
{
    Trace(standInTrace, "CreatePolygonPath;");
    return -1;
}

// Stand-in: see CreateFreehandPath.
int DocumentWindow::CreateEllipsePath(const TabletStatus&, bool)
{
    Trace(standInTrace, "CreateEllipsePath;");
    return -1;
}

// Stand-in: the path fill engine.
int DocumentWindow::FillPathRegions(const TabletStatus&)
{
    Trace(standInTrace, "FillPathRegions;");
    return -1;
}

// Stand-in: see CreateFreehandPath.
int DocumentWindow::CreateGradationPath(const TabletStatus&)
{
    Trace(standInTrace, "CreateGradationPath;");
    return -1;
}

// Stand-in: see FillPathRegions.
int DocumentWindow::FillPathByClick(const TabletStatus&)
{
    Trace(standInTrace, "FillPathByClick;");
    return -1;
}

// Stand-in: the gradation line of a path.
int DocumentWindow::SetPathGradation(const TabletStatus&)
{
    Trace(standInTrace, "SetPathGradation;");
    return -1;
}

// Stand-in: the gradation handle drag.
int DocumentWindow::DragPathGradation(const TabletStatus&, bool end, bool)
{
    Trace(standInTrace, end ? "DragPathGradation(end);" : "DragPathGradation;");
    return -1;
}

// Stand-in: the path point selection steps.
int DocumentWindow::ClickSelectPathPoint(const TabletStatus&)
{
    Trace(standInTrace, "ClickSelectPathPoint;");
    return -1;
}

// Stand-in: see ClickSelectPathPoint.
int DocumentWindow::RectSelectPathPoints(const TabletStatus&)
{
    Trace(standInTrace, "RectSelectPathPoints;");
    return -1;
}

// Stand-in: see ClickSelectPathPoint.
int DocumentWindow::LassoSelectPathPoints(const TabletStatus&)
{
    Trace(standInTrace, "LassoSelectPathPoints;");
    return -1;
}

// Stand-in: the point drag.
int DocumentWindow::DragPathPoint(const TabletStatus&, bool end, bool cancel)
{
    Trace(standInTrace, cancel ? "DragPathPoint(cancel);" : (end ? "DragPathPoint(end);" : "DragPathPoint;"));
    return -1;
}

// Stand-in: the point inserted by a double click.
int DocumentWindow::InsertPathPointAtClick(const TabletStatus&)
{
    Trace(standInTrace, "InsertPathPointAtClick;");
    return -1;
}

// Stand-in: the drag of the selected points.
int DocumentWindow::DragSelectedPathPoints(const TabletStatus&, bool end, bool cancel)
{
    Trace(standInTrace,
          cancel ? "DragSelectedPathPoints(cancel);" : (end ? "DragSelectedPathPoints(end);" : "DragSelectedPathPoints;"));
    return -1;
}

// Stand-in: the extension layer's pointer calls (LayerObjectEx::OnPointerDown and the rest); until
// they are built an extension layer takes no press.
bool DocumentWindow::ExLayerPointerDown(const TabletStatus&, int, int, bool)
{
    Trace(standInTrace, "ExLayerPointerDown;");
    return false;
}

// Stand-in: see ExLayerPointerDown.
void DocumentWindow::ExLayerPointerMove(const TabletStatus&)
{
    Trace(standInTrace, "ExLayerPointerMove;");
}

// Stand-in: see ExLayerPointerDown.
int DocumentWindow::ExLayerPointerUp(const TabletStatus&)
{
    Trace(standInTrace, "ExLayerPointerUp;");
    return -1;
}

// Stand-in: see ExLayerPointerDown.
void DocumentWindow::ExLayerEndEdit(const TabletStatus&)
{
    Trace(standInTrace, "ExLayerEndEdit;");
}
