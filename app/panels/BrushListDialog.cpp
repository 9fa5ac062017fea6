#include "app/panels/BrushListDialog.h"

#include "app/document/BrushTip.h"
#include "app/panels/BrushParamDialog.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

const PictureListPanelWords kBrushListWords = {
    BrushListDialog::kDialogId,
    BrushListDialog::kListId,
    BrushListDialog::kToolWindowIndex,
    L"ブラシリスト",
    "BrushList.dat",
    {'B', 'R', 'l', 's'},
    {'B', 'R', 't', 'b'},
    uint32_t(kBrushRecordVersion),
    uint32_t(kBrushRecordVersion),
    "ブラシタブデータ",
    "btd",
    131,
    175,
    {32771, 32774, 32777, 32779, 32803, 32979, 32980},
    {32789, 32791},
    "変更するブラシの名前を入力してください",
    1,
    kBrushNameMax,
    "「%s」ブラシを削除しますか？",
    "ブラシ削除の確認",
};

// Grid style: cells dragged onto cells, vertical scrolling; notifications of presses and right presses.
constexpr int kListStyle = KRWin32DialogItemPictureList::kDragWithin | KRWin32DialogItemPictureList::kVerticalScroll;
constexpr int kListNotify =
    KRWin32DialogItemPictureList::kNotifyPress | KRWin32DialogItemPictureList::kNotifyRightPress;
constexpr int kCaptionFontHeight = -8;
// Entry of KRWin32SysColors.
constexpr int kButtonFace = 0;

// The default tabs: a tab of hard-edged and one of soft-edged round brushes of these sizes.
constexpr int kDefaultSizes[] = {1, 2, 4, 8, 12, 16, 20, 30, 40, 60, 80, 100};
struct DefaultTab {
    const char* name;
    const char* brushName; // formatted with the size
    int blur;
};
constexpr DefaultTab kDefaultTabs[] = {{"円形", "円形%.1f", 0}, {"ぼかし", "ぼかし%.1f", 100}};

// A brush record's fewest bytes by version: 49 for version 0; version 1 adds the pressure-size,
// follow-direction and texture-scale fields, version 2 the picture id.
int64_t MinBrushRecordBytes(uint32_t version)
{
    return version >= 2 ? 59 : version >= 1 ? 55 : 49;
}

} // namespace

BrushListDialog::BrushListDialog(HINSTANCE instance) : PictureListPanelOf(instance, kBrushListWords) {}

BrushListDialog::~BrushListDialog()
{
    if (captionFont)
        DeleteObject(captionFont);
}

