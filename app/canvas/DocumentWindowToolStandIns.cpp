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

// Stand-in: the gradation path of the path fill tools; until it is built nothing is made (-1).
int DocumentWindow::CreateGradationPath(const TabletStatus&)
{
    Trace(standInTrace, "CreateGradationPath;");
    return -1;
}

// Stand-in: the fill of the clicked path.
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

// Stand-in: the point drag.
int DocumentWindow::DragPathPoint(const TabletStatus&, bool end, bool cancel)
{
    Trace(standInTrace, cancel ? "DragPathPoint(cancel);" : (end ? "DragPathPoint(end);" : "DragPathPoint;"));
    return -1;
}
