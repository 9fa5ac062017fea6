// Stand-in: the path-layer and sub-layer commands build these with their undo entries; until they
// land nothing is done.
#include "app/canvas/DocumentWindow.h"

// Stand-in: the layer commands add a path layer.
int DocumentWindow::AddPathLayer(int, KRHistoryData*)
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
