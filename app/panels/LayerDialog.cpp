/*
 * Translates between the rows of the layer list and the document's layers and sub-layers, and
 * decides the titles, menus and enabled items that follow from a row. ShownParent is the base of
 * the row arithmetic: it tells whether the current layer is expanded and by how many rows.
 * GetLayerOfRow and the two GetRowOf methods are inverses built on it, so a change to the row
 * layout must be made in all of them. The menu rules work on menuLayer and menuSubLayer, which
 * must be set before items are queried. The sub-layer option is saved and loaded here, and the row
 * tints are mixed here.
 */
#include "app/panels/LayerDialog.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectText.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"

namespace {

constexpr char kLayerTag[4] = {'L', 'A', 'y', 'r'};
constexpr uint32_t kLayerVersion = 0;

// The context menus.
constexpr int kMenuRasterLayer = 130;
constexpr int kMenuTextLayer = 178;
constexpr int kMenuPathLayer = 181;
constexpr int kMenuPathSubLayer = 182;
constexpr int kMenuTextSubLayer = 183;
constexpr int kMenuRasterSubLayer = 184;

// faceSixteenths must lie between 0 and 16, and the highlight gets the rest. With 13, a face
// channel of 240 and a highlight of 255 give 195 + 47 = 242. Each share is rounded down
// separately, so two channels of 255 give 207 + 47 = 254. The result is always opaque.
uint32_t MixChannels(uint32_t face, uint32_t highlight, int faceSixteenths)
{
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t f = (face >> shift) & 0xFF;
        const uint32_t h = (highlight >> shift) & 0xFF;
        const uint32_t channel = f * faceSixteenths / 16 + h * (16 - faceSixteenths) / 16;
        result |= (channel & 0xFF) << shift;
    }
    return result;
}

} // namespace

void LayerDialog::UpdatePropertyControls()
{
    UpdateBlendMode();
    UpdateOpacity();
    UpdateMaskCheck();
    UpdateProtectOpacityCheck();
}

// Sets count to 0 before any check, so callers may use it even when the answer is null. At most
// one layer, the current one, is ever expanded.
LayerObject* LayerDialog::ShownParent(int* count) const
{
    *count = 0;
    if (!document || !subLayerOption)
        return nullptr;
    const int current = document->currentLayer;
    if (current < 0 || current >= document->layers.GetCount())
        return nullptr;
    LayerObject* layer = document->layers[current];
    if (!layer || !layer->HasSubLayers(false))
        return nullptr;
    *count = layer->GetSubLayerCount();
    return layer;
}

int LayerDialog::GetRowCount() const
{
    if (!document)
        return 0;
    int count = 0;
    ShownParent(&count);
    return document->layers.GetCount() + count;
}

// row goes in as a list row and comes out as a layer index; on false neither argument is changed.
// With five layers, layer 1 current and three sub-layers shown, rows 0 and 1 are layers 0 and 1,
// row 3 is sub-layer 1 of layer 1, and row 5 is layer 2.
bool LayerDialog::GetLayerOfRow(int& row, int& subLayer) const
{
    if (!document || row < 0 || row >= GetRowCount())
        return false;
    int count = 0;
    const int current = ShownParent(&count) ? document->currentLayer : -1;
    subLayer = -1;
    if (current < 0 || row <= current)
        return true;
    if (row <= current + count) {
        subLayer = row - current - 1;
        row = current;
    } else {
        row -= count;
    }
    return true;
}

int LayerDialog::GetRowOfLayer(int layer, bool toSubLayer) const
{
    if (!document || layer < 0 || layer >= document->layers.GetCount())
        return -1;
    int count = 0;
    LayerObject* parent = ShownParent(&count);
    if (!parent)
        return layer;
    const int current = document->currentLayer;
    // In the same example layer 2 is at row 2 + 3 = 5, and layer 1 with sub-layer 1 current is at
    // row 1 + 1 + 1 = 3. Without a current sub-layer the layer's own row is the answer.
    if (layer == current) {
        const int sub = parent->GetCurrentSubLayer();
        return toSubLayer && sub >= 0 ? layer + sub + 1 : layer;
    }
    return layer < current ? layer : layer + count;
}

int LayerDialog::GetRowOfSubLayer(int layer, int subLayer) const
{
    int count = 0;
    // This test comes first, so even a negative sub-layer gets -1 when the layer is not the
    // expanded one.
    if (!ShownParent(&count) || layer != document->currentLayer)
        return -1;
    if (subLayer < 0)
        return layer;
    return subLayer < count ? layer + subLayer + 1 : -1;
}

// The name is kept in code page 932, so the separators are the same full-width characters in it.
KRString LayerDialog::GetTitleText(int row) const
{
    KRString title("レイヤー");
    int layer = row;
    int subLayer = -1;
    // The row is copied into layer because GetLayerOfRow overwrites it. An invalid row leaves the
    // bare window title.
    if (!GetLayerOfRow(layer, subLayer) || !document->layers[layer])
        return title;
    LayerObject* object = document->layers[layer];
    title = title + "：" + object->GetName();
    if (subLayer >= 0) {
        if (LayerObject* sub = object->GetSubLayer(subLayer))
            title = title + "＞" + sub->GetName();
    }
    return title;
}

