// The creation tools of path layers: at the release the freehand tool fits its trace, and the line,
// rectangle, polygon and ellipse tools build their shape from the press and the release; each hands
// the new path to AddNewPath (DocumentWindowPathCommit.cpp), which joins, closes and records it.
// Results: 0 made, -1 or 0 nothing made (the release is then a click), 2 out of memory, or
// AddNewPath's error.
#include <cmath>
#include <cstdlib>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathFit.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KROutline.h"

namespace {

// Fewer moves than this make the pointer operation a click.
constexpr int kClickMoves = 6;
// The stroke brush of a new path: the brush panel's current brush; its tile form fills.
constexpr int kPanelBrush = -1;
constexpr int kPanelTileBrush = 2;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kTwoPiSingle = 6.283185005187988;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// The handle length of a quarter ellipse over its half axis.
constexpr double kEllipseHandle = 0.55228474983;
constexpr double kDirectionEpsilon = 1e-6;

const ToolOptions* Options()
{
    MainWindow* main = GetMainWindow();
    return main && main->modeToolBar ? &main->modeToolBar->options : nullptr;
}

// The colour panel's drawing colour (the active one) and background colour; both 0 without a panel.
void PanelColours(uint32_t& drawing, uint32_t& background)
{
    MainWindow* main = GetMainWindow();
    ColorWindow* colours = main ? main->colorWindow : nullptr;
    if (!colours) {
        drawing = background = 0;
        return;
    }
    const int active = colours->activeIndex == 1 ? 1 : 0;
    drawing = colours->colors[active];
    background = colours->colors[1 - active];
}

bool IsLivePathLayer(DocumentWindow& d, int layer)
{
    return layer >= 0 && layer < d.layers.GetCount() && d.layers[layer] && d.layers[layer]->IsPathLayer(false);
}

// A new point of a shape: position and handles, mode and straight flag, the seed, colour and brush
// of the segment it starts. False when the path cannot grow.
bool AddPoint(PathObject& path, double x, double y, double inX, double inY, double outX, double outY, uint8_t mode,
              bool straight, uint32_t seed, uint32_t colour, PathBrushObject* brush)
{
    PathCPData data;
    PathCP& p = data.point;
    p.x = float(x);
    p.y = float(y);
    p.inX = float(inX);
    p.inY = float(inY);
    p.outX = float(outX);
    p.outY = float(outY);
    p.handleMode = mode;
    p.straight = straight ? 1 : 0;
    p.seed = int32_t(seed);
    p.colour = colour;
    p.SetBrush(brush);
    data.dirty = 1;
    return path.points.Add(data) >= 0;
}

bool AddCorner(PathObject& path, double x, double y, uint32_t seed, uint32_t colour, PathBrushObject* brush)
{
    return AddPoint(path, x, y, 0.0, 0.0, 0.0, 0.0, kPathHandleCorner, true, seed, colour, brush);
}

// The new path object with the tool's name and the canvas size, one reference for the caller, and
// its stroke brush (one reference for the caller; the seed drawn into strokeRandom). False, nothing
// kept, when either cannot be made.
bool BeginNewPath(DocumentWindow& d, const char* base, PathObject*& path, PathBrushObject*& brush)
{
    path = new PathObject(&d, d.MakeUniqueLayerName(base).GetData(), d.width, d.height);
    path->AddRef();
    brush = d.CreatePathBrush(kPanelBrush, true);
    if (brush)
        return true;
    path->Release();
    path = nullptr;
    return false;
}

// The tools' colours: drawing filled with kind 0 or 2 strokes in the background colour and fills in
// the drawing colour; everything else strokes in the drawing colour.
void SetToolColours(DocumentWindow& d, bool filled)
{
    const ToolOptions* options = Options();
    const int kind = filled && options ? options->pathFillColor : 0;
    uint32_t drawing, background;
    PanelColours(drawing, background);
    const bool fillInDrawingColour = filled && (kind == 0 || kind == 2);
    d.foreColor = fillInDrawingColour ? background : drawing;
    d.backColor = fillInDrawingColour ? drawing : background;
}

// A filled shape's fill, after its points: the seed of its strokes, the second colour, the fill area
// of the tool bar, and the tile brush for kinds 2 and 3 (false when that cannot be made).
bool SetShapeFill(DocumentWindow& d, PathObject& path, bool filled)
{
    if (!filled)
        return true;
    const ToolOptions* options = Options();
    const int kind = options ? options->pathFillColor : 0;
    path.fillSeed = int32_t(d.strokeRandom);
    path.fillColor = d.backColor;
    path.fillArea = options ? options->pathFillArea : 0;
    if (kind <= 1) {
        path.fillMode = kPathFillColour;
        return true;
    }
    path.fillMode = kPathFillBrush;
    PathBrushObject* tile = d.CreatePathBrush(kPanelTileBrush, true);
    if (!tile)
        return false;
    path.SetBrush(tile);
    tile->Release();
    return true;
}

// Ends the creation: the tool lets go of its brush, AddNewPath commits the path (or answers why not)
// and the tool lets go of the path.
int FinishNewPath(DocumentWindow& d, int layer, PathObject* path, PathBrushObject* brush, bool made, bool endSnap,
                  bool pointsOnly, bool grid, bool smooth)
{
    brush->Release();
    const int result = made ? d.AddNewPath(layer, path, endSnap, pointsOnly, grid, smooth) : 2;
    path->Release();
    return result;
}

} // namespace

