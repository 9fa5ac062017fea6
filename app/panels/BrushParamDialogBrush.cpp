#include <cmath>

#include "app/panels/BrushParamDialog.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"

namespace {

// "BRls" is the brush list's tag too: both files hold brush records.
constexpr char kBrushTag[4] = {'B', 'R', 'l', 's'};
constexpr float kPatternSizeWithoutPicture = 16.0f; // side of the round stand-in mask of a pattern without a bitmap

KRBitmap* BitmapOf(const KRBitmapObject* picture)
{
    return picture ? picture->GetBitmap() : nullptr;
}

// The settings a slot, a kind record and the panel share; kind, pictures, name and id travel apart.
void CopyParameters(BrushObject& to, const BrushObject& from)
{
    to.minSize = from.minSize;
    to.size = from.size;
    to.sizeJitter = from.sizeJitter;
    to.minDensity = from.minDensity;
    to.density = from.density;
    to.interval = from.interval;
    to.pressureSize = from.pressureSize;
    to.pressureDensity = from.pressureDensity;
    to.buildUp = from.buildUp;
    to.smooth = from.smooth;
    to.blur = from.blur;
    to.angle = from.angle;
    to.angleJitter = from.angleJitter;
    to.followDirection = from.followDirection;
    to.textureScale = from.textureScale;
}

void SetPictureWithId(BrushObject& brush, KRBitmapObject* picture)
{
    brush.SetPicture(picture);
    brush.textureId = picture ? uint32_t(picture->id) : 0;
}

// Every record is read into a fresh brush and copied only when whole, so a record cut in the middle
// leaves its place as it was. applied counts the records taken.
bool ReadRecords(KRFile& file, int32_t version, BrushObject* records, int count, int* applied)
{
    for (int i = 0; i < count; i++) {
        BrushObject read;
        if (!read.Read(&file, version))
            return false;
        records[i] = read;
        (*applied)++;
    }
    return true;
}

} // namespace

// A pattern's sizes are percent of its picture's larger side; without a bitmap the pattern draws a
// 16-pixel disc, so its sizes shrink by the same 16 / 100.
double BrushSizeFactor(const BrushObject& brush)
{
    if (brush.kind != kBrushPattern)
        return 1.0;
    if (!BitmapOf(brush.picture))
        return kPatternSizeWithoutPicture / 100.0;
    return brush.GetPictureSide() / 100.0;
}

void ApplyBrushTipRule(BrushTip& tip, const BrushObject& brush)
{
    const double factor = BrushSizeFactor(brush);
    tip.minSize = float(brush.minSize * factor);
    tip.size = float(brush.size * factor);
    tip.sizeJitter = float(brush.sizeJitter * double(tip.size) / 100.0);
    tip.interval = float(brush.interval * 2 / 400.0);
    tip.minDensity = float((brush.pressureDensity ? brush.minDensity : 0) / 100.0);
    tip.density = float(brush.density / 100.0);
    tip.angle = brush.angle;
    tip.angleJitter = brush.angleJitter;
    tip.followDirection = brush.followDirection;
    tip.textureScale = brush.textureScale;
    tip.buildUp = brush.buildUp;
    tip.smooth = brush.smooth;
}

bool ApplyBrushMaskRule(BrushTip& tip, const BrushObject& brush)
{
    KRBitmap* bitmap = BitmapOf(brush.picture);
    if (brush.kind == kBrushPattern) {
        tip.texture = nullptr;
        if (bitmap)
            return tip.CreateImageMask(bitmap);
        return tip.CreateRoundMask(int32_t(kPatternSizeWithoutPicture), 0);
    }
    const auto side = int32_t(std::ceil(double(tip.size)));
    const bool built = tip.CreateRoundMask(side, brush.smooth ? brush.blur : -1);
    const bool tiled = brush.kind == kBrushTile && bitmap && bitmap->GetWidth() > 0 && bitmap->GetHeight() > 0 &&
                       brush.GetPictureSide() > 0;
    tip.texture = tiled ? bitmap : nullptr;
    return built;
}

