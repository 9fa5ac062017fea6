#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageAccess.h"
#include "app/document/ImageBuffer.h"

// Stand-in: the path-layer recomposition issue rebuilds a path layer from its sub-layers; until then
// its pixels stay as they are.
int DocumentWindow::RebuildPathLayer(int, bool, bool)
{
    return 0;
}

// Stand-in: as RebuildPathLayer, for the recomposition of an area of a path layer.
int DocumentWindow::UpdatePathLayer(int, const VMRect*, bool, bool)
{
    return 0;
}

// Stand-in: the path issue makes a scaled copy of a path brush; until then the brush stays.
PathBrushObject* DocumentWindow::GetScaledPathBrush(PathBrushObject* brush, double, double)
{
    return brush;
}

// Stand-in: the insert-layers issue reads the supplied layers; until then nothing is inserted.
int DocumentWindow::InsertLayersFromFile(int, int, const char*, ImageAccess*, KRHistoryData*, bool)
{
    return -1;
}

// Stand-in: the document-loading issue reads a source's layers, paths and brushes; until then only
// its canvas size and colour are taken, into planes of that size (3: not readable, 2: memory).
int DocumentWindow::LoadImage(ImageAccess* source)
{
    int32_t w = 0, h = 0, count = 0, brushes = 0;
    uint32_t colour = 0;
    ImageGridBlock grid{};
    if (!source || !source->CanRead() || !source->GetInfo(&w, &h, &count, &colour, &grid, &brushes) || w < 1 ||
        h < 1 || w > 8192 || h > 8192)
        return 3;
    auto* buffer = new ImageBuffer();
    if (!buffer->Create(w, h)) {
        delete buffer;
        return 2;
    }
    SetImageBuffer(buffer, false);
    canvasColor = colour;
    return 0;
}

// Stand-in: the 3D issue's camera layers hand their guide points to the callback and solve their
// cameras; until then no layer has either.
bool DocumentWindow::EnumGuidePoints(LayerObject*, bool (*)(void*, int, double*, double*), void*)
{
    return false;
}

bool DocumentWindow::SolveCameras(LayerObject*)
{
    return false;
}
