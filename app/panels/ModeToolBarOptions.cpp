// The tool-mode bar's option sheets: loading a sheet from the options, the controls writing back,
// the text tool's font and its style taken from the text being edited, and "Option.dat".
#include "app/panels/ModeToolBar.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectText.h"
#include "app/panels/ColorWindow.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/ui/KRWin32ImeData.h"

namespace {

// The face used when the font list holds no entry at the index in force.
constexpr char kFallbackFace[] = "ＭＳ Ｐゴシック";

// A null sheet, a missing id or an item that is not a check box changes nothing, so callers can
// pass FindSheet's result on unchecked, with or without a window.
void SetCheckOf(KRWin32DialogSheet* sheet, int id, bool checked)
{
    if (auto* box = dynamic_cast<KRWin32DialogItemCheckBox*>(sheet ? sheet->FindItem(id) : nullptr))
        box->SetCheck(checked);
}

void EnableItem(KRWin32DialogSheet* sheet, int id, bool enabled)
{
    if (KRWin32DialogItem* item = sheet ? sheet->FindItem(id) : nullptr)
        item->Enable(enabled);
}

// Both ends count as inside. The value stays 64 bits wide for the comparison, so a caller narrows
// it to int32_t only after it is known to fit.
bool InRange(int64_t value, int low, int high)
{
    return value >= low && value <= high;
}

// The shared option slots of the area tools (see ToolOptions): -1 where the tool has none.
int BlurSlot(int t)
{
    // Tools 15, 16 and 17 take slots 0, 1 and 2 and tool 12 takes slot 3. Tool 16 therefore reads
    // blurAmount[1], while tool 13 gets -1 and must not index the array.
    return t == 12 ? 3 : t >= 15 && t <= 17 ? t - 15 : -1;
}

int AntialiasSlot(int t)
{
    // The slot numbers differ from BlurSlot's: tool 16 has slot 0 here but 1 there, and tool 15
    // has a blur slot but none here. Each array must be indexed with its own function.
    return t == 12 ? 2 : t == 16 ? 0 : t == 17 ? 1 : -1;
}

int AreaSlot(int t)
{
    // Tolerance, non-adjacent and test-merged share this slot; only tools 12 and 17 have one.
    return t == 12 ? 1 : t == 17 ? 0 : -1;
}

} // namespace

// One sheet serves several tools (229 belongs to tools 2 and 6 in mode 0), so its controls still
// hold the last tool's values and must be loaded on each showing. SetToolMode sets currentTool
// before calling this, because LoadControl picks the slot by it.
KRWin32DialogSheet* ModeToolBar::ShowSheet(int sheetId, bool focus)
{
    KRWin32DialogSheet* sheet = KRWin32DialogSheetWindow::ShowSheet(sheetId, focus);
    if (!sheet)
        return nullptr;
    KRArray<KRWin32DialogItem*>& items = sheet->GetItems();
    for (int i = 0; i < items.GetCount(); i++) {
        if (items[i])
            LoadControl(sheet, items[i], items[i]->GetId());
    }
    return sheet;
}

void ModeToolBar::ShowOption(int id)
{
    // The id -1 asks for the sheet being shown. An option whose control is not on it needs nothing
    // now, since ShowSheet loads the control when its own sheet comes up.
    KRWin32DialogSheet* sheet = FindSheet(-1);
    if (KRWin32DialogItem* item = sheet ? sheet->FindItem(id) : nullptr)
        LoadControl(sheet, item, id);
}

// Nothing here writes to the options, so the next load of the sheet puts the combo box back on its
// stored entry.
void ModeToolBar::ShowComboEntry(int id, int entry)
{
    KRWin32DialogSheet* sheet = FindSheet(-1);
    if (auto* combo = dynamic_cast<KRWin32DialogItemComboBox*>(sheet ? sheet->FindItem(id) : nullptr))
        combo->SetSelection(entry);
}

void ModeToolBar::EnableControl(int id, bool enabled)
{
    // Loading a sheet decides the enabling of 1175 and 1357 again, so a state set here for those
    // two lasts only until the next load.
    EnableItem(FindSheet(-1), id, enabled);
}