int DocumentWindow::CreateFreehandPath(int layer, bool pathSnap, bool shift, bool gridSnap)
{
    if (!strokeSamples || !IsLivePathLayer(*this, layer) || strokeSamples->GetCount() < kClickMoves)
        return -1;
    KRArray<PathCPData> fitted;
    const int fit = FitFreehandTrace(strokeSamples->GetData(), strokeSamples->GetCount(), fitted);
    if (fit != 0)
        return fit;
    PathObject* path;
    PathBrushObject* brush;
    if (!BeginNewPath(*this, "自由パス", path, brush))
        return 2;
    SetToolColours(*this, false);
    bool made = path->points.SetSize(fitted.GetCount());
    for (int i = 0; made && i < fitted.GetCount(); i++) {
        PathCPData& p = path->points[i];
        p = fitted[i];
        p.point.seed = int32_t(strokeRandom);
        p.point.colour = foreColor;
        p.point.SetBrush(brush);
    }
    return FinishNewPath(*this, layer, path, brush, made, pathSnap, shift, gridSnap, true);
}

int DocumentWindow::CreateLinePath(const TabletStatus& sample)
{
    if (moveCount < kClickMoves || !IsLivePathLayer(*this, strokeLayer))
        return -1;
    float start[2] = {pressSample.x, pressSample.y};
    float end[2] = {float(sample.position.x), float(sample.position.y)};
    VMRect rect;
    KRGetDragRect(&rect, start, end, sample.ctrl != 0);
    if (rect.left == rect.right && rect.top == rect.bottom)
        return -1;
    PathObject* path;
    PathBrushObject* brush;
    if (!BeginNewPath(*this, "直線パス", path, brush))
        return 2;
    SetToolColours(*this, false);
    bool made = true;
    for (const float* at : {start, end})
        made = made && AddPoint(*path, at[0], at[1], 0.0, 0.0, 0.0, 0.0, kPathHandleEnd, true, strokeRandom,
                                foreColor, brush);
    const ToolOptions* options = Options();
    const bool endSnap = (options && options->snapToPath) != (sample.alt != 0);
    return FinishNewPath(*this, strokeLayer, path, brush, made, endSnap, sample.shift != 0, GridSnapOption(), false);
}

int DocumentWindow::CreateRectanglePath(const TabletStatus& sample, bool filled)
{
    if (moveCount < kClickMoves || !IsLivePathLayer(*this, strokeLayer))
        return -1;
    TabletStatus release = sample;
    SnapToPath(release, release.shift != 0, -1, true);
    const int x0 = pressSample.position.x, y0 = pressSample.position.y;
    const int x = release.position.x, y = release.position.y;
    int dx = std::abs(x - x0), dy = std::abs(y - y0);
    int left, top, right, bottom;
    if (shapeFromCentre) {
        if (release.ctrl)
            dx = dy = dx > dy ? dx : dy;
        left = x0 - dx, right = x0 + dx, top = y0 - dy, bottom = y0 + dy;
    } else if (release.ctrl) {
        const int side = dx > dy ? dx : dy;
        left = x < x0 ? x0 - side : x0;
        right = x < x0 ? x0 : x0 + side;
        top = y < y0 ? y0 - side : y0;
        bottom = y < y0 ? y0 : y0 + side;
    } else {
        left = x < x0 ? x : x0, right = x < x0 ? x0 : x;
        top = y < y0 ? y : y0, bottom = y < y0 ? y0 : y;
    }
    if (right == left && bottom == top)
        return 0;
    PathObject* path;
    PathBrushObject* brush;
    if (!BeginNewPath(*this, "四角形パス", path, brush))
        return 2;
    SetToolColours(*this, filled);
    bool made = true;
    const int corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (const auto& c : corners)
        made = made && AddCorner(*path, c[0], c[1], strokeRandom, foreColor, brush);
    made = made && SetShapeFill(*this, *path, filled);
    return FinishNewPath(*this, strokeLayer, path, brush, made, false, false, false, false);
}

