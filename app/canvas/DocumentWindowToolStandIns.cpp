// Stand-in: the steps of the tools that the text and vector-path work
// builds, which the tool dispatch already calls. Each records its name in standInTrace and does the
// least that keeps the dispatch honest; its own issue deletes it from here with its real body.
#include "app/canvas/DocumentWindow.h"

namespace {

void Trace(KRString& trace, const char* step)
{
    trace.Append(KRString(step));
}

} // namespace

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

// Stand-in: the drag of the selected points.
int DocumentWindow::DragSelectedPathPoints(const TabletStatus&, bool end, bool cancel)
{
    Trace(standInTrace,
          cancel ? "DragSelectedPathPoints(cancel);" : (end ? "DragSelectedPathPoints(end);" : "DragSelectedPathPoints;"));
    return -1;
}
