// Stand-in: the document methods that the history's records replay with their from-history flag.
// Each body does nothing and answers -1 (nothing done) until its own issue builds it: the layer
// commands, selection, paths, drawing tools, transform and extension layers replace them.
#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"

// Stand-in: the path issue copies the paths with selected control points as a sub-layer list (cut
// also removes them); until then nothing reaches the clipboard.
int DocumentWindow::CopySelectedPaths(bool)
{
    return -1;
}