int DocumentWindow::CreatePolygonPath(const TabletStatus& sample, bool filled)
{
    if (moveCount < kClickMoves || !IsLivePathLayer(*this, strokeLayer))
        return -1;
    TabletStatus release = sample;
    SnapToPath(release, release.shift != 0, -1, true);
    const int n = polygonSides;
    if (n <= 0)
        return -1;
    const double sx = pressSample.x, sy = pressSample.y;
    const double ex = release.x, ey = release.y;
    double centre[2];
    double r;
    double angle;
    double step;
    if (shapeFromCentre) {
        centre[0] = sx, centre[1] = sy;
        const double vx = ex - sx, vy = ey - sy;
        r = std::sqrt(vx * vx + vy * vy);
        if (r < kDirectionEpsilon)
            r = 0.0;
        const double ux = r == 0.0 ? 0.0 : vx / r, uy = r == 0.0 ? 0.0 : vy / r;
        double dot = -uy;
        dot = dot < -1.0 ? -1.0 : (dot > 1.0 ? 1.0 : dot);
        angle = std::acos(dot);
        if (ux < 0.0)
            angle = -angle;
        step = kTwoPi / n;
    } else {
        centre[0] = (sx + ex) / 2.0, centre[1] = (sy + ey) / 2.0;
        const double w = std::fabs(sx - ex), h = std::fabs(sy - ey);
        if (w > h) {
            r = w / 2.0;
            centre[1] = ey > sy ? sy + r : sy - r;
            angle = (w - h) * 180.0 * kRadiansPerDegree / w;
        } else {
            r = h / 2.0;
            centre[0] = ex > sx ? sx + r : sx - r;
            angle = h == 0.0 ? 0.0 : kTwoPi - (h - w) * 180.0 * kRadiansPerDegree / h;
        }
        if ((sy - ey) * (sx - ex) > 0.0)
            angle = -angle;
        step = kTwoPiSingle / n;
    }
    if (release.ctrl) {
        const double q = std::fabs(std::fmod(angle, step));
        const double shift = q <= step / 2.0 ? q : q - step / 2.0;
        angle += angle > 0.0 ? -shift : shift;
    }
    if (2.0 * r < 1.0)
        return -1;
    KRArray<KRVector2Dbl> vertices;
    KRMakePolygonVertices(&vertices, centre, n, r, angle);
    if (vertices.GetCount() < 2)
        return -1;
    PathObject* path;
    PathBrushObject* brush;
    if (!BeginNewPath(*this, "多角形パス", path, brush))
        return 2;
    SetToolColours(*this, filled);
    bool made = true;
    for (int i = 0; made && i < vertices.GetCount(); i++)
        made = AddCorner(*path, vertices[i].x, vertices[i].y, strokeRandom, foreColor, brush);
    made = made && SetShapeFill(*this, *path, filled);
    return FinishNewPath(*this, strokeLayer, path, brush, made, false, false, false, false);
}

int DocumentWindow::CreateEllipsePath(const TabletStatus& sample, bool filled)
{
    if (moveCount < kClickMoves || !IsLivePathLayer(*this, strokeLayer))
        return -1;
    TabletStatus release = sample;
    SnapToPath(release, release.shift != 0, -1, true);
    const double sx = pressSample.x, sy = pressSample.y;
    const double ex = release.x, ey = release.y;
    const double dx = std::fabs(sx - ex), dy = std::fabs(sy - ey);
    double cx, cy, w, h;
    if (shapeFromCentre) {
        cx = sx, cy = sy;
        w = 2.0 * dx, h = 2.0 * dy;
        if (release.ctrl)
            w = h = w > h ? w : h;
    } else if (!release.ctrl) {
        w = dx + 1.0, h = dy + 1.0;
        cx = ex >= sx ? sx + w / 2.0 : sx - w / 2.0;
        cy = ey >= sy ? sy + h / 2.0 : sy - h / 2.0;
    } else if (dx > dy) {
        w = h = dx;
        cx = (sx + ex) / 2.0;
        cy = ey > sy ? sy + dx / 2.0 : sy - dx / 2.0;
    } else {
        w = h = dy;
        cy = (sy + ey) / 2.0;
        cx = ex > sx ? sx + dy / 2.0 : sx - dy / 2.0;
    }
    if (w < 1.0 || h < 1.0)
        return -1;
    PathObject* path;
    PathBrushObject* brush;
    if (!BeginNewPath(*this, "円パス", path, brush))
        return 2;
    SetToolColours(*this, filled);
    bool made = true;
    const double rx = w / 2.0, ry = h / 2.0;
    const double kx = rx * kEllipseHandle, ky = ry * kEllipseHandle;
    // Top, right, bottom, left, clockwise on screen (y grows downwards).
    const double rows[4][6] = {
        {cx, cy - ry, cx - kx, cy - ry, cx + kx, cy - ry},
        {cx + rx, cy, cx + rx, cy - ky, cx + rx, cy + ky},
        {cx, cy + ry, cx + kx, cy + ry, cx - kx, cy + ry},
        {cx - rx, cy, cx - rx, cy + ky, cx - rx, cy - ky},
    };
    for (const auto& p : rows)
        made = made && AddPoint(*path, p[0], p[1], p[2], p[3], p[4], p[5], kPathHandleSymmetric, false, strokeRandom,
                                foreColor, brush);
    made = made && SetShapeFill(*this, *path, filled);
    return FinishNewPath(*this, strokeLayer, path, brush, made, false, false, false, false);
}
