#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectText.h"
#include "app/document/TransformRegion.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"

namespace {

constexpr int kCommandTextQuad = 116;
constexpr double kTiny = 1e-6;
// Supersampling of an anti-aliased commit: 3 x 3 samples per pixel.
constexpr uint8_t kAntialiasQuality = 1;

ModeToolBar* ToolBar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

void ShowWorkMemory()
{
    if (MainWindow* main = GetMainWindow())
        main->ShowWorkMemoryMessage();
}

void ShowError(int code)
{
    if (MainWindow* main = GetMainWindow())
        main->ShowError(code);
}

int64_t AsArgument(const void* object)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
}

void DeleteQuad(void* object)
{
    delete static_cast<TransformRegion*>(object);
}

int Sign(int v)
{
    return v < 0 ? -1 : 1;
}

// The integer bounds of four corners: floors, with right and bottom one past the largest.
VMRect CornerBounds(const double* c)
{
    double minX = c[0], maxX = c[0], minY = c[1], maxY = c[1];
    for (int i = 1; i < 4; i++) {
        minX = c[i * 2] < minX ? c[i * 2] : minX;
        maxX = c[i * 2] > maxX ? c[i * 2] : maxX;
        minY = c[i * 2 + 1] < minY ? c[i * 2 + 1] : minY;
        maxY = c[i * 2 + 1] > maxY ? c[i * 2 + 1] : maxY;
    }
    return VMRect(static_cast<int32_t>(std::floor(minX)), static_cast<int32_t>(std::floor(minY)),
                  static_cast<int32_t>(std::floor(maxX)) + 1, static_cast<int32_t>(std::floor(maxY)) + 1);
}

bool SameRect(const VMRect& a, const VMRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool WholePixelCorners(const double* c)
{
    for (int i = 0; i < 8; i++) {
        if (c[i] != std::floor(c[i]))
            return false;
    }
    return true;
}

// Clears area except the part of it that inner covers (inner empty or unset: all of it), in at most
// four bands: above, below, and to the left and right of inner.
void FillAround(KRPixel64* buffer, int width, int height, const VMRect& area, const VMRect& inner)
{
    const VMRect keep = RectIntersection(area, inner);
    if (keep.left >= keep.right || keep.top >= keep.bottom) {
        KRPixel64Fill(buffer, width, height, 0, area.left, area.top, area.right, area.bottom);
        return;
    }
    if (area.top < keep.top)
        KRPixel64Fill(buffer, width, height, 0, area.left, area.top, area.right, keep.top);
    if (keep.bottom < area.bottom)
        KRPixel64Fill(buffer, width, height, 0, area.left, keep.bottom, area.right, area.bottom);
    if (area.left < keep.left)
        KRPixel64Fill(buffer, width, height, 0, area.left, keep.top, keep.left, keep.bottom);
    if (keep.right < area.right)
        KRPixel64Fill(buffer, width, height, 0, keep.right, keep.top, area.right, keep.bottom);
}

void RefreshPreviewArea(DocumentWindow* document, const VMRect& area)
{
    MainWindow* main = GetMainWindow();
    PreviewWindow* preview = main ? main->previewWindow : nullptr;
    if (!preview || preview->shownDocument != document || !area.IsSet())
        return;
    VMRect touched;
    preview->DrawImage(&touched, &area);
    if (touched.IsSet() && preview->GetHandle()) {
        const RECT r = {touched.left, touched.top, touched.right, touched.bottom};
        InvalidateRect(preview->GetHandle(), &r, FALSE);
    }
}

// The lift's saved pixels of one object, the oldest such record of the entry.
SetImageDocumentHistoryProc* FindLiftRecord(KRHistoryData* entry, int layer, int subLayer)
{
    for (int i = entry ? entry->undoSteps.GetCount() - 1 : -1; i >= 0; i--) {
        auto* record = dynamic_cast<SetImageDocumentHistoryProc*>(entry->undoSteps[i]);
        if (record && record->layer == layer && record->subLayer == subLayer)
            return record;
    }
    return nullptr;
}

// The text's quad takes the new corners and shown area, with command 116 records of the quad before
// (front of the undo list) and after (end of the redo list).
void RecordTextQuad(DocumentWindow* document, KRHistoryData* entry, int layer, int subLayer, TextImeData& text,
                    const double* corners, const VMRect& shown)
{
    auto* undo = new RestoreCommandDocumentHistoryProc(document, kCommandTextQuad, layer, subLayer,
                                                       AsArgument(new TransformRegion(text.quad)));
    undo->releaseHeld = DeleteQuad;
    entry->undoSteps.InsertAt(0, undo);
    for (int c = 0; c < 4; c++)
        text.quad.corners[c] = KRVector2Dbl{corners[c * 2], corners[c * 2 + 1]};
    text.lastDrawn = shown;
    auto* redo = new CommandDocumentHistoryProc(document, kCommandTextQuad, layer, subLayer,
                                                AsArgument(new TransformRegion(text.quad)));
    redo->releaseHeld = DeleteQuad;
    entry->redoSteps.Add(redo);
}

// The tool the transform was entered from comes back once it ends; the switch resets every
// document's return tool.
void ReturnToToolAfterTransform(DocumentWindow& d)
{
    ModeToolBar* bar = ToolBar();
    const int tool = d.returnTool;
    if (tool == -1 || !bar)
        return;
    d.returnTool = -1;
    bar->SetToolMode(tool, true, &d);
}

} // namespace