// The per-tool options are arrays indexed from the first tool of their group: tool 9 reads
// effectStrength[1] and tool 5 reads polygonSides[1]. A tool outside the group shows a fixed value
// instead of reading past the array. The sheet is passed along because one control can decide the
// enabling of another.
void ModeToolBar::LoadControl(KRWin32DialogSheet* sheet, KRWin32DialogItem* item, int id)
{
    const int t = currentTool;
    const bool shape = t >= 0 && t <= 7;
    const bool effect = t >= 8 && t <= 11;
    auto* box = dynamic_cast<KRWin32DialogItemCheckBox*>(item);
    auto* slider = dynamic_cast<KRWin32DialogItemSlider*>(item);
    auto* combo = dynamic_cast<KRWin32DialogItemComboBox*>(item);
    // A control of another kind under a known id is left as it is.
    auto check = [box](bool checked) {
        if (box)
            box->SetCheck(checked);
    };
    auto slide = [slider](int value) {
        if (slider)
            slider->SetValue(value);
    };
    auto choose = [combo](int index) {
        if (combo)
            combo->SetSelection(index);
    };
    const ToolOptions& o = options;
    const int blur = BlurSlot(t);
    const int antialias = AntialiasSlot(t);
    const int area = AreaSlot(t);
    switch (id) {
    case 1001:
        check(shape ? o.outlineAntialias[t] : true);
        break;
    case 1136:
        check(shape ? o.centreStart[t] : false);
        break;
    case 1135:
        check(shape ? o.outlineWithBrush[t] : true);
        break;
    case 1175:
        slide(shape ? o.outlinePosition[t] : 0);
        // The position slider is usable only while 1135 is checked for this tool. OnItemNotify
        // applies the same rule when 1135 is clicked, so the two places have to change together.
        item->Enable(shape ? o.outlineWithBrush[t] != 0 : true);
        break;
    case 1241:
        check(effect ? o.effectUseMerged[t - 8] : false);
        break;
    case 1242:
        slide(effect ? o.effectStrength[t - 8] : 50);
        break;
    case 1131:
        if (auto* spin = dynamic_cast<KRWin32DialogItemSpin*>(item))
            spin->SetValue(t == 4 || t == 5 ? o.polygonSides[t - 4] : 3);
        break;
    case 1219:
        slide(blur >= 0 ? o.blurAmount[blur] : 0);
        break;
    case 1207:
        slide(area >= 0 ? o.tolerance[area] : 10);
        break;
    case 1210:
        check(antialias >= 0 ? o.areaAntialias[antialias] : true);
        break;
    case 1211:
        check(area >= 0 ? o.nonAdjacent[area] : false);
        break;
    case 1213:
        check(area >= 0 ? o.testMerged[area] : false);
        break;
    case 1223:
        if (auto* angle = dynamic_cast<KRWin32DialogItemDecimalSpin*>(item))
            angle->SetValue(o.transformAngle);
        break;
    case 1228:
        check(o.transformBilinear);
        break;
    case 1229:
        check(o.transformAntialias);
        break;
    case 1393:
        check(o.transformBoundaryAlpha);
        break;
    case 1231:
        check(o.transformBrushSize);
        break;
    case 1234:
        check(o.transformDisplayLayers);
        break;
    case 1240: {
        // Drawing and path editing each remember a gradation kind of their own. Edit mode 2 has no
        // slot, so it shows entry 0 rather than index past the array.
        const int kind = editMode == 0 || editMode == 1 ? o.gradationKind[editMode] : 0;
        choose(kind);
        // Kind 4, "輪郭", is the one kind that disables the fill area. Sheet 197 has no 1357, so
        // there this does nothing; on sheet 225 it does.
        EnableItem(sheet, 1357, kind != 4);
        break;
    }
    case 1230:
        slide(o.gradationForeAlpha);
        break;
    case 1236:
        check(o.gradationUseBack);
        break;
    case 1237:
        slide(o.gradationBackAlpha);
        break;
    case 1235:
        check(o.gradationReverse);
        break;
    case 1341:
        check(o.snapToPath);
        break;
    case 1352:
        check(o.pathSelectDrawn);
        break;
    case 1364:
        check(o.pathConnect);
        break;
    case 1353:
        check(o.snapToGrid);
        break;
    case 1350:
        check(o.pathShowCurrentOnly);
        break;
    case 1356:
        choose(o.pathFillColor);
        break;
    case 1357:
        // The gradation sheet decided its enabling with 1240 before.
        choose(o.pathFillArea);
        break;
    case 1362:
        choose(o.pathFillTarget);
        break;
    case 1363:
        choose(o.pathFillGenerate);
        break;
    default: // the text sheet's controls keep their own values; buttons have none
        break;
    }
}

