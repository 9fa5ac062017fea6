/*
 * Builds the table of command objects that FindCommand later searches for the id of a menu item or
 * key. The arrays fix the order and the constructor arguments, the AddEach templates turn an array
 * into one heap object per entry, and CreateCommands strings these runs together with the commands
 * whose class serves a single id. The table is only appended to, so CreateCommands has to run
 * once, before the first command is dispatched; objects from a second run would sit behind the
 * first set, where FindCommand does not reach them.
 */
#include "app/commands/CommandClasses.h"
#include "app/commands/ImageProcesses.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/shell/MainWindow.h"

namespace {

// The command ids of each class, in the order of the command table; dispatch searches it front to
// back, so the order decides which object a duplicated id would reach.
const int32_t kFileIds[] = {32773, 32776, 32808, 32807, 32884, 32886, 32778, 32931};
const int32_t kEditIds[] = {32830, 32831, 33019, 32832, 32833, 32834};
const int32_t kLayerIdsFirst[] = {32836, 32895, 33023};
const int32_t kLayerIdsSecond[] = {32840, 32775, 32772, 32846, 32847, 32848, 32849, 32858, 32864};
const int32_t kLayerIdsThird[] = {32855, 33002, 32866, 32867, 32872, 32889, 32892, 32893};
const int32_t kSelectIds[] = {32814, 32818, 32819, 33012, 33014, 32817, 32874, 32877, 33021, 33060, 33058};
const int32_t kFilterIds[] = {32942, 33016};
const int32_t kPathIds[] = {
    33040, 33112, 33250, 33028, 33127, 33132, 33137, 33138, 33139, 33140, 33128, 33129, 33130, 33131, 33197, 33198,
    33199, 33200, 33201, 33202, 33203, 33183, 33184, 33185, 33186, 33187, 33188, 33189, 33190, 33191, 33192, 33193,
    33194, 33195, 33196, 33046, 33047, 33048, 33055, 33056, 33087, 33243, 33088, 33245, 33061, 33062, 33063, 33064,
    33065, 33079, 33080, 33081, 33082, 33083, 33084, 33236, 33239, 33237, 33241, 33205, 33034, 33036, 33030, 33038,
    33032, 33107, 33108, 33109, 33110, 33209, 33207, 33095, 33142, 33097, 33211, 33224, 33230};
const int32_t kViewIds[] = {32920, 32921, 32922, 32923, 32924, 32925, 32926, 32927, 32909, 32934, 32935, 32929, 33222};
const int32_t kWindowIds[] = {33253, 33254, 32783, 32784, 32785, 32780};
const int32_t kHelpIds[] = {33007, 33008, 104};
// These tool ids lie outside the run from 500 to 519, so they are listed singly and added after
// it.
const int32_t kToolIdsAfterRange[] = {127, 128, 126, 151, 152, 147, 148, 149, 150, 153, 154, 155, 156};
const int32_t kExLayerIds[] = {kCommandCameraLayer, kCommandModelLayer, kCommandSceneLayer};
constexpr int32_t kFirstToolModeId = 500;
constexpr int32_t kLastToolModeId = 519;

// The kind goes to the constructor beside the id, so one class can serve several commands: 32959
// and 32960 both make a RotateImageProcess and differ only by kind 1 and 2.
struct KindedCommand {
    int32_t id;
    int32_t kind;
};
// Rotations: 1 right 90, 2 left 90, 3 half a turn, 0 a given angle. Flips: 0 horizontal, 1 vertical.
const KindedCommand kImageRotations[] = {{32959, 1}, {32960, 2}, {32961, 3}, {32954, 0}};
const KindedCommand kImageFlips[] = {{32952, 0}, {32953, 1}};
const KindedCommand kLayerRotations[] = {{32963, 1}, {32964, 2}, {32965, 3}, {32966, 0}};
const KindedCommand kLayerFlips[] = {{32967, 0}, {32968, 1}};

// N is deduced from the array's type, so the array itself must be passed, not a pointer to it; an
// id added to an array then needs no count changed elsewhere.
template <class Process, size_t N>
void AddEach(KRArray<CommandProcess*>& commands, const int32_t (&ids)[N])
{
    for (int32_t id : ids)
        commands.Add(new Process(id));
}

// Chosen by the element type of the array; Process must have a constructor taking the id and the
// kind.
template <class Process, size_t N>
void AddEach(KRArray<CommandProcess*>& commands, const KindedCommand (&entries)[N])
{
    for (const KindedCommand& entry : entries)
        commands.Add(new Process(entry.id, entry.kind));
}

} // namespace

// The extension-layer processes are made first so that documents can find them by type tag, but
// take their places in the table only after the first layer commands.
void MainWindow::CreateCommands()
{
    KRArray<InternalExLayerProcess*> exLayers;
    for (int32_t id : kExLayerIds) {
        InternalExLayerProcess* process = new InternalExLayerProcess(id);
        // The same pointer ends up in exLayerProcesses and, through this local list, in commands.
        // Two members then refer to one object, so it may be deleted through only one of them.
        exLayers.Add(process);
        exLayerProcesses.Add(process);
    }
    AddEach<FileProcess>(commands, kFileIds);
    commands.Add(new KeyAssignFileProcess(32974));
    commands.Add(new FileProcess(105));
    AddEach<EditProcess>(commands, kEditIds);
    // 32882 and 33090 have classes of their own, which is why they are added singly among the
    // plain edit commands and are not in kEditIds.
    commands.Add(new FillEditProcess(32882));
    commands.Add(new EditProcess(32881));
    commands.Add(new SetCanvasColorEditProcess(33090));
    commands.Add(new EditProcess(33089));
    commands.Add(new ResizeImageProcess(32939));
    commands.Add(new ScaleImageProcess(32946));
    AddEach<RotateImageProcess>(commands, kImageRotations);
    AddEach<FlipImageProcess>(commands, kImageFlips);
    commands.Add(new TrimImageProcess(32944));
    AddEach<LayerCommandProcess>(commands, kLayerIdsFirst);
    for (int i = 0; i < exLayers.GetCount(); i++)
        commands.Add(exLayers[i]);
    AddEach<LayerCommandProcess>(commands, kLayerIdsSecond);
    commands.Add(new ScaleLayerProcess(32962));
    AddEach<RotateLayerProcess>(commands, kLayerRotations);
    AddEach<FlipLayerProcess>(commands, kLayerFlips);
    AddEach<LayerCommandProcess>(commands, kLayerIdsThird);
    AddEach<SelectProcess>(commands, kSelectIds);
    AddEach<RepeatFilterProcess>(commands, kFilterIds);
    AddEach<PathCommandProcess>(commands, kPathIds);
    AddEach<ViewProcess>(commands, kViewIds);
    AddEach<WindowProcess>(commands, kWindowIds);
    AddEach<HelpProcess>(commands, kHelpIds);
    // Both ends are included, which makes twenty objects, one for each id from 500 to 519.
    for (int32_t id = kFirstToolModeId; id <= kLastToolModeId; id++)
        commands.Add(new ToolProcess(id));
    AddEach<ToolProcess>(commands, kToolIdsAfterRange);
}