// The two unscaled forms: an upright rectangle (identity or flips), or one whose source rows run
// along the canvas columns (a quarter turn, with or without a flip). The corners must match exactly;
// anything else is resampled.
bool DocumentWindow::GetExactTransform(KRMatrix3Int& intMatrix, KRMatrix4& pointMatrix, const VMRect& image,
                                       const VMRect& source, const VMRect& bounds, const double* c)
{
    (void)bounds;
    const int w = source.right - source.left;
    const int h = source.bottom - source.top;
    if (w < 1 || h < 1)
        return false;
    bool turned;
    int dx, dy;
    if (c[0] == c[6] && c[1] == c[3] && c[2] == c[4] && c[5] == c[7]) {
        dx = static_cast<int>(c[2] - c[0]);
        dy = static_cast<int>(c[7] - c[1]);
        if (std::abs(dx) + 1 != w || std::abs(dy) + 1 != h)
            return false;
        turned = false;
    } else if (c[0] == c[2] && c[1] == c[7] && c[3] == c[5] && c[6] == c[4]) {
        dx = static_cast<int>(c[6] - c[0]);
        dy = static_cast<int>(c[3] - c[1]);
        if (std::abs(dx) + 1 != h || std::abs(dy) + 1 != w)
            return false;
        turned = true;
    } else {
        return false;
    }
    const int sx = Sign(dx);
    const int sy = Sign(dy);
    // The first source pixel lands on the pixel holding corner 0.
    const int x0 = static_cast<int>(std::floor(c[0]));
    const int y0 = static_cast<int>(std::floor(c[1]));
    // Source pixel (i, j) counted from S's top-left sits in the image at (i + ox, j + oy).
    const int ox = source.left - image.left;
    const int oy = source.top - image.top;
    intMatrix = KRMatrix3Int();
    pointMatrix = KRMatrix4();
    pointMatrix.m[10] = 1.0;
    pointMatrix.m[15] = 1.0;
    if (!turned) {
        // Canvas (x, y) shows source (sx (x - x0), sy (y - y0)).
        intMatrix.m[0] = sx;
        intMatrix.m[6] = -sx * x0 + ox;
        intMatrix.m[4] = sy;
        intMatrix.m[7] = -sy * y0 + oy;
        pointMatrix.m[0] = sx;
        pointMatrix.m[12] = c[0] - sx * source.left;
        pointMatrix.m[5] = sy;
        pointMatrix.m[13] = c[1] - sy * source.top;
    } else {
        // The source's rows run along canvas y (sign sy), its columns along canvas x (sign sx).
        intMatrix.m[3] = sy;
        intMatrix.m[6] = -sy * y0 + ox;
        intMatrix.m[1] = sx;
        intMatrix.m[7] = -sx * x0 + oy;
        pointMatrix.m[4] = sx;
        pointMatrix.m[12] = c[0] - sx * source.top;
        pointMatrix.m[1] = sy;
        pointMatrix.m[13] = c[1] - sy * source.left;
    }
    intMatrix.m[8] = 1;
    return true;
}