// A control's new value goes to the slot of the current tool, the same one LoadControl reads. A
// value out of range, or a tool without a slot, leaves the option as it was, yet the result is
// still true because the id is known. False is returned only for other codes and unknown ids.
bool ModeToolBar::OnItemNotify(HWND, int itemId, int code, int64_t value, int64_t, int64_t, int64_t)
{
    if (code != 0)
        return false;
    const int t = currentTool;
    const bool shape = t >= 0 && t <= 7;
    const bool effect = t >= 8 && t <= 11;
    // Check boxes are stored as exactly 0 or 1, whatever nonzero value the notification carries.
    const uint8_t c = value != 0 ? 1 : 0;
    ToolOptions& o = options;
    const int blur = BlurSlot(t);
    const int antialias = AntialiasSlot(t);
    const int area = AreaSlot(t);
    switch (itemId) {
    case 1001:
        if (shape)
            o.outlineAntialias[t] = c;
        break;
    case 1136:
        if (shape)
            o.centreStart[t] = c;
        break;
    case 1135:
        if (shape) {
            o.outlineWithBrush[t] = c;
            EnableItem(FindSheet(-1), 1175, c != 0);
        }
        break;
    case 1175:
        if (shape && InRange(value, -100, 100))
            o.outlinePosition[t] = int32_t(value);
        break;
    case 1131:
        // The limits are those SheetBuilder::Sides gives the spin control, 3 to 360; widening one
        // means widening the other.
        if ((t == 4 || t == 5) && InRange(value, 3, 360))
            o.polygonSides[t - 4] = int32_t(value);
        break;
    case 1241:
        if (effect)
            o.effectUseMerged[t - 8] = c;
        break;
    case 1242:
        if (effect && InRange(value, 0, 100))
            o.effectStrength[t - 8] = int32_t(value);
        break;
    case 1219:
        if (blur >= 0 && InRange(value, 0, 100))
            o.blurAmount[blur] = int32_t(value);
        break;
    case 1207:
        if (area >= 0 && InRange(value, 0, 100))
            o.tolerance[area] = int32_t(value);
        break;
    case 1210:
        if (antialias >= 0)
            o.areaAntialias[antialias] = c;
        break;
    case 1211:
        if (area >= 0)
            o.nonAdjacent[area] = c;
        break;
    case 1213:
        if (area >= 0)
            o.testMerged[area] = c;
        break;
    case 1245:
        if (value >= 0)
            textFontIndex = int(value);
        // The key names the font GetTextFont looks up, so each change of face, size, bold, italic
        // or anti-alias has to rebuild it. Without this the text tool would go on getting the font
        // of the old key. Colour and vertical writing are not part of the key.
        UpdateTextFontKey();
        break;
    case 1247:
        if (InRange(value, 1, 1000))
            textSheet.size = int32_t(value);
        UpdateTextFontKey();
        break;
    case 1249:
        textSheet.bold = c;
        UpdateTextFontKey();
        break;
    case 1250:
        textSheet.antialias = c;
        UpdateTextFontKey();
        break;
    case 1251:
        textSheet.italic = c;
        UpdateTextFontKey();
        break;
    case 1254:
        if (InRange(value, 0, 1))
            textSheet.colorChoice = int32_t(value);
        break;
    case 1216:
        // The flag is stored first and is kept even when no text is being edited, in which case
        // ChangeTextVertical returns without doing anything.
        textSheet.vertical = c;
        ChangeTextVertical(c != 0);
        break;
    case 1223: {
        // The notification carries integers only, so the angle is read from the control itself to
        // keep its decimals, as in 45.25. A nonzero status or an angle outside -360 to 360 keeps
        // the last good angle.
        auto* angle = dynamic_cast<KRWin32DialogItemDecimalSpin*>(FindSheetItem(-1, 1223));
        int status = 0;
        const double degrees = angle ? angle->GetValue(&status) : 0.0;
        if (angle && status == 0 && degrees >= -360.0 && degrees <= 360.0)
            o.transformAngle = degrees;
        break;
    }
    case 1228:
        o.transformBilinear = c;
        break;
    case 1229:
        o.transformAntialias = c;
        break;
    case 1231:
        o.transformBrushSize = c;
        break;
    case 1234:
        // The option must not be stored here beforehand: the setter compares it with the new value
        // and would return early, without restarting a running transform.
        SetTransformDisplayLayers(c != 0);
        break;
    case 1240:
        // The upper limit follows the combo box of each sheet: four kinds in drawing mode, five in
        // path mode. In edit mode 2 neither condition holds, so gradationKind is never indexed
        // with 2.
        if (value >= 0 && ((editMode == 0 && value < 4) || (editMode == 1 && value < 5)))
            o.gradationKind[editMode] = int32_t(value);
        if (value >= 0)
            EnableItem(FindSheet(-1), 1357, value != 4);
        break;
    case 1230:
        if (InRange(value, 0, 100))
            o.gradationForeAlpha = int32_t(value);
        break;
    case 1237:
        if (InRange(value, 0, 100))
            o.gradationBackAlpha = int32_t(value);
        break;
    case 1236:
        o.gradationUseBack = c;
        break;
    case 1235:
        o.gradationReverse = c;
        break;
    case 1341:
        o.snapToPath = c;
        break;
    case 1393:
        o.transformBoundaryAlpha = c;
        break;
    case 1352:
        o.pathSelectDrawn = c;
        break;
    case 1364:
        o.pathConnect = c;
        break;
    case 1353:
        o.snapToGrid = c;
        break;
    case 1350:
        // The overlay and the point selection change their scope: the pending edits end and the
        // tool starts again over the new scope.
        o.pathShowCurrentOnly = c;
        RestartTool();
        break;
    // The combo boxes hold exactly the choices, so a selection is always one of them.
    case 1356:
        if (value >= 0)
            o.pathFillColor = int32_t(value);
        break;
    case 1357:
        if (value >= 0)
            o.pathFillArea = int32_t(value);
        break;
    case 1362:
        if (value >= 0)
            o.pathFillTarget = int32_t(value);
        break;
    case 1363:
        if (value >= 0)
            o.pathFillGenerate = int32_t(value);
        break;
    default:
        return false;
    }
    return true;
}

