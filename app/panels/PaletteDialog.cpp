/*
 * Runs a tool window of colour swatches arranged in tabs, on top of a shared panel class that
 * receives a table of settings and calls the overrides here. Swatches live in the tabs array, and
 * a cell refers to its swatch by tab and entry index. Colours move two ways: picking a swatch
 * sends its colour to the main window's colour window, and the add buttons copy one of that
 * window's two colours into a new named swatch. Storage has two forms: binary records, which keep
 * swatch names and alpha, and text palettes, which keep the tab's name and the RGB values alone.
 */
#include "app/panels/PaletteDialog.h"

#include "app/panels/ColorDialog.h"
#include "app/panels/ColorWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "foundation/ui/KRWin32PictureList.h"

namespace {

// The initialisers are positional, so each value must stay in the place of the
// PictureListPanelWords field it fills; swapping two neighbours of the same type would still
// compile.
const PictureListPanelWords kPaletteWords = {
    PaletteDialog::kDialogId,
    PaletteDialog::kListId,
    PaletteDialog::kToolWindowIndex,
    L"パレット",
    "Palette.dat",
    {'P', 'A', 'l', 'e'},
    {'P', 'A', 'l', 'e'}, // tab files are text palettes
    1,
    1,
    "パレットデータ",
    "pld",
    180,
    179,
    {32903, 32904, 32905, 32906, 32907, 32983, 32984},
    {33010, 32902},
    "変更するパレットの名前を入力してください",
    -1,
    PaletteDialog::kSwatchNameMax,
    nullptr, // swatches go without asking
    nullptr,
};

constexpr int kListStyle = KRWin32DialogItemPictureList::kDragWithin | KRWin32DialogItemPictureList::kVerticalScroll |
                           KRWin32DialogItemPictureList::kHover;
constexpr int kListNotify =
    KRWin32DialogItemPictureList::kNotifyPress | KRWin32DialogItemPictureList::kNotifyRightPress;
constexpr int kAddActiveBitmap = 192;
constexpr int kAddOtherBitmap = 193;
// Counted in bytes, so ten double-byte characters fill it. A longer header name is dropped whole,
// not cut.
constexpr int kTextNameMax = 20;

// The default palette, RRGGBB.
constexpr uint32_t kDefaultColors[] = {
    0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF, 0xC0C0C0, 0x000080,
    0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0x808080, 0x996600, 0xCC9900, 0xFFCC00, 0xFFFF00,
    0xFFFF99, 0xFFDB9D, 0xFFCC66, 0xFF9933, 0xFF794B, 0xFF3300, 0x990000, 0x333366, 0x003399, 0x0066CC,
    0x0083D7, 0x0099FF, 0x3E9ADE, 0x99CCFF, 0xB4E2FF, 0xDEFFFF, 0xFFCCFF, 0xCCCCFF, 0x9999FF, 0x6666CC,
    0x9999CC, 0x666699, 0x006600, 0x009900, 0x66CC33, 0x99FF66, 0xCCFFCC};

// Gives 0 to 15, or -1 for a byte that is no hexadecimal digit, which makes the parser abandon an
// unfinished colour.
int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// First bytes of Shift_JIS double-byte characters. The second byte can equal a bracket: the long
// vowel mark is 0x81 0x5B, and 0x5B is "[".
bool IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

} // namespace