// The point's unit position in S is carried onto the quad's edges, and the two lines joining the
// opposite edge points cross at the mapped point; a last column or row of S reaches corners 1 and 2.
void DocumentWindow::MapTransformPoint(double out[2], const double point[2])
{
    out[0] = point[0];
    out[1] = point[1];
    const VMRect& s = transformHasPaths ? transformPathBounds : transformSourceRect;
    if (s.left >= s.right || s.top >= s.bottom || (!transformHasPaths && !floatingImage))
        return;
    const double spanX = s.right - s.left - 1;
    const double spanY = s.bottom - s.top - 1;
    const double u = spanX < kTiny ? 0.0 : (point[0] - s.left) / spanX;
    const double v = spanY < kTiny ? 0.0 : (point[1] - s.top) / spanY;
    const double* c = transformCorners;
    const KRVector2Dbl a{c[0] + (c[2] - c[0]) * u, c[1] + (c[3] - c[1]) * u};
    const KRVector2Dbl b{c[6] + (c[4] - c[6]) * u, c[7] + (c[5] - c[7]) * u};
    const KRVector2Dbl cc{c[0] + (c[6] - c[0]) * v, c[1] + (c[7] - c[1]) * v};
    const KRVector2Dbl d{c[2] + (c[4] - c[2]) * v, c[3] + (c[5] - c[3]) * v};
    KRLine2Dbl ab, cd;
    ab.SetPoints(a, b, false, kTiny);
    cd.SetPoints(cc, d, false, kTiny);
    const double det = ab.a * cd.b - cd.a * ab.b;
    if (std::fabs(det) <= kTiny)
        return;
    out[0] = (ab.b * cd.c - cd.b * ab.c) / det;
    out[1] = (cd.a * ab.c - ab.a * cd.c) / det;
}

void DocumentWindow::RenderTransformImage(const KRPixel64* image, const VMRect& imageRect, const VMRect& sourceClip,
                                          bool exact, const KRMatrix3Int& intMatrix, bool quality)
{
    const int iw = imageRect.GetWidth();
    const int ih = imageRect.GetHeight();
    if (exact) {
        KRPixel64CopyTransformed(strokeBuffer, width, height, transformBounds.left, transformBounds.top, image, iw, ih,
                                 intMatrix, transformBounds.GetWidth(), transformBounds.GetHeight(), &sourceClip);
        return;
    }
    ModeToolBar* bar = ToolBar();
    const bool bilinear = quality && bar && bar->options.transformBilinear;
    const bool antialias = quality && bar && bar->options.transformAntialias;
    const bool boundary = bar && bar->options.transformBoundaryAlpha;
    UpdateTransformHull();
    const TransformHull& hull = transformHull;
    // The concave hull lists its inner corner last, which keeps the corners' own turn: the plain order
    // draws it.
    const int order = hull.kind == 3 ? kKRQuadCorners0123 : hull.kind;
    if (!quality) {
        // The preview: one nearest sample per pixel, source pixels copied as they are.
        KRPixel64DrawQuadNearest(strokeBuffer, width, height, image, iw, ih, hull.points, hull.units, order, &sourceClip,
                                 &sourceClip);
        return;
    }
    KRPixel64DrawQuad(strokeBuffer, width, height, image, iw, ih, hull.points, hull.units, order,
                      antialias ? kAntialiasQuality : 0, bilinear, &sourceClip, kKRQuadEdgeClamp, boundary, &sourceClip);
}