void ModeToolBar::SetTransformDisplayLayers(bool on)
{
    // An unchanged value returns here, so loading the same setting again does not end the user's
    // pending edits.
    if ((options.transformDisplayLayers != 0) == on)
        return;
    // The new value is in place before the restart, so that the tool starts again with it.
    options.transformDisplayLayers = on ? 1 : 0;
    if (currentTool == 18 || currentTool == 19)
        RestartTool();
}

void ModeToolBar::RestartTool()
{
    DocumentWindow* document = Main() ? Main()->GetActiveDocument() : nullptr;
    // The restart depends on the commit: when CommitPendingEdits returns false, the tool is left
    // running as it is.
    if (document && document->CommitPendingEdits())
        document->ChangeTool(-1);
}

// The index is not checked against the font list and may be -1 or too large, so each user has to
// test the range before indexing fontFaces with it.
int ModeToolBar::TextFontIndexInForce() const
{
    if (textFontIndex >= 0)
        return textFontIndex;
    return Main() ? Main()->defaultFontFace : -1;
}

void ModeToolBar::GetTextFontName(KRString& out)
{
    const int index = TextFontIndexInForce();
    // With 10 faces in the list, index 9 gives the last one, while 10 or -1 gives the fallback
    // face. The result is therefore a usable name even without a main window.
    if (Main() && index >= 0 && index < Main()->fontFaces.GetCount())
        out = Main()->fontFaces[index];
    else
        out = KRString(kFallbackFace);
}

void ModeToolBar::UpdateTextFontKey()
{
    KRString face;
    GetTextFontName(face);
    textFontKey = KRWin32FontObject::MakeName(face.GetData(), textSheet.size, textSheet.bold != 0,
                                              textSheet.italic != 0, textSheet.antialias != 0);
}

// A font made once is found again by its key, so asking twice adds one font to the shared list.
KRWin32FontObject* ModeToolBar::GetTextFont()
{
    if (!Main())
        return nullptr;
    // The key is still empty when no text option has been set or read yet, so it is built on first
    // use.
    if (textFontKey.IsEmpty())
        UpdateTextFontKey();
    if (KRWin32FontObject* found = Main()->FindFont(textFontKey.GetData()))
        return found;
    KRString face;
    GetTextFontName(face);
    return FindOrMakeTextFont(face.GetData(), textSheet.size, textSheet.bold != 0, textSheet.italic != 0,
                              textSheet.antialias != 0);
}

void ModeToolBar::SelectTextFont(int index)
{
    if (!Main() || index < 0 || index >= Main()->fontFaces.GetCount())
        return;
    // The index is stored whether or not the text sheet exists; the combo box only follows it. The
    // key comes last because it is made from the index.
    textFontIndex = index;
    if (auto* combo = dynamic_cast<KRWin32DialogItemComboBox*>(FindSheetItem(kTextSheet, 1245)))
        combo->SetSelection(index);
    UpdateTextFontKey();
}

