#include <cstring>

#include <windows.h>

#include "app/shell/MainWindow.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/ui/KRWin32Accelerator.h"

namespace {

constexpr BYTE kCtrl = FCONTROL;
constexpr BYTE kShift = FSHIFT;
constexpr BYTE kAlt = FALT;
// Bytes of one ACCEL record on disk: fVirt, a pad byte, the key and the command.
constexpr int kRecordSize = 6;
static_assert(sizeof(ACCEL) == kRecordSize, "the file stores ACCEL records as they lie in memory");

struct BuiltInKey {
    WORD key;
    BYTE modifiers;
    WORD command;
};

// The table used when "Accelerator.dat" is missing or rejected; every entry also has FVIRTKEY and
// FNOINVERT. Insert, Delete and Ctrl+D carry two commands each, which folding joins.
const BuiltInKey kBuiltInKeys[] = {
    {'N', kCtrl, 32773},           {'O', kCtrl, 32776},
    {'S', kCtrl, 32808},           {'S', kCtrl | kShift, 32807},
    {'O', kShift, 32884},          {'S', kShift, 32886},
    {'W', kCtrl, 32778},           {'W', kCtrl | kShift, 32780},
    {'Z', kCtrl, 32830},           {'Y', kCtrl, 32831},
    {'Y', kCtrl | kShift, 33019},  {'X', kCtrl, 32832},
    {'C', kCtrl, 32833},           {'V', kCtrl, 32834},
    {VK_INSERT, 0, 32882},         {VK_DELETE, 0, 32881},
    {'T', kCtrl, 32944},           {'L', kCtrl, 32836},
    {'L', kCtrl | kShift, 32840},  {VK_OEM_4, kCtrl | kShift, 32846},
    {VK_OEM_4, kCtrl, 32847},      {VK_OEM_6, kCtrl, 32848},
    {VK_OEM_6, kCtrl | kShift, 32849}, {'M', kCtrl, 32855},
    {'M', kAlt, 33002},            {'M', kShift, 32866},
    {'M', kCtrl | kShift, 32867},  {'C', kShift, 32892},
    {'C', kCtrl | kShift, 32893},  {'A', kCtrl, 32814},
    {'D', kCtrl, 32817},           {'I', kCtrl | kShift, 32818},
    {'D', kCtrl | kShift, 32819},  {'R', kCtrl, 32942},
    {'R', kCtrl | kShift, 33016},  {VK_INSERT, 0, 33040},
    {VK_INSERT, kCtrl, 33112},     {VK_DELETE, 0, 33028},
    {'Q', 0, 33127},               {'Q', kShift, 33132},
    {VK_F1, 0, 33138},             {VK_F1, kCtrl, 33137},
    {VK_F2, 0, 33139},             {VK_F2, kCtrl, 33140},
    {'Q', kCtrl, 33128},           {'Q', kCtrl | kShift, 33130},
    {'1', 0, 33198},               {'2', 0, 33199},
    {'3', 0, 33200},               {'4', 0, 33201},
    {'5', 0, 33202},               {'6', 0, 33203},
    {'7', 0, 33197},               {VK_F3, 0, 33243},
    {VK_F3, kCtrl, 33087},         {VK_F3, kShift, 33245},
    {VK_F3, kCtrl | kShift, 33088}, {VK_OEM_4, kShift | kAlt, 33107},
    {VK_OEM_4, kAlt, 33108},       {VK_OEM_6, kAlt, 33109},
    {VK_OEM_6, kShift | kAlt, 33110}, {'D', kCtrl, 33211},
    {VK_TAB, 0, 32909},            {VK_ADD, kCtrl, 32934},
    {VK_SUBTRACT, kCtrl, 32935},   {VK_SPACE, 0, 33222},
    {'F', 0, 500},                 {'G', 0, 501},
    {'B', 0, 502},                 {'N', 0, 503},
    {'H', 0, 504},                 {'J', 0, 505},
    {'K', 0, 506},                 {'L', 0, 507},
    {'R', 0, 508},                 {'T', 0, 509},
    {'Y', 0, 510},                 {'U', 0, 511},
    {'I', 0, 512},                 {'O', 0, 513},
    {'P', 0, 514},                 {'A', 0, 515},
    {'S', 0, 516},                 {'W', 0, 517},
    {'D', 0, 518},                 {'E', 0, 519},
    {'V', 0, 127},                 {'C', 0, 128},
    {'X', 0, 126},                 {VK_SUBTRACT, kShift, 147},
    {VK_SUBTRACT, 0, 148},         {VK_ADD, 0, 149},
    {VK_ADD, kShift, 150},         {VK_SUBTRACT, kShift | kAlt, 153},
    {VK_SUBTRACT, kAlt, 154},      {VK_ADD, kAlt, 155},
    {VK_ADD, kShift | kAlt, 156},  {VK_MULTIPLY, 0, 151},
    {VK_DECIMAL, 0, 152},
};
static_assert(sizeof(kBuiltInKeys) / sizeof(kBuiltInKeys[0]) == MainWindow::kBuiltInAcceleratorCount,
              "the built-in key table");

// The records of an accepted file, or false for a file to be replaced by the built-in table. A count
// of 0 or below is a user who removed every shortcut, which is honoured.
bool ReadAcceleratorFile(KRFile& file, KRArray<ACCEL>& into)
{
    const uint32_t magic1 = file.ReadUInt32(0);
    const uint32_t magic2 = file.ReadUInt32(0);
    if (!file.ok || magic1 != kKRAcceleratorMagic1 || magic2 != kKRAcceleratorMagic2)
        return false;
    const int32_t count = file.ReadInt32(0);
    if (!file.ok || count > kKRAcceleratorMaxCount)
        return false;
    if (count <= 0)
        return true;
    KRArray<ACCEL> records;
    if (!records.SetSize(count))
        return false;
    // The records are taken whole or not at all: a cut file must not leave half a table behind.
    if (file.Read(records.GetData(), count * kRecordSize) != count * kRecordSize)
        return false;
    into.Copy(records);
    return true;
}

} // namespace