// Renders the transform: false when something failed (already reported) or, without paths, when
// nothing was lifted. The preview draws the floating image nearest-neighbour into the stroke buffer;
// the commit merges every taking-part object with its undo records into transformEntry.
bool DocumentWindow::ApplyTransform(bool commit)
{
    if (transformState == 0 || !strokeBuffer)
        return false;
    if (transformHasPaths) {
        UpdateTransformFrame(true, true);
        HideEditOverlays(false);
        const bool mapped = TransformPaths(commit);
        if (!mapped || !transformHasPixels) {
            UpdateEditOverlays(false, -1);
            UpdateTransformFrame(false, true);
            if (!mapped)
                return false;
            transformShownArea = transformBounds;
            return true;
        }
    }
    if (!floatingImage || !floatingImage->HasPixels())
        return false;
    if (commit) {
        // The commit renders, merges and uses the stroke buffer as it needs.
        transformFootprint.valid = 0;
        transformPreviewDrawn.valid = 0;
    }

    const VMRect& imageRect = floatingImage->rect;
    KRMatrix3Int intMatrix;
    KRMatrix4 pointMatrix;
    const bool exact =
        GetExactTransform(intMatrix, pointMatrix, imageRect, transformSourceRect, transformBounds, transformCorners);
    const VMRect sourceClip(transformSourceRect.left - imageRect.left, transformSourceRect.top - imageRect.top,
                            transformSourceRect.right - imageRect.left, transformSourceRect.bottom - imageRect.top);
    const int kind = transformSourceKind;
    const bool multi = transformHasPaths || kind == kTransformVisibleLayers;
    const bool grouped = transformLayerGroup > 0 || transformSubLayerGroup > 0;
    const VMRect canvas(0, 0, width, height);
    VMRect area = transformBounds;
    area.Union(transformShownArea);
    area = RectIntersection(area, canvas);
    // Where the floating image itself is rendered next, an exact copy from a source wholly inside the
    // image writes every pixel of its bounds, which then need no clearing first (an object-by-object
    // commit renders from other pixels and reads the buffer around them). Only between whole-pixel
    // corners: corners a fraction more than a whole number apart still pass as exact, but their bounds
    // hold a column or row the copy never reaches.
    const bool rendersImage = !commit || !(multi || grouped);
    const bool covers = rendersImage && exact && RectContains(imageRect, transformSourceRect) &&
                        WholePixelCorners(transformCorners) &&
                        SameRect(CornerBounds(transformCorners), transformBounds);
    if (area.left < area.right && area.top < area.bottom)
        FillAround(strokeBuffer, width, height, area, covers ? RectIntersection(transformBounds, canvas) : VMRect());

    bool ok = true;
    if (!commit) {
        RenderTransformImage(floatingImage->pixels, imageRect, sourceClip, exact, intMatrix, false);
        // What the stroke buffer now holds: an exact copy fills the bounds, a quad its hull (made by the render).
        TransformFootprint& drawn = transformPreviewDrawn;
        if (exact) {
            const VMRect& b = transformBounds;
            drawn.points[0] = KRVector2Dbl{double(b.left), double(b.top)};
            drawn.points[1] = KRVector2Dbl{double(b.right - 1), double(b.top)};
            drawn.points[2] = KRVector2Dbl{double(b.right - 1), double(b.bottom - 1)};
            drawn.points[3] = KRVector2Dbl{double(b.left), double(b.bottom - 1)};
        } else {
            for (int i = 0; i < 4; i++)
                drawn.points[i] = transformHull.points[i];
        }
        drawn.valid = 1;
        RedrawTransform(true, true, nullptr);
    } else if (multi || grouped) {
        // Every object is drawn again from its own lifted pixels, one after the other.
        uint8_t* savedMask = nullptr;
        if (grouped && !multi) {
            // The lift took the selection away; the pixels it cut out follow it, so it comes back while
            // the members render.
            for (int i = 0; transformEntry && i < transformEntry->undoSteps.GetCount(); i++) {
                auto* record = dynamic_cast<RestoreSelectDocumentHistoryProc*>(transformEntry->undoSteps[i]);
                if (record && !record->clear && record->mask) {
                    SetSelectionMask(record->mask, record->rect, false);
                    savedMask = record->mask;
                    break;
                }
            }
        }
        UpdateTransformHull();
        KRArray<TransformPart> members;
        int group = 0;
        if (multi) {
            CollectTransformWalk(members);
        } else if (transformSubLayerGroup > 0 || kind == kTransformSubLayerPixels) {
            group = transformSubLayerGroup;
            LayerObject* current = layers[currentLayer];
            for (int s = 0; s < current->GetSubLayerCount(); s++) {
                if (current->GetSubLayer(s))
                    members.Add(TransformPart{currentLayer, s, current->GetSubLayer(s)});
            }
        } else {
            group = transformLayerGroup;
            for (int i = 0; i < layers.GetCount(); i++)
                members.Add(TransformPart{i, -1, layers[i]});
        }
        bool pathLayerFlag = transformHasPaths != 0;
        for (int p = 0; !multi && p < members.GetCount() && !pathLayerFlag; p++) {
            LayerObject* object = members[p].object;
            pathLayerFlag = object->GetGroup() == group && !object->IsPath(false) && object->IsPathLayer(false);
        }
        VMRect touched;
        for (int p = 0; ok && p < members.GetCount(); p++) {
            LayerObject* object = members[p].object;
            if (multi && (object->IsPath(false) || object->IsPathLayer(false)))
                continue;
            ok = TransformLayerImage(touched, members[p].layer, members[p].subLayer, group, intMatrix, pointMatrix,
                                     sourceClip, exact, pathLayerFlag);
        }
        if (savedMask)
            ClearSelectionMask(false);
        if (ok && pivotChanged && pivotStorable)
            StoreTransformPivot(transformEntry);
        if (ok) {
            RedrawTransform(true, false, touched.IsSet() ? &touched : nullptr);
            RefreshPreviewArea(this, touched);
        }
    } else {
        RenderTransformImage(floatingImage->pixels, imageRect, sourceClip, exact, intMatrix, true);
        RedrawTransform(true, true, nullptr);
        LayerObject* current = layers[currentLayer];
        int sub = -1;
        LayerObject* target = current;
        if (kind == kTransformTextQuad || kind == kTransformSubLayerPixels) {
            const int s = current->GetCurrentSubLayer();
            if (current->GetSubLayerCount() > 0 && s >= 0 && s < current->GetSubLayerCount() && current->GetSubLayer(s)) {
                sub = s;
                target = current->GetSubLayer(s);
            }
        }
        const VMRect r = RectIntersection(transformBounds, canvas);
        if (r.left < r.right && r.top < r.bottom) {
            const int error = CommitStrokeBuffer(r, false, currentLayer, transformEntry, false, false, true, false,
                                                 nullptr, sub, false, false);
            if (error > 0) {
                ShowError(error);
                ok = false;
            }
            const bool pathFlag = kind != kTransformSubLayerPixels && current->IsPathLayer(false);
            SetImageDocumentHistoryProc* redo =
                ok ? SetImageDocumentHistoryProc::Create(this, r, currentLayer, sub, pathFlag) : nullptr;
            if (ok && !redo) {
                ShowWorkMemory();
                ok = false;
            }
            if (redo)
                transformEntry->redoSteps.Add(redo);
        }
        if (ok && target->IsText(false))
            RecordTextQuad(this, transformEntry, currentLayer, sub, static_cast<LayerObjectText*>(target)->text,
                           transformCorners, r);
        if (ok) {
            RefreshPreviewArea(this, r);
            if (pivotChanged && pivotStorable && toolMode == -1) {
                KRHistoryData* entry = transformEntry;
                if (!entry)
                    entry = new KRHistoryData();
                SetPivot(currentLayer, sub, pivotSet != 0, static_cast<float>(transformPivot[0]),
                         static_cast<float>(transformPivot[1]), false, entry, false);
                if (entry != transformEntry)
                    PushHistory(entry, true);
            }
        }
    }
    if (transformHasPaths) {
        UpdateEditOverlays(false, -1);
        UpdateTransformFrame(false, true);
    }
    if (!ok)
        return false;
    transformShownArea = transformBounds;
    return true;
}