// Each part is taken by itself: a face that is not installed leaves the chosen face alone, and a
// size outside 1 to 1000 leaves the size alone, while the styles are still taken over. A null
// object, or one without a font, changes nothing.
void ModeToolBar::SetTextFontFrom(KRWin32FontObject* object)
{
    KRWin32Font* font = object ? object->GetFont() : nullptr;
    if (!font)
        return;
    if (Main()) {
        for (int i = 0; i < Main()->fontFaces.GetCount(); i++) {
            if (Main()->fontFaces[i].Compare(font->faceName) == 0) {
                SelectTextFont(i);
                break;
            }
        }
    }
    if (font->size >= 1 && font->size <= 1000)
        textSheet.size = font->size;
    textSheet.bold = font->bold ? 1 : 0;
    textSheet.italic = font->italic ? 1 : 0;
    textSheet.antialias = font->antiAliased ? 1 : 0;
    LoadTextSheet();
    // SelectTextFont has already built a key, but with the old size and styles, so it is built
    // again once all the values are in.
    UpdateTextFontKey();
}

void ModeToolBar::SetTextVertical(bool vertical)
{
    textSheet.vertical = vertical ? 1 : 0;
    SetCheckOf(FindSheet(kTextSheet), 1216, vertical);
}

// The sheet's controls show the text values; the face only when it lies inside the list.
void ModeToolBar::LoadTextSheet()
{
    KRWin32DialogSheet* sheet = FindSheet(kTextSheet);
    if (!sheet)
        return;
    const int index = TextFontIndexInForce();
    auto* combo = dynamic_cast<KRWin32DialogItemComboBox*>(sheet->FindItem(1245));
    if (combo && Main() && index >= 0 && index < Main()->fontFaces.GetCount())
        combo->SetSelection(index);
    if (auto* size = dynamic_cast<KRWin32DialogItemSpin*>(sheet->FindItem(1247)))
        size->SetValue(textSheet.size);
    SetCheckOf(sheet, 1249, textSheet.bold != 0);
    SetCheckOf(sheet, 1251, textSheet.italic != 0);
    SetCheckOf(sheet, 1250, textSheet.antialias != 0);
    if (auto* radio = dynamic_cast<KRWin32DialogItemAutoRadioButton*>(sheet->FindItem(1254)))
        radio->SetSelection(textSheet.colorChoice);
    SetCheckOf(sheet, 1216, textSheet.vertical != 0);
}

// A face that is not installed falls back to the default face, which is then what gets written.
void ModeToolBar::ApplyTextValues(const TextSheetValues& values, int fields)
{
    // The count says how many groups the file held, in the fixed order face, size, styles, colour
    // choice, vertical. With 3, the face, size and three styles are applied, and the colour choice
    // and direction keep their present values.
    if (fields >= 1) {
        int index = -1;
        for (int i = 0; Main() && i < Main()->fontFaces.GetCount(); i++) {
            if (Main()->fontFaces[i].Compare(values.face) == 0) {
                index = i;
                break;
            }
        }
        textFontIndex = index >= 0 ? index : (Main() ? Main()->defaultFontFace : -1);
    }
    if (fields >= 2)
        textSheet.size = values.size;
    if (fields >= 3) {
        // Bold, italic and anti-alias count as one group, so they are applied together or not at
        // all.
        textSheet.bold = values.bold;
        textSheet.italic = values.italic;
        textSheet.antialias = values.antialias;
    }
    if (fields >= 4)
        textSheet.colorChoice = values.colorChoice;
    if (fields >= 5)
        textSheet.vertical = values.vertical;
    LoadTextSheet();
    UpdateTextFontKey();
}

