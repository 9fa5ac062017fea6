// Stand-in: the path commands rasterise path layers and path objects with their undo entries; until
// they land nothing is done.
#include "app/canvas/DocumentWindow.h"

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