BrushParamDialog::BrushParamDialog(HINSTANCE instance)
    : KRWin32DialogWindow(instance), currentTip(100), edgeTip(2), spareTip(100)
{
    slots[1].size = 32.0f;
    slots[3].size = 32.0f;
    for (int kind = 0; kind < kKindCount; kind++)
        kindRecords[kind].kind = kind;
    kindRecords[kBrushPattern].minSize = 0.0f;
    kindRecords[kBrushPattern].size = 100.0f;
}

// The recent list is normally given back in PreDestroy; a window never created still holds it.
BrushParamDialog::~BrushParamDialog()
{
    for (KRBitmapObject*& picture : recentPatterns) {
        if (picture)
            picture->Release();
        picture = nullptr;
    }
}

// A null return keeps the dirty mark, so the next request tries the mask again.
BrushTip* BrushParamDialog::GetCurrentBrush(BrushObject* target, int kindOverride)
{
    BrushObject temporary;
    BrushObject& brush = target ? *target : temporary;
    FillFromPanel(brush);
    brush.kind = kindOverride < 0 ? currentKind : kindOverride;
    KRBitmapObject* picture = nullptr;
    if (brush.kind == kBrushPattern || brush.kind == kBrushTile)
        picture = kindRecords[brush.kind].picture;
    SetPictureWithId(brush, picture);
    if (kindOverride >= 0)
        return MakeBrushTip(brush);
    if (picture)
        UsePattern(picture);
    ApplyBrushTipRule(currentTip, brush);
    if (currentTipDirty) {
        if (!ApplyBrushMaskRule(currentTip, brush))
            return nullptr;
        currentTipDirty = 0;
    }
    return &currentTip;
}

BrushTip* BrushParamDialog::MakeBrushTip(const BrushObject& brush)
{
    ApplyBrushTipRule(spareTip, brush);
    return ApplyBrushMaskRule(spareTip, brush) ? &spareTip : nullptr;
}

// Built once, with the density control's value at its first request.
BrushTip* BrushParamDialog::GetEdgeTip()
{
    if (!edgeTipDirty)
        return &edgeTip;
    edgeTip.minSize = 0.0f;
    edgeTip.size = 2.0f;
    edgeTip.interval = 0.1f;
    edgeTip.minDensity = 0.0f;
    BrushObject panel;
    FillFromPanel(panel);
    edgeTip.density = float(panel.density / 100.0);
    edgeTip.buildUp = 0;
    edgeTip.smooth = 1;
    if (!edgeTip.CreateRoundMask(2, 0))
        return nullptr;
    edgeTipDirty = 0;
    return &edgeTip;
}

// The size the next dab has, by the tip rule: a pattern at its picture's scale, and one without a
// bitmap as the 16-pixel disc it stamps.
int BrushParamDialog::GetBrushSize()
{
    BrushObject panel;
    FillFromPanel(panel);
    panel.kind = currentKind;
    if (currentKind == kBrushPattern)
        panel.SetPicture(kindRecords[kBrushPattern].picture);
    return int(std::ceil(double(float(panel.size * BrushSizeFactor(panel)))));
}

bool BrushParamDialog::GetPressureChecks(bool& size, bool& density)
{
    if (!ready)
        return false;
    size = pressureSizeBox->GetCheck();
    density = pressureDensityBox->GetCheck();
    return true;
}

// Pictures that drop off the end are compressed: they may not be drawn with again for a long time.
void BrushParamDialog::UsePattern(KRBitmapObject* picture)
{
    int found = -1;
    for (int i = 0; i < kRecentPatternCount && recentPatterns[i]; i++) {
        if (recentPatterns[i] == picture) {
            found = i;
            break;
        }
    }
    if (found == 0)
        return;
    if (found > 0) {
        for (int i = found; i > 0; i--)
            recentPatterns[i] = recentPatterns[i - 1];
        recentPatterns[0] = picture;
        return;
    }
    KRBitmapObject* dropped = recentPatterns[kRecentPatternCount - 1];
    if (dropped) {
        if (KRBitmap* bitmap = dropped->GetBitmap())
            bitmap->Compress();
        dropped->Release();
    }
    for (int i = kRecentPatternCount - 1; i > 0; i--)
        recentPatterns[i] = recentPatterns[i - 1];
    picture->AddRef();
    recentPatterns[0] = picture;
}

