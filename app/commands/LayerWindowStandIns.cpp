// Stand-in: the layer commands (adding, duplicating) and the sub-layer commands of path layers build
// these with their undo entries; until they land nothing is done.
#include "app/canvas/DocumentWindow.h"

// Stand-in: the layer commands add a raster layer above the current one.
int DocumentWindow::AddDrawLayer()
{
    return -1;
}

// Stand-in: the layer commands add a path layer.
int DocumentWindow::AddPathLayer(int, KRHistoryData*)
{
    return -1;
}

// Stand-in: the layer commands duplicate a layer.
int DocumentWindow::DuplicateLayer(int)
{
    return -1;
}

// Stand-in: the sub-layer commands duplicate a sub-layer.
int DocumentWindow::DuplicateSubLayer(int, int)
{
    return -1;
}

// Stand-in: the sub-layer commands show or hide the other sub-layers.
int DocumentWindow::ToggleOtherSubLayersVisible(int, int)
{
    return -1;
}

// Stand-in: the sub-layer commands add a raster sub-layer.
int DocumentWindow::AddDrawSubLayer(int, int)
{
    return -1;
}

// Stand-in: the sub-layer commands add a text sub-layer at the index.
int DocumentWindow::AddTextSubLayer(int, int)
{
    return -1;
}

// Stand-in: the path subsystem turns a path layer into a raster layer.
int DocumentWindow::RasterizePathLayer(int)
{
    return -1;
}

// Stand-in: the path subsystem turns a path into a raster sub-layer.
int DocumentWindow::RasterizePathObject(int, int)
{
    return -1;
}