// One object of a multi-object commit. Its lifted pixels come from its own record, not from the
// floating image, which holds all objects flattened into one.
bool DocumentWindow::TransformLayerImage(VMRect& areaOut, int layer, int subLayer, int group,
                                         const KRMatrix3Int& intMatrix, const KRMatrix4& pointMatrix,
                                         const VMRect& sourceClip, bool exact, bool pathLayerFlag)
{
    if (layer < 0 || layer >= layers.GetCount() || !floatingImage)
        return true;
    LayerObject* object = subLayer >= 0 ? layers[layer]->GetSubLayer(subLayer) : layers[layer];
    if (!object || object->IsPath(false))
        return true;
    if (group > 0 && transformSourceKind != kTransformPathLayer && object->GetGroup() != group)
        return true;
    const VMRect canvas(0, 0, width, height);
    auto* work = reinterpret_cast<KRPixel64*>(workPlane);
    const size_t canvasBytes = sizeof(KRPixel64) * static_cast<size_t>(width) * height;
    VMRect touched;
    LayerObjectText* text = object->IsText(false) ? static_cast<LayerObjectText*>(object) : nullptr;
    double newCorners[8] = {};
    if (text) {
        const TransformRegion& quad = text->text.quad;
        if (text->text.IsEmpty() || quad.sourceRect.right <= quad.sourceRect.left ||
            quad.sourceRect.bottom <= quad.sourceRect.top)
            return true;
        RenderTextToBuffer(&text->text, false, true);
        VMRect own;
        text->text.GetBounds(own);
        const VMRect copied = RectIntersection(own, canvas);
        if (copied.right <= copied.left || copied.bottom <= copied.top || !work)
            return true;
        KRPixel64Copy(work, copied.GetWidth(), copied.GetHeight(), 0, 0, strokeBuffer, width, height, copied.left,
                      copied.top, copied.GetWidth(), copied.GetHeight());
        for (int c = 0; c < 4; c++) {
            const double in[2] = {quad.corners[c].x, quad.corners[c].y};
            if (exact) {
                const double* m = pointMatrix.m;
                newCorners[c * 2] = in[0] * m[0] + in[1] * m[4] + m[12];
                newCorners[c * 2 + 1] = in[0] * m[1] + in[1] * m[5] + m[13];
            } else {
                MapTransformPoint(&newCorners[c * 2], in);
            }
        }
        touched = CornerBounds(newCorners);
        std::memset(strokeBuffer, 0, canvasBytes);
        KRMatrix3Int textMatrix;
        KRMatrix4 textPoints;
        if (GetExactTransform(textMatrix, textPoints, copied, own, touched, newCorners)) {
            KRPixel64CopyTransformed(strokeBuffer, width, height, touched.left, touched.top, work, copied.GetWidth(),
                                     copied.GetHeight(), textMatrix, touched.GetWidth(), touched.GetHeight(), nullptr);
        } else {
            ModeToolBar* bar = ToolBar();
            TransformRegion region;
            region.sourceRect = own;
            for (int c = 0; c < 4; c++)
                region.corners[c] = KRVector2Dbl{newCorners[c * 2], newCorners[c * 2 + 1]};
            region.bilinear = bar && bar->options.transformBilinear;
            region.antiAlias = bar && bar->options.transformAntialias;
            region.boundaryAlpha = bar && bar->options.transformBoundaryAlpha;
            region.Render(strokeBuffer, width, height, work, copied.GetWidth(), copied.GetHeight(), true);
        }
    } else {
        SetImageDocumentHistoryProc* lifted = FindLiftRecord(transformEntry, layer, subLayer);
        if (!lifted || !lifted->pixels || !work)
            return true;
        const VMRect saved = RectIntersection(lifted->rect, canvas);
        if (saved.right <= saved.left || saved.bottom <= saved.top)
            return true;
        KRPixel64Fill(strokeBuffer, width, height, 0, saved.left, saved.top, saved.right, saved.bottom);
        KRPixel64Copy(strokeBuffer, width, height, saved.left, saved.top, lifted->pixels, lifted->rect.GetWidth(),
                      lifted->rect.GetHeight(), saved.left - lifted->rect.left, saved.top - lifted->rect.top,
                      saved.GetWidth(), saved.GetHeight());
        if (!transformHasPaths && selectionMask && selectedCount > 0)
            KeepSelectedShare(strokeBuffer, selectionMask, width, saved);
        const VMRect& imageRect = floatingImage->rect;
        std::memset(work, 0, sizeof(KRPixel64) * static_cast<size_t>(imageRect.GetWidth()) * imageRect.GetHeight());
        KRPixel64Copy(work, imageRect.GetWidth(), imageRect.GetHeight(), 0, 0, strokeBuffer, width, height,
                      imageRect.left, imageRect.top, imageRect.GetWidth(), imageRect.GetHeight());
        std::memset(strokeBuffer, 0, canvasBytes);
        RenderTransformImage(work, imageRect, sourceClip, exact, intMatrix, true);
        touched = transformBounds;
    }

    areaOut.Union(touched);
    const VMRect r = RectIntersection(touched, canvas);
    if (r.left < r.right && r.top < r.bottom) {
        const int error =
            CommitStrokeBuffer(r, false, layer, transformEntry, false, false, false, false, nullptr, subLayer, false, false);
        if (error > 0) {
            ShowError(error);
            return false;
        }
        SetImageDocumentHistoryProc* redo = SetImageDocumentHistoryProc::Create(this, r, layer, subLayer, pathLayerFlag);
        if (!redo) {
            ShowWorkMemory();
            return false;
        }
        transformEntry->redoSteps.Add(redo);
    }
    if (text)
        RecordTextQuad(this, transformEntry, layer, subLayer, text->text, newCorners, r);
    return true;
}