BrushListDialog* BrushListDialog::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    KRWin32DialogItem* items[1] = {
        new KRWin32DialogItemPictureList(kListId, kCellWidth, kCellHeight, kListStyle, kListNotify)};
    auto* dialog = new BrushListDialog(main->GetInstance());
    if (!dialog->CreatePanel(main, items, 1)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

bool BrushListDialog::PostCreateItems()
{
    captionFont = CreateIconTitleFont(kCaptionFontHeight);
    return captionFont != nullptr;
}

void BrushListDialog::PreDestroyItems()
{
    if (captionFont)
        DeleteObject(captionFont);
    captionFont = nullptr;
}

// The preview is the tip stamped once in the middle of a button-face square, in grey. A plain hard
// disc is stamped at its own size; anything softer or textured at half its size in tenths of a
// pixel, so that large soft brushes still show their edge.
int BrushListDialog::AddBrush(const char* name, const BrushObject* brush, int tab)
{
    if (ResolveTab(tab) < 0)
        return -1;
    BrushObject source;
    BrushTip* tip = nullptr;
    BrushTip* made = nullptr;
    if (brush) {
        source = *brush;
        tip = made = brush->CreateBrushTip();
    } else {
        BrushWindow* settings = mainWindow ? mainWindow->brushParamWindow : nullptr;
        if (!settings)
            return -1;
        tip = settings->GetCurrentBrush(&source);
        auto* dialog = dynamic_cast<BrushParamDialog*>(settings);
        if (dialog && dialog->currentKind >= 0 && dialog->currentKind < BrushParamDialog::kKindCount)
            source = dialog->kindRecords[dialog->currentKind];
    }
    if (!tip)
        return -1;

    KRBitmap picture(kPreviewSide, kPreviewSide);
    KRWin32InitSysColors();
    picture.Fill(kPreviewSide, kPreviewSide, KRWin32SysColors[kButtonFace]);
    uint32_t* pixels = picture.GetPixels();
    if (pixels) {
        const int centre = kPreviewSide / 2;
        if (!tip->isPicture && !tip->texture && !source.smooth)
            tip->DrawPreview(pixels, kPreviewSide, kPreviewSide, centre, centre);
        else
            tip->DrawPreviewFine(pixels, kPreviewSide, kPreviewSide, centre * 10, centre * 10,
                                 int32_t(tip->size * 10.0f * 0.5f));
    }
    delete made;
    KRBitmap* grey = pixels ? picture.CreateGrayscale() : nullptr;
    if (!grey)
        return -1;
    auto* preview = new KRBitmapObject(grey, name);
    preview->id = 0;
    BrushObject copy(source);
    copy.SetName(name ? name : "");
    copy.SetPreview(preview);
    return AddEntry(copy, tab);
}

KRBitmapObject* BrushListDialog::FindPatternImage(uint32_t id)
{
    for (int t = 0; t < tabs.GetCount(); t++) {
        const KRArray<BrushObject>& brushes = tabs[t].entries;
        for (int i = 0; i < brushes.GetCount(); i++) {
            KRBitmapObject* picture = brushes[i].picture;
            if (picture && uint32_t(picture->id) == id)
                return picture;
        }
    }
    return nullptr;
}

void BrushListDialog::AddDefaultContent()
{
    for (const DefaultTab& group : kDefaultTabs) {
        const int tab = InsertTab(group.name, -1);
        if (tab < 0)
            continue;
        for (int size : kDefaultSizes) {
            BrushObject brush;
            brush.size = float(size);
            brush.blur = group.blur;
            KRString name = KRFormatString(group.brushName, double(size));
            if (name.IsEmpty())
                name = "ブラシ";
            AddBrush(name.GetData(), &brush, tab);
        }
    }
}

PictureListPanelCell* BrushListDialog::NewCell(int tab, int entry)
{
    return new PictureListItemBrush(this, tab, entry);
}

void BrushListDialog::PickEntry(int entry)
{
    const int tab = GetShownTab();
    BrushObject* brush = GetEntry(entry, tab);
    if (!brush)
        return;
    if (BrushWindow* settings = mainWindow ? mainWindow->brushParamWindow : nullptr)
        settings->SetBrush(brush);
    SetSelectedEntry(tab, entry);
}

// Pattern pictures are grey and at most kPatternSideMax a side, previews grey and 50 x 50: a
// chunk that says otherwise, or holds more bytes than the file has left, is refused unread.
bool BrushListDialog::ReadEntry(KRFile& file, uint32_t version, int tab)
{
    KRBitmapChunkLimits picture;
    picture.maxWidth = picture.maxHeight = kPatternSideMax;
    picture.paletted = true;
    picture.maxPackedLength = BytesLeft(file);
    KRBitmapChunkLimits preview = picture;
    preview.minWidth = preview.maxWidth = preview.minHeight = preview.maxHeight = kPreviewSide;
    BrushObject brush;
    if (!brush.Read(&file, int32_t(version), &picture, &preview))
        return false;
    return AddEntry(brush, tab) >= 0;
}

bool BrushListDialog::WriteEntry(KRFile& file, int tab, int entry)
{
    return tabs[tab].entries[entry].Write(&file, true, true);
}

int64_t BrushListDialog::MinEntryBytes(uint32_t version) const
{
    return MinBrushRecordBytes(version);
}

KRString BrushListDialog::GetEntryName(int tab, int entry) const
{
    return tabs[tab].entries[entry].GetName();
}

void BrushListDialog::SetEntryName(int tab, int entry, const KRString& name)
{
    tabs[tab].entries[entry].SetName(name);
}

void PictureListItemBrush::DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32* frameBuffer, int x, int y, int width,
                                    int, int)
{
    auto* owner = static_cast<BrushListDialog*>(panel);
    BrushObject* brush = owner ? owner->GetEntry(entry, tab) : nullptr;
    if (!brush)
        return;
    KRBitmap* preview = brush->preview ? brush->preview->GetBitmap() : nullptr;
    DrawPictureCell(frameBuffer, x, y, width, selected, preview, brush->GetName(), owner->GetCaptionFont());
}

// The brush settings window's register button: the current brush goes to the shown tab.
void AddBrushToList(MainWindow* main, const BrushObject&, const KRString& name)
{
    if (main && main->brushListWindow)
        main->brushListWindow->AddBrush(name.GetData(), nullptr, -1);
}