// The slot keeps its name, picture id, preview and list place; everything that draws is copied.
void BrushParamDialog::SetBrush(const BrushObject* brush)
{
    if (!brush || currentSlot < 0 || currentSlot >= kSlotCount)
        return;
    BrushObject& slot = slots[currentSlot];
    CopyParameters(slot, *brush);
    slot.kind = brush->kind;
    slot.SetPicture(brush->picture);
    LoadBrushSlot();
}

void BrushParamDialog::SaveBrushSlot()
{
    if (currentSlot < 0 || currentSlot >= kSlotCount || currentKind < 0 || currentKind >= kKindCount)
        return;
    StoreControls();
    BrushObject& slot = slots[currentSlot];
    const BrushObject& record = kindRecords[currentKind];
    CopyParameters(slot, record);
    slot.kind = currentKind;
    SetPictureWithId(slot, record.picture);
}

void BrushParamDialog::LoadBrushSlot()
{
    if (currentSlot < 0 || currentSlot >= kSlotCount)
        return;
    const BrushObject& slot = slots[currentSlot];
    const int kind = slot.kind;
    if (kind < 0 || kind >= kKindCount)
        return;
    BrushObject& record = kindRecords[kind];
    CopyParameters(record, slot);
    record.SetPicture(slot.picture);
    record.textureId = slot.textureId;
    if (!ready)
        return;
    kindRadio->SetSelection(kind - 1);
    SetKind(kind);
}

void BrushParamDialog::LoadSettings()
{
    if (ReadSettings()) {
        SetPictureWithId(kindRecords[kBrushTile], kindRecords[kBrushPattern].picture);
    } else if (KRBitmapObject* first = FirstTexturePicture(mainWindow)) {
        SetPictureWithId(kindRecords[kBrushPattern], first);
        SetPictureWithId(kindRecords[kBrushTile], first);
    }
    if (currentSlot < 0 || currentSlot >= kSlotCount)
        return;
    if (ready)
        slotRadio->SetSelection(currentSlot);
    LoadBrushSlot();
}

bool BrushParamDialog::ReadSettings()
{
    if (settingsPath.IsEmpty())
        return false;
    SettingsFilePtr file(KRWin32OpenFile(settingsPath.GetData(), 0));
    return file && ReadSettingsFrom(*file) == kSettingsFieldCount;
}

int BrushParamDialog::ReadSettingsFrom(KRFile& file)
{
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, kBrushTag, &version) || version > uint32_t(kBrushRecordVersion))
        return 0;
    int applied = 0;
    const int32_t slot = file.ReadInt32(-1);
    if (!file.ok || slot < 0 || slot >= kSlotCount)
        return applied;
    currentSlot = slot;
    applied++;
    if (!ReadRecords(file, int32_t(version), slots, kSlotCount, &applied))
        return applied;
    const int32_t kind = file.ReadInt32(-1);
    if (!file.ok || kind < 0 || kind >= kKindCount)
        return applied;
    currentKind = kind;
    applied++;
    if (!ReadRecords(file, int32_t(version), kindRecords, kKindCount, &applied))
        return applied;
    const int32_t patternKind = file.ReadInt32(-1);
    if (!file.ok || (patternKind != kBrushPattern && patternKind != kBrushTile))
        return applied;
    lastPatternKind = patternKind;
    return applied + 1;
}

bool BrushParamDialog::WriteSettings()
{
    SaveBrushSlot();
    if (settingsPath.IsEmpty())
        return false;
    return ReplaceSettingsFile(settingsPath, [this](KRFile& out) { return WriteSettingsTo(out); });
}

bool BrushParamDialog::WriteSettingsTo(KRFile& out)
{
    if (!WriteSettingsHeader(out, kBrushTag, uint32_t(kBrushRecordVersion)) || !out.WriteInt32(currentSlot))
        return false;
    for (const BrushObject& slot : slots) {
        if (!slot.Write(&out, true, true))
            return false;
    }
    if (!out.WriteInt32(currentKind))
        return false;
    for (const BrushObject& record : kindRecords) {
        if (!record.Write(&out, true, true))
            return false;
    }
    return out.WriteInt32(lastPatternKind);
}
