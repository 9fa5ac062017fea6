// Stand-in: the steps of the path tools that the tool dispatch already calls (the gradation and fill
// clicks, the point selection and the point drags). Each does nothing and answers -1; its own issue
// deletes it from here with its real body.
#include "app/canvas/DocumentWindow.h"


// Stand-in: the path point selection steps.
int DocumentWindow::ClickSelectPathPoint(const TabletStatus&)
{
    return -1;
}

// Stand-in: see ClickSelectPathPoint.
int DocumentWindow::RectSelectPathPoints(const TabletStatus&)
{
    return -1;
}

// Stand-in: see ClickSelectPathPoint.
int DocumentWindow::LassoSelectPathPoints(const TabletStatus&)
{
    return -1;
}

// Stand-in: the drag of the selected points.
int DocumentWindow::DragSelectedPathPoints(const TabletStatus&, bool, bool)
{
    return -1;
}