// The header's brackets nest: "[a[b]c]" names "a[b]c". The second byte of a double-byte character
// is part of the name whatever its value, so a name's kana are never taken for brackets.
void ParsePaletteText(const uint8_t* bytes, int64_t count, PaletteText& result)
{
    // Cleared before the input check, so null or empty input leaves nothing from an earlier call.
    result.name = "";
    result.colors.RemoveAll();
    if (!bytes || count <= 0)
        return;
    // The first byte is already in hand, so reading goes on at index 1. The colour loop takes hand
    // before it reads further, so a text without a header loses nothing: in "#FF0000" the "#"
    // still starts a colour.
    int64_t i = 1;
    uint8_t hand = bytes[0];
    bool haveHand = true;
    if (hand == '[' && count > 1) {
        // Only indexes 0 to 20 are written, so the last element stays zero and ends the string.
        // length keeps counting past that, which is how an overlong name is recognised afterwards.
        char name[kTextNameMax + 2] = {};
        int64_t length = 0;
        int depth = 0;
        haveHand = false;
        while (i < count) {
            const uint8_t c = bytes[i++];
            // A "]" at depth 0 ends the header and is handed to the colour loop, where it changes
            // nothing. Without one the header runs to the end of the input: no colours result, and
            // what was read is still the name if it fits.
            if (c == ']' && depth == 0) {
                hand = c;
                haveHand = true;
                break;
            }
            if (c == '[')
                depth++;
            else if (c == ']')
                depth--;
            if (length <= kTextNameMax)
                name[length] = char(c);
            length++;
            if (IsLeadByte(c) && i < count) {
                if (length <= kTextNameMax)
                    name[length] = char(bytes[i]);
                length++;
                i++;
            }
        }
        if (length <= kTextNameMax)
            result.name = KRString(name);
    }
    // open holds from a "#" to its sixth digit. Another "#" starts afresh and any other non-digit
    // gives the colour up, so "#12G456" yields none. Digits past the sixth are skipped: "#FF99330"
    // yields 0xFFFF9933.
    bool open = false;
    int digits = 0;
    uint32_t value = 0;
    for (;;) {
        uint8_t c = 0;
        if (haveHand) {
            c = hand;
            haveHand = false;
        } else if (i < count) {
            c = bytes[i++];
        } else {
            break;
        }
        const int digit = HexValue(c);
        if (c == '#') {
            open = true;
            digits = 0;
            value = 0;
        } else if (digit >= 0) {
            if (!open)
                continue;
            value = value << 4 | uint32_t(digit);
            if (++digits == 6) {
                result.colors.Add(0xFF000000u | value);
                open = false;
            }
        } else {
            open = false;
        }
    }
}

