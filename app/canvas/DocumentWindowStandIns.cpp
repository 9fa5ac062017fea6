// Stand-in: the path point selection query that the document's core calls, with the smallest honest
// body; it moves to its own file, with its real behaviour, when the point selection is built.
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