// A missing object still gets a menu: the raster one for a layer row, the path one for a sub-layer row.
int LayerDialog::GetContextMenuId(int layer, int subLayer) const
{
    LayerObject* object = document && layer >= 0 && layer < document->layers.GetCount() ? document->layers[layer]
                                                                                          : nullptr;
    if (subLayer < 0) {
        // The argument true also accepts objects that are no longer live, so they keep the menu of
        // their kind; IsMenuItemEnabled then separates the two states with false.
        if (object && object->IsText(true))
            return kMenuTextLayer;
        if (object && object->IsPathLayer(true))
            return kMenuPathLayer;
        return kMenuRasterLayer;
    }
    LayerObject* sub = object ? object->GetSubLayer(subLayer) : nullptr;
    if (!sub || sub->IsPath(true))
        return kMenuPathSubLayer;
    return sub->IsText(true) ? kMenuTextSubLayer : kMenuRasterSubLayer;
}

bool LayerDialog::IsMenuItemEnabled(int id) const
{
    // A target that cannot be resolved disables nothing.
    if (!document || menuLayer < 0 || menuLayer >= document->layers.GetCount() || !document->layers[menuLayer])
        return true;
    LayerObject* parent = document->layers[menuLayer];
    const bool onSubLayer = menuSubLayer >= 0;
    LayerObject* object = onSubLayer ? parent->GetSubLayer(menuSubLayer) : parent;
    if (!object)
        return true;
    // Position rules compare the object with its own level: sub-layers with their parent's
    // sub-layers, layers with the document's layers.
    const int siblings = onSubLayer ? parent->GetSubLayerCount() : document->layers.GetCount();
    const int index = onSubLayer ? menuSubLayer : menuLayer;
    const bool several = siblings > 1;
    // Ids not named in this branch or the path layer branch fall through to the common rules at
    // the end. The path sub-layer branch answers for every id itself, so the common rules never
    // see those.
    if (object->IsText(true)) {
        const bool live = object->IsText(false);
        // The reverts are offered only when there is something to revert.
        TextImeData& text = static_cast<LayerObjectText*>(object)->text;
        switch (id) {
        case 32970: return live;
        case 32899: return !live;
        case 32900: return live && !text.IsEmpty() && text.quad.IsTransformed();
        case 32901: return live && !text.IsEmpty() && text.HasCharOffsets();
        default: break;
        }
    } else if (object->IsPathLayer(true)) {
        const bool live = object->IsPathLayer(false);
        if (id == 33024)
            return live;
        if (id == 33025)
            return !live;
    } else if (object->IsPath(true)) {
        const bool live = object->IsPath(false);
        switch (id) {
        case 33228: return live;
        case 33229: return !live;
        case 33215:
        case 33216: return several && index > 0;
        case 33217:
        case 33218: return several && index < siblings - 1;
        case 33220: return several;
        default: return true;
        }
    }
    switch (id) {
    case 32775:
    case 32864: return several;
    case 32846:
    // Index 0 is the top, so these need a neighbour above and the next pair one below. The last of
    // three objects gets the first pair but not the second.
    case 32847: return several && index > 0;
    case 32848:
    case 32849: return several && index < siblings - 1;
    case 32855: return !onSubLayer && several && index < siblings - 1;
    case 33231: {
        if (!onSubLayer || !several || index >= siblings - 1)
            return false;
        // Needs a sub-layer directly below that is not a live path; the index check above
        // guarantees that index + 1 is in range.
        LayerObject* below = parent->GetSubLayer(index + 1);
        return below && !below->IsPath(false);
    }
    default: return true;
    }
}

bool LayerDialog::ReadSettings(KRFile& file)
{
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, kLayerTag, &version) || version != kLayerVersion)
        return false;
    int32_t value = 0;
    if (file.Read(&value, 4) != 4)
        return false;
    // Assigned only after the whole read has succeeded, so a refused or short file keeps the
    // present option. Any non-zero value counts as 1.
    subLayerOption = value != 0 ? 1 : 0;
    return true;
}

bool LayerDialog::WriteSettings(KRFile& file) const
{
    return WriteSettingsHeader(file, kLayerTag, kLayerVersion) && file.WriteUInt32(subLayerOption ? 1 : 0);
}

bool LayerDialog::ReadSettingsFile()
{
    SettingsFilePtr file(KRWin32OpenFile(settingsPath.GetData(), 0));
    return file && ReadSettings(*file);
}

bool LayerDialog::WriteSettingsFile() const
{
    return ReplaceSettingsFile(settingsPath, [this](KRFile& out) { return WriteSettings(out); });
}

uint32_t LayerDialog::LightTint(uint32_t face, uint32_t highlight)
{
    // Thirteen sixteenths of the face colour and three of the highlight; MediumTint takes half of
    // each.
    return MixChannels(face, highlight, 13);
}

uint32_t LayerDialog::MediumTint(uint32_t face, uint32_t highlight)
{
    return MixChannels(face, highlight, 8);
}