// Swatch names and alpha are left out, so a tab written and imported again has nameless, opaque
// swatches: 0x80FF9933 goes out as "#ff9933".
KRString FormatPaletteText(const KRString& name, const KRArray<RegisterPalette>& swatches)
{
    KRString text = KRFormatString("[%s]\n", name.GetData() ? name.GetData() : "");
    for (int i = 0; i < swatches.GetCount(); i++) {
        const uint32_t c = swatches[i].color;
        text.Append(KRFormatString("#%02x%02x%02x\n", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    }
    return text;
}

PaletteDialog::PaletteDialog(HINSTANCE instance) : PictureListPanelOf(instance, kPaletteWords) {}

PaletteDialog::~PaletteDialog() = default;

// The count passed to CreatePanel must match the items array. If creation fails the dialog is
// deleted here, so the caller gets either a created panel or null.
PaletteDialog* PaletteDialog::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    KRWin32DialogItem* items[4] = {
        new KRWin32DialogItemPictureList(kListId, kCellSide, kCellSide, kListStyle, kListNotify),
        new KRWin32DialogItemBitmapButton(kAddActiveId, kAddActiveBitmap, KRWin32DialogItem::kFocusStays,
                                          KRWin32DialogItem::kMoveDown),
        new KRWin32DialogItemBitmapButton(kAddOtherId, kAddOtherBitmap, KRWin32DialogItem::kFocusStays,
                                          KRWin32DialogItem::kMoveDown),
        new KRWin32DialogItemStaticText(kLabelId, "", false,
                                        KRWin32DialogItem::kMoveDown | KRWin32DialogItem::kStretchWidth),
    };
    auto* dialog = new PaletteDialog(main->GetInstance());
    if (!dialog->CreatePanel(main, items, 4)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

// Finds the label once, so HoverEntry need not search for it each time. PreDestroyItems clears the
// pointer again, which is why HoverEntry tests it.
bool PaletteDialog::PostCreateItems()
{
    label = FindItemAs<KRWin32DialogItemStaticText>(kLabelId);
    return label != nullptr;
}

void PaletteDialog::AddDefaultContent()
{
    const int tab = InsertTab("標準", -1);
    if (tab < 0)
        return;
    // The table carries no alpha, so it is added here: 0x996600 is stored as 0xFF996600.
    for (uint32_t colour : kDefaultColors)
        AddEntry(RegisterPalette(KRString(""), 0xFF000000u | colour), tab);
}

PictureListPanelCell* PaletteDialog::NewCell(int tab, int entry)
{
    // The cell gets indexes, not the swatch itself; DrawCell looks the colour up through them.
    return new PictureListItemColorPalette(this, tab, entry);
}

// The real colour window takes the colour with its selector and sliders; another one (tests) has
// its active colour set and redrawn.
void PaletteDialog::PickEntry(int entry)
{
    const int tab = GetShownTab();
    RegisterPalette* swatch = GetEntry(entry, tab);
    if (!swatch)
        return;
    ColorWindow* colours = mainWindow ? mainWindow->colorWindow : nullptr;
    if (auto* dialog = dynamic_cast<ColorDialog*>(colours)) {
        dialog->SetColor(swatch->color);
    } else if (colours && colours->activeIndex >= 0 && colours->activeIndex < 2) {
        // The range test above keeps the index within the two colours. The redraw has to follow
        // the store, or the old colour would be painted.
        colours->colors[colours->activeIndex] = swatch->color;
        colours->DrawSwatch(colours->activeIndex);
    }
    // The swatch is selected even when no colour window took its colour.
    SetSelectedEntry(tab, entry);
}

// "#RRGGBB", with "：" and the name when the swatch has one; off a swatch the label empties.
void PaletteDialog::HoverEntry(int entry)
{
    if (!label)
        return;
    RegisterPalette* swatch = entry >= 0 ? GetEntry(entry, -1) : nullptr;
    if (!swatch) {
        label->SetText("");
        return;
    }
    // Alpha is not shown: 0xFF0083D7 reads "#0083D7".
    const uint32_t c = swatch->color;
    KRString text = KRFormatString("#%02X%02X%02X", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    if (!swatch->name.IsEmpty()) {
        text.Append(KRString("："));
        text.Append(swatch->name);
    }
    label->SetText(text.GetData());
}

// A colour window that is not ready gives colour 0.
void PaletteDialog::AddColor(bool active)
{
    ColorWindow* colours = mainWindow ? mainWindow->colorWindow : nullptr;
    uint32_t colour = 0;
    if (colours) {
        auto* dialog = dynamic_cast<ColorDialog*>(colours);
        // 1 - activeIndex turns 0 into 1 and 1 into 0. An index outside that pair, such as -1
        // giving 2, fails the test below and the colour stays 0.
        const int index = active ? colours->activeIndex : 1 - colours->activeIndex;
        if ((!dialog || dialog->IsReady()) && index >= 0 && index < 2)
            colour = colours->colors[index];
    }
    // The colour is read before the name is asked for, so the swatch keeps the colour it had at
    // the click.
    const KRString name = AppRunNameEntry(mainWindow, this, nullptr, "名前を入力してください", -1, kSwatchNameMax);
    // A result without a buffer adds nothing, and neither does a name over 32 bytes, which
    // ReadEntry would refuse on loading.
    if (!name.GetBuffer() || name.GetLength() > kSwatchNameMax)
        return;
    AddEntry(RegisterPalette(name, colour), -1);
}

LRESULT PaletteDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && (id == kAddActiveId || id == kAddOtherId)) {
        AddColor(id == kAddActiveId);
        return HandledResult();
    }
    return PictureListPanelOf::OnCommand(hwnd, wParam, lParam);
}

// Version 1 gives each swatch its name first; version 0 swatches have none.
bool PaletteDialog::ReadEntry(KRFile& file, uint32_t version, int tab)
{
    RegisterPalette swatch;
    swatch.name = "";
    if (version >= 1) {
        // The default of -1 makes an unreadable length fail the range test as well. The limit is
        // tested before ReadString, so a damaged length never asks for more than 32 bytes.
        const int32_t length = file.ReadInt32(-1);
        if (!file.ok || length < 0 || length > kSwatchNameMax)
            return false;
        if (length > 0) {
            swatch.name = file.ReadString(length);
            if (!file.ok || swatch.name.GetLength() != length)
                return false;
        }
    }
    swatch.color = file.ReadUInt32(0);
    if (!file.ok)
        return false;
    return AddEntry(swatch, tab) >= 0;
}

// Writes the version 1 layout in the order ReadEntry expects: length, name bytes without a
// terminator, colour. The name "red" takes 4 + 3 + 4 = 11 bytes. The indexes are not checked here,
// so the caller must pass valid ones.
bool PaletteDialog::WriteEntry(KRFile& file, int tab, int entry)
{
    const RegisterPalette& swatch = tabs[tab].entries[entry];
    const int32_t length = swatch.name.GetLength();
    return file.WriteInt32(length) && (length == 0 || file.Write(swatch.name.GetData(), 0, length)) &&
           file.WriteUInt32(swatch.color);
}

// The smallest record ReadEntry accepts: 4 bytes of length and 4 of colour for an empty name, or
// the colour alone in version 0. It must change together with the record layout.
int64_t PaletteDialog::MinEntryBytes(uint32_t version) const
{
    return version >= 1 ? 8 : 4;
}

KRString PaletteDialog::GetEntryName(int tab, int entry) const
{
    return tabs[tab].entries[entry].name;
}

void PaletteDialog::SetEntryName(int tab, int entry, const KRString& name)
{
    tabs[tab].entries[entry].name = name;
}

// The whole file is taken as it arrives, so a length the file cannot back allocates nothing.
bool PaletteDialog::ImportTextTab(KRFile& file, int index)
{
    const int64_t size = BytesLeft(file);
    // ReadString takes a 32-bit length, so a size outside 1 to INT32_MAX - 1 counts as empty text.
    // That still makes a tab, named 無題 and without swatches.
    KRString bytes = size > 0 && size < INT32_MAX ? file.ReadString(int32_t(size)) : KRString("");
    PaletteText text;
    ParsePaletteText(reinterpret_cast<const uint8_t*>(bytes.GetData()), bytes.GetLength(), text);
    const int tab = InsertTab(text.name.IsEmpty() ? "無題" : text.name.GetData(), index);
    if (tab < 0)
        return false;
    for (int i = 0; i < text.colors.GetCount(); i++)
        AddEntry(RegisterPalette(KRString(""), text.colors[i]), tab);
    return true;
}

bool PaletteDialog::WriteTextTab(KRFile& file, int tab)
{
    if (tab < 0 || tab >= tabs.GetCount())
        return false;
    const KRString text = FormatPaletteText(tabs[tab].name, tabs[tab].entries);
    return file.Write(text.GetData(), 0, text.GetLength());
}

void PictureListItemColorPalette::DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32* frameBuffer, int x, int y,
                                           int width, int height, int)
{
    // The cast relies on NewCell, which passes a PaletteDialog as the panel. The swatch is fetched
    // at every paint, so an edited colour shows at the next one, and a missing entry paints
    // nothing.
    auto* owner = static_cast<PaletteDialog*>(panel);
    RegisterPalette* swatch = owner ? owner->GetEntry(entry, tab) : nullptr;
    if (!swatch || !frameBuffer)
        return;
    color = swatch->color;
    frameBuffer->FillRect(x, y, width, height, color);
}

// DrawCell fills the swatch's whole rectangle, so nothing behind it would show.
bool PictureListItemColorPalette::OwnsBackground(KRWin32DialogItemPictureList*)
{
    return true;
}