// Undoes and drops the undo records a failed commit added, wherever they sit (pixel records go to the
// front, path records to the end), in the order an undo would run them, and its redo records after the
// mark; the lift's records (those in kept) stay, so that a cancel still restores what was cut out.
// Each record runs on its own: the object whose merge was refused for memory has a record that cannot
// run either (it would need the same tile), and it must not keep the objects merged before it from
// being restored.
static void DropCommitRecords(DocumentWindow& d, const KRArray<KRHistoryProc*>& kept, int redoMark)
{
    KRHistoryData* entry = d.transformEntry;
    if (!entry)
        return;
    const KRHistoryProc* const* first = kept.GetData();
    const KRHistoryProc* const* last = first + kept.GetCount();
    for (int i = 0; i < entry->undoSteps.GetCount();) {
        KRHistoryProc* record = entry->undoSteps[i];
        if (std::find(first, last, record) != last) {
            i++;
            continue;
        }
        KRHistoryData single;
        single.undoSteps.Add(record);
        entry->undoSteps.RemoveAt(i, 1);
        d.UndoHistoryData(&single);
    }
    while (entry->redoSteps.GetCount() > redoMark) {
        KRHistoryProc* record = entry->redoSteps[entry->redoSteps.GetCount() - 1];
        entry->redoSteps.RemoveAt(entry->redoSteps.GetCount() - 1, 1);
        delete record;
    }
}

