// Stand-in: the document methods that the history's records replay with their from-history flag.
// Each body does nothing and answers -1 (nothing done) until its own issue builds it: the layer
// commands, selection, paths, drawing tools, transform and extension layers replace them.
#include "app/canvas/DocumentWindow.h"

#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"

int DocumentWindow::SetPathLayerRasterized(int, bool, bool, bool)
{
    return -1;
}

int DocumentWindow::SetPathObjectRasterized(int, int, bool, bool, bool)
{
    return -1;
}

int DocumentWindow::RevertPathLayer(int, bool)
{
    return -1;
}

int DocumentWindow::RevertPathObject(int, int, bool)
{
    return -1;
}

// Stand-in: extension layers take their saved state with the 3D issue; until then none accepts it.
bool DocumentWindow::SendExLayerState(LayerObject*, int64_t, int64_t, const void*, int, const void*, int)
{
    return false;
}

// Stand-in: the path issue moves and shows or hides path objects, and makes a path layer with its
// undo steps; until then nothing is done.
int DocumentWindow::AddPathLayer(int, KRHistoryData*)
{
    return -1;
}

int DocumentWindow::MovePathObjects(int, const KRArray<int>&, int, bool, int)
{
    return -1;
}

int DocumentWindow::SetPathObjectsVisible(int, const KRArray<int>&, bool)
{
    return -1;
}

// Stand-in: the path editing issue replays the control-point lists; until then no path takes them.
int DocumentWindow::InsertPathCP(int, int, const KRArray<PathCPDataHist>*, bool, bool, const VMRect*, int)
{
    return -1;
}

int DocumentWindow::RemovePathCP(int, int, const KRArray<PathCPIndexHist>*, bool, bool, const VMRect*, int)
{
    return -1;
}

int DocumentWindow::SetPathCP(int, int, const KRArray<PathCPDataHist>*, bool, bool, const VMRect*, int)
{
    return -1;
}

int DocumentWindow::SetPathCPCommand(int, int, const KRArray<PathCPCommandHist>*, bool, bool, const VMRect*, int)
{
    return -1;
}

// Stand-in: the path layer issue draws a path into its pixels; until then only its geometry is
// brought up to date (DrawPathObject's own stand-in).
int DocumentWindow::RenderPath(int layer, int subLayer, int, const VMRect*, int)
{
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer])
        return -1;
    auto* path = dynamic_cast<PathObject*>(layers[layer]->GetSubLayer(subLayer));
    return path && DrawPathObject(this, path) ? 0 : -1;
}

// Stand-in: the path issue copies the paths with selected control points as a sub-layer list (cut
// also removes them); until then nothing reaches the clipboard.
int DocumentWindow::CopySelectedPaths(bool)
{
    return -1;
}
