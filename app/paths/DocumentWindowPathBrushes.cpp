// The document's path brushes: every segment of a path strokes with a PathBrushObject its start point
// holds, and pathBrushes lists the brushes in use so that equal ones are shared and the file writes
// each once. The list holds one reference per entry; an entry whose count is 1 is used by nothing else
// and leaves the list the next time a brush is registered.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/panels/BrushWindow.h"
#include "app/paths/PathPointAttributes.h"
#include "app/shell/MainWindow.h"

namespace {

// The main window's default path brush instead of the panel's brush.
constexpr int kDefaultPathBrush = -2;
// The panel's brush made a tile brush with its texture.
constexpr int kPanelTileBrush = 2;

// The smallest and largest sizes a scaled brush may take: a pattern brush draws its picture and needs
// a whole pixel, a disc may shrink to a fifth of one.
constexpr double kPatternSizeMax = 200.0;
constexpr double kPatternSizeMin = 1.0;
constexpr double kBrushSizeMax = 100.0;
constexpr float kBrushSizeMin = 0.2f;
// Sizes closer than this to the old ones change nothing.
constexpr float kSizeUnchanged = 0.0001f;

double Clamp(double value, double low, double high)
{
    return value < low ? low : (value > high ? high : value);
}

// The sizes of the brush scaled: each product rounded to single precision, then held between the
// kind's bounds. False when neither moves by the smallest change.
bool ScaleSizes(const PathBrushObject& brush, double add, double factor, float& minSize, float& size)
{
    const bool pattern = brush.kind == kBrushPattern;
    const double high = pattern ? kPatternSizeMax : kBrushSizeMax;
    const double low = pattern ? kPatternSizeMin : double(kBrushSizeMin);
    minSize = float(Clamp(double(float((brush.minSize + add) * factor)), 0.0, high));
    size = float(Clamp(double(float((brush.size + add) * factor)), low, high));
    return std::fabs(minSize - brush.minSize) >= kSizeUnchanged || std::fabs(size - brush.size) >= kSizeUnchanged;
}

} // namespace

bool IsPathBrushScaled(const PathBrushObject& brush, double factor)
{
    float minSize = 0.0f;
    float size = 0.0f;
    return ScaleSizes(brush, 0.0, factor, minSize, size);
}

// Step 1 draws the seed the creation tools give the new path's segments; the tip and the pressure
// options are those the path will be stroked with.
PathBrushObject* DocumentWindow::CreatePathBrush(int kind, bool registerBrush)
{
    MainWindow* main = GetMainWindow();
    if (main)
        strokeRandom = main->DrawSeed();
    BrushWindow* brushes = main ? main->brushParamWindow : nullptr;
    if (kind == kDefaultPathBrush) {
        strokeTip = brushes && main ? brushes->MakeBrushTip(main->defaultPathBrush) : nullptr;
        strokeErase = 0;
    } else {
        if (brushes)
            strokeTip = kind == kPanelTileBrush ? brushes->GetCurrentBrushOfKind(&strokeBrush, kBrushTile)
                                                : brushes->GetCurrentBrush(&strokeBrush);
        else
            strokeTip = nullptr;
        const int slot = brushes ? brushes->GetCurrentSlot() : 0;
        strokeErase = slot == 2 || slot == 3 ? 1 : 0;
    }
    // Without the check boxes (no tablet) the pressure of a path's profile and tapers counts fully.
    bool size = true;
    bool density = true;
    if (brushes)
        brushes->GetPressureChecks(size, density);
    strokePressureSize = size ? 1 : 0;
    strokePressureDensity = density ? 1 : 0;

    auto* made = new PathBrushObject(kind == kDefaultPathBrush && main ? main->defaultPathBrush : strokeBrush);
    made->legacyA = 0;
    made->legacyB = 0;
    made->tableNumber = 0;
    made->pressureSize = strokePressureSize;
    made->pressureDensity = strokePressureDensity;

    PathBrushObject* result = nullptr;
    for (int i = 0; i < pathBrushes.GetCount() && !result; i++) {
        if (pathBrushes[i] && pathBrushes[i]->Matches(*made))
            result = pathBrushes[i];
    }
    if (result) {
        delete made;
    } else {
        if (registerBrush && !AddPathBrush(made)) {
            delete made;
            return nullptr;
        }
        result = made;
    }
    result->AddRef();
    return result;
}

// Walking from the end lets the entries that nothing else holds leave without disturbing the part of
// the list still to visit. The list is grown only after the walk: a refusal then leaves the brush's
// count alone, so the caller still owns exactly what it owned.
bool DocumentWindow::AddPathBrush(PathBrushObject* brush)
{
    if (!brush)
        return true;
    for (int i = pathBrushes.GetCount() - 1; i >= 0; i--) {
        PathBrushObject* entry = pathBrushes[i];
        if (entry == brush)
            return true;
        if (entry && entry->refCount == 1) {
            pathBrushes.RemoveAt(i, 1);
            entry->Release();
        }
    }
    if (pathBrushes.Add(brush) < 0)
        return false;
    brush->AddRef();
    return true;
}

// The result carries no reference for the caller: it is the given brush, an entry of the list, or a
// new entry that only the list holds until the caller's points take it. Null for a null brush, and
// when the new entry cannot be listed.
PathBrushObject* DocumentWindow::GetScaledPathBrush(PathBrushObject* brush, double add, double factor)
{
    if (!brush)
        return nullptr;
    float minSize = 0.0f;
    float size = 0.0f;
    if (!ScaleSizes(*brush, add, factor, minSize, size))
        return brush;

    // The brush itself stands in for the scaled one while the list is searched.
    const float oldMinSize = brush->minSize;
    const float oldSize = brush->size;
    brush->minSize = minSize;
    brush->size = size;
    PathBrushObject* found = nullptr;
    for (int i = 0; i < pathBrushes.GetCount() && !found; i++) {
        if (pathBrushes[i] && pathBrushes[i] != brush && pathBrushes[i]->Matches(*brush))
            found = pathBrushes[i];
    }
    brush->minSize = oldMinSize;
    brush->size = oldSize;
    if (found)
        return found;

    auto* scaled = new PathBrushObject(*brush);
    scaled->legacyA = brush->legacyA;
    scaled->legacyB = brush->legacyB;
    scaled->tableNumber = 0;
    scaled->minSize = minSize;
    scaled->size = size;
    if (pathBrushes.Add(scaled) < 0) {
        delete scaled;
        return nullptr;
    }
    scaled->AddRef();
    return scaled;
}