// Ends the transform by rendering it into the objects as one undo entry. True when it ended (or none
// was open); false when the render failed, which leaves it open with its floating image and the
// lift's records, the failed commit's own changes rolled back.
bool DocumentWindow::CommitTransform()
{
    if (transformState == 0 || transformCommitting)
        return true;
    if (!transformForceApply && !IsTransformChanged()) {
        CancelTransform(true);
        return true;
    }
    const bool something = transformHasPaths ? (savedPoints.GetCount() > 0 || transformHasPixels)
                                             : floatingImage != nullptr;
    if (something) {
        if (!transformEntry)
            transformEntry = new KRHistoryData();
        // The lift's own undo records, told apart from the commit's should it fail.
        KRArray<KRHistoryProc*> kept;
        if (!kept.Copy(transformEntry->undoSteps)) {
            ShowWorkMemory();
            return false;
        }
        const int redoMark = transformEntry->redoSteps.GetCount();
        transformCommitting = 1;
        const bool applied = ApplyTransform(true);
        if (!applied) {
            DropCommitRecords(*this, kept, redoMark);
            transformCommitting = 0;
            // The stroke buffer holds what the failed render left; the preview draws it again.
            if (floatingImage)
                ApplyTransform(false);
            return false;
        }
        transformCommitting = 0;
        KRHistoryData* entry = transformEntry;
        transformEntry = nullptr;
        if (entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0)
            PushHistory(entry, true);
        else
            delete entry;
        delete floatingImage;
        floatingImage = nullptr;
    } else if (transformEntry) {
        UndoHistoryData(transformEntry);
        delete transformEntry;
        transformEntry = nullptr;
    }
    savedPoints.RemoveAll();
    savedGradations.RemoveAll();
    transformState = 0;
    HideEditOverlays(false);
    UpdateTransformFrame(true, true);
    if (something && transformShownArea.IsSet() && GetFrameBuffer())
        PresentRect(nullptr, &transformShownArea, true, true, false, false, false);
    ReturnToToolAfterTransform(*this);
    return true;
}

// Ends the transform with nothing changed: the pending entry is rolled back, which brings the lifted
// pixels, flags and selection back, and the points go back where they were. With storePivot a pivot
// moved or cleared meanwhile is still stored, as its own undo entry.
void DocumentWindow::CancelTransform(bool storePivot)
{
    if (transformState == 0)
        return;
    // The layers or the floating image change: the last preview's footprint no longer tells what the
    // composite shows.
    transformFootprint.valid = 0;
    transformPreviewDrawn.valid = 0;
    transformState = 0;
    HideEditOverlays(false);
    UpdateTransformFrame(true, true);
    if (transformEntry) {
        UndoHistoryData(transformEntry);
        delete transformEntry;
        transformEntry = nullptr;
    }
    // Only a transform of paths saved their points: the lists may still hold a path drag's copies.
    if (transformHasPaths)
        RestoreTransformPathPoints(true);
    savedPoints.RemoveAll();
    savedGradations.RemoveAll();
    delete floatingImage;
    floatingImage = nullptr;
    UpdateCanvas(nullptr, false, false);
    if (storePivot && pivotChanged && pivotStorable) {
        auto* entry = new KRHistoryData();
        if (StoreTransformPivot(entry))
            PushHistory(entry, true);
        else
            delete entry;
    }
    ReturnToToolAfterTransform(*this);
}
