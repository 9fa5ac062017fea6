#include "foundation/ui/KRWin32Accelerator.h"

#include <cstring>

#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32Replacement.h"

static_assert(sizeof(ACCEL) == 6, "the file stores ACCEL records as they are in memory");

// The records go out field by field: an ACCEL in memory has an unset byte after fVirt, and the
// file wants 0 there. A table longer than a reader accepts (0xFFFF records) is not written.
bool KRWin32SaveAccelerators(const KRArray<ACCEL>& table, const char* path)
{
    const int32_t count = table.GetCount();
    if (!path || count > kKRAcceleratorMaxCount)
        return false;
    KRArray<uint8_t> records;
    if (!records.SetSize(count * 6))
        return false;
    for (int32_t i = 0; i < count; i++) {
        const ACCEL& record = table[i];
        uint8_t* out = records.GetData() + i * 6;
        out[0] = record.fVirt;
        out[1] = 0;
        out[2] = static_cast<uint8_t>(record.key);
        out[3] = static_cast<uint8_t>(record.key >> 8);
        out[4] = static_cast<uint8_t>(record.cmd);
        out[5] = static_cast<uint8_t>(record.cmd >> 8);
    }

    KRWin32File file;
    KRWin32Replacement replacement;
    if (!replacement.Open(path, &file))
        return false;
    const bool ok = file.Write(&kKRAcceleratorMagic1, 4) && file.Write(&kKRAcceleratorMagic2, 4) &&
                    file.Write(&count, 4) && (count == 0 || file.Write(records.GetData(), count * 6));
    // A failed save leaves the old file and no temporary one beside the program.
    if (ok)
        return replacement.Commit();
    replacement.Discard();
    return false;
}

namespace {

struct KeyName {
    int code;
    const char* name;
};

// Searched in order; the first entry with the code names it.
const KeyName kKeyNames[] = {
    {8, "BackSpace"}, {9, "Tab"},       {13, "Enter"},  {32, "Space"},   {33, "PageUp"}, {34, "PageDown"},
    {35, "End"},      {36, "Home"},     {37, "←"},      {38, "↑"},       {39, "→"},      {40, "↓"},
    {45, "Insert"},   {46, "Delete"},   {48, "0"},      {49, "1"},       {50, "2"},      {51, "3"},
    {52, "4"},        {53, "5"},        {54, "6"},      {55, "7"},       {56, "8"},      {57, "9"},
    {65, "A"},        {66, "B"},        {67, "C"},      {68, "D"},       {69, "E"},      {70, "F"},
    {71, "G"},        {72, "H"},        {73, "I"},      {74, "J"},       {75, "K"},      {76, "L"},
    {77, "M"},        {78, "N"},        {79, "O"},      {80, "P"},       {81, "Q"},      {82, "R"},
    {83, "S"},        {84, "T"},        {85, "U"},      {86, "V"},       {87, "W"},      {88, "X"},
    {89, "Y"},        {90, "Z"},        {96, "Num0"},   {97, "Num1"},    {98, "Num2"},   {99, "Num3"},
    {100, "Num4"},    {101, "Num5"},    {102, "Num6"},  {103, "Num7"},   {104, "Num8"},  {105, "Num9"},
    {106, "Num*"},    {107, "Num+"},    {109, "Num-"},  {110, "Num."},   {111, "Num/"},  {112, "F1"},
    {113, "F2"},      {114, "F3"},      {115, "F4"},    {116, "F5"},     {117, "F6"},    {118, "F7"},
    {119, "F8"},      {120, "F9"},      {121, "F10"},   {122, "F11"},    {123, "F12"},   {186, ":"},
    {187, ";"},       {188, ","},       {189, "-"},     {190, "."},      {191, "/"},     {192, "@"},
    {219, "["},       {220, "\\"},      {221, "]"},     {222, "^"},      {223, "_"},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == kKRWin32NamedKeyCount);

} // namespace

// Compared unsigned, so a negative index falls outside the table as well.
int KRWin32GetNamedKey(int index)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(kKRWin32NamedKeyCount) ? kKeyNames[index].code : 0;
}

const char* KRWin32GetNamedKeyName(int index)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(kKRWin32NamedKeyCount) ? kKeyNames[index].name
                                                                                        : nullptr;
}

const char* KRWin32GetKeyName(int virtualKey)
{
    for (const KeyName& entry : kKeyNames) {
        if (entry.code == virtualKey)
            return entry.name;
    }
    return nullptr;
}

KRString KRWin32GetAcceleratorText(const KRArray<ACCEL>& table, int commandId)
{
    for (int i = 0; i < table.GetCount(); i++) {
        const ACCEL& record = table[i];
        if (record.cmd != commandId)
            continue;
        KRString text("");
        auto append = [&text](const char* part) {
            if (!text.IsEmpty())
                text = text + "+";
            text = text + part;
        };
        if (record.fVirt & FCONTROL)
            append("Ctrl");
        if (record.fVirt & FSHIFT)
            append("Shift");
        if (record.fVirt & FALT)
            append("Alt");
        if (record.fVirt & FVIRTKEY) {
            const char* name = KRWin32GetKeyName(record.key);
            // A shortcut whose key cannot be named is shown as none rather than as a lone modifier.
            if (!name)
                return KRString();
            append(name);
        } else {
            const char character[2] = {static_cast<char>(record.key & 0xFF), 0};
            append(character);
        }
        return text;
    }
    return KRString();
}

bool KRWin32SetMenuItemAccelerator(const KRArray<ACCEL>& table, HMENU menu, int position, int commandId)
{
    // Asked once for the length, then into a buffer of that length plus the terminator.
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_FTYPE;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info))
        return false;
    const UINT length = info.cch;
    KRArray<char> buffer;
    if (!buffer.SetSize(static_cast<int>(length) + 1))
        return false;
    info.dwTypeData = buffer.GetData();
    info.cch = length + 1;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info))
        return false;
    buffer[static_cast<int>(length)] = 0;

    // The text after the first tab is the shortcut shown so far.
    char* label = buffer.GetData();
    bool hadShortcut = false;
    if (char* tab = std::strchr(label, '\t')) {
        hadShortcut = tab[1] != 0;
        *tab = 0;
    }
    const KRString shortcut = KRWin32GetAcceleratorText(table, commandId);
    KRString written;
    if (!shortcut.IsEmpty())
        written = KRString(label) + "\t" + shortcut;
    else if (hadShortcut)
        written = KRString(label);
    else
        return false;
    info.fMask = MIIM_STRING | MIIM_FTYPE;
    char none[1] = {};
    info.dwTypeData = written.GetData() ? written.GetData() : none;
    return SetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) != FALSE;
}

bool KRWin32SetMenuAccelerators(const KRArray<ACCEL>& table, HMENU menu)
{
    bool written = false;
    // The count is asked again after every item, so a menu that changes meanwhile is not overrun.
    for (int position = 0; position < GetMenuItemCount(menu); position++) {
        const UINT id = GetMenuItemID(menu, position);
        if (id == static_cast<UINT>(-1)) {
            if (HMENU submenu = GetSubMenu(menu, position))
                written = KRWin32SetMenuAccelerators(table, submenu) || written;
            continue;
        }
        written = KRWin32SetMenuItemAccelerator(table, menu, position, static_cast<int>(id)) || written;
    }
    return written;
}