void MainWindow::GetBuiltInAccelerators(KRArray<ACCEL>& table)
{
    for (const BuiltInKey& entry : kBuiltInKeys) {
        ACCEL record = {};
        record.fVirt = static_cast<BYTE>(FVIRTKEY | FNOINVERT | entry.modifiers);
        record.key = entry.key;
        record.cmd = entry.command;
        table.Add(record);
    }
}

void MainWindow::ReadAccelerators()
{
    acceleratorPath = settingsDirectory + "Accelerator.dat";
    accelerators.RemoveAll();
    bool accepted = false;
    SettingsFilePtr file(KRWin32OpenFile(acceleratorPath.GetData(), 0));
    if (file)
        accepted = ReadAcceleratorFile(*file, accelerators);
    if (!accepted) {
        // A damaged file never stops start-up; the built-in keys take its place without a word.
        accelerators.RemoveAll();
        GetBuiltInAccelerators(accelerators);
    }
}

// Entries sharing the whole fVirt byte and the key become one entry with the id 0xC000 + n; group n
// lists the first entry's command, then the later ones from the end of the table backwards. The ids
// end at 0xFFFF: a file with more shared keys than that would fold the rest onto real command ids
// from 0 up, so a key shared past the last group (or when no group can be made) keeps only its first
// command, the one the system's table would have run anyway.
void MainWindow::FoldAccelerators(KRArray<ACCEL>& table, KRArray<KRArray<uint16_t>>& groups)
{
    constexpr int kMaxGroups = 0x10000 - kFoldedCommandBase;
    groups.RemoveAll();
    for (int b = 0; b < table.GetCount(); b++) {
        int group = -1;
        bool unfolded = false;
        for (int k = table.GetCount() - 1; k > b; k--) {
            if (table[k].key != table[b].key || table[k].fVirt != table[b].fVirt)
                continue;
            if (group < 0 && !unfolded) {
                if (groups.GetCount() < kMaxGroups)
                    group = groups.Add(KRArray<uint16_t>());
                unfolded = group < 0;
                if (group >= 0) {
                    groups[group].Add(table[b].cmd);
                    table[b].cmd = static_cast<WORD>(kFoldedCommandBase + group);
                }
            }
            if (group >= 0)
                groups[group].Add(table[k].cmd);
            table.Remove(k);
        }
    }
}

void MainWindow::BuildAcceleratorGroups()
{
    DestroyAccelerator();
    acceleratorTable.Copy(accelerators);
    FoldAccelerators(acceleratorTable, acceleratorGroups);
    // An empty table installs nothing and leaves the labels as they are.
    if (acceleratorTable.GetCount() < 1)
        return;
    if (!CreateAccelerator(acceleratorTable.GetData(), acceleratorTable.GetCount()))
        return;
    // The labels come from the unfolded table, so that every command shows its own key.
    bool changed = false;
    if (GetFrameMenu())
        changed |= KRWin32SetMenuAccelerators(accelerators, GetFrameMenu());
    if (GetDocumentMenu())
        changed |= KRWin32SetMenuAccelerators(accelerators, GetDocumentMenu());
    if (changed && GetHandle())
        DrawMenuBar(GetHandle());
}