// The caret keeps its shape per direction: a bar across the line, 1 x 16 for lines and 16 x 1 for
// columns.
void ModeToolBar::ChangeTextVertical(bool vertical)
{
    DocumentWindow* document = Main() ? Main()->GetActiveDocument() : nullptr;
    KRWin32Ime* editor = document ? document->ime : nullptr;
    KRWin32ImeData* data = editor && editor->IsEditing() ? editor->GetData() : nullptr;
    // Without a text being edited, or when it already runs in the asked direction, there is
    // nothing to lay out or redraw.
    if (!data || data->IsVertical() == vertical)
        return;
    data->SetVertical(vertical);
    // The layout is computed after the direction changes and before the caret is placed, since the
    // caret's position depends on it.
    editor->UpdateLayout();
    HWND owner = document->GetHandle();
    // A Win32 caret has a fixed size and is shared by the windows of a message queue. Changing its
    // shape means destroying it and creating another, which is done only while this document has
    // the focus. CreateCaret leaves the new caret hidden, so it is moved into place before
    // ShowCaret.
    if (owner && GetFocus() == owner && !editor->IsOwnerDrawing()) {
        HideCaret(owner);
        DestroyCaret();
        CreateCaret(owner, nullptr, vertical ? KRWin32Ime::kCaretLength : 1, vertical ? 1 : KRWin32Ime::kCaretLength);
        editor->UpdateCaret();
        ShowCaret(owner);
    } else {
        editor->UpdateCaret();
    }
    editor->Redraw(false, 0);
}

// The style before the caret: its font goes to the text sheet and its colour (a COLORREF) to the
// colour window as an opaque ARGB colour, the other colour when the sheet says "背景色".
void ModeToolBar::TakeTextStyle()
{
    DocumentWindow* document = Main() ? Main()->GetActiveDocument() : nullptr;
    KRWin32Ime* editor = document ? document->ime : nullptr;
    KRWin32ImeData* data = editor && editor->IsEditing() ? editor->GetData() : nullptr;
    if (!data)
        return;
    const int count = data->styles.GetCount();
    const int caret = data->caret;
    // The caret counts the positions before it, so at 0 there is no character to take from, and a
    // caret of 3 reads styles[2]. The upper check keeps caret - 1 inside the list.
    if (count <= 0 || caret < 1 || caret > count)
        return;
    const KRWin32ImeStatus& style = data->styles[caret - 1];
    SetTextFontFrom(style.GetFont());
    const uint32_t colour = style.colour;
    // A COLORREF holds red in its low byte and ARGB holds blue there, so the two are swapped while
    // green stays: 0x00332211 becomes 0xFF112233.
    const uint32_t argb = 0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
    ColorWindow* colours = Main()->colorWindow;
    if (!colours)
        return;
    // Any index other than 1 counts as 0, so that 1 - active is always the other of the two
    // colours. With active 0 and colour choice 1, the colour goes to colors[1].
    const int active = colours->activeIndex == 1 ? 1 : 0;
    colours->colors[textSheet.colorChoice == 1 ? 1 - active : active] = argb;
    colours->DrawSwatch(1 - active);
    colours->DrawSwatch(active);
    // The window's controls are refreshed only when the active colour was the one replaced.
    if (textSheet.colorChoice != 1)
        colours->UpdateControls();
}

// Of the controls, only the text sheet's are refreshed here. The other sheets show what was read
// at their next ShowSheet, which is why PostCreate reads the options before it calls SetToolMode.
bool ModeToolBar::ReadOptions()
{
    if (optionsPath.IsEmpty())
        return false;
    SettingsFilePtr file(KRWin32OpenFile(optionsPath.GetData(), 0));
    if (!file)
        return false;
    // Both copies start from the current values, so whatever the reader leaves unset stays as it
    // was. The tool options are taken over even when the file is incomplete; the text values need
    // at least a valid header.
    ToolOptions read = options;
    TextSheetValues text = textSheet;
    const ToolOptionsReadResult result = ReadToolOptions(*file, read, text);
    // "表示レイヤー" goes through its setter, which restarts a running transform.
    const bool displayLayers = read.transformDisplayLayers != 0;
    // The old value is put back for the moment so that the setter can see a difference. If it is 0
    // now and 1 in the file, the options are assigned with 0, then the setter stores 1 and
    // restarts the transform, by then with all the other new options in place.
    read.transformDisplayLayers = options.transformDisplayLayers;
    options = read;
    if (result.header)
        ApplyTextValues(text, result.textFields);
    SetTransformDisplayLayers(displayLayers);
    return result.complete;
}

bool ModeToolBar::WriteOptions()
{
    // PostCreate sets the path, so a bar without a window writes nothing.
    if (optionsPath.IsEmpty())
        return false;
    TextSheetValues text = textSheet;
    // The chosen face is tracked by its index in the font list, so its name is filled in just
    // before writing. The name is what ApplyTextValues searches for later, and it still matches if
    // the list has changed its order by then.
    GetTextFontName(text.face);
    return ReplaceSettingsFile(optionsPath, [&](KRFile& out) { return WriteToolOptions(out, options, text); });
}
