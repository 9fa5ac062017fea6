/*
 * Keeps a camera layer's list of camera sets with the index of the current one, and carries out
 * the numbered commands that edit them. Commands enter at OnToolCommand, which checks the index
 * and block length, inserts new sets itself and hands the rest to ApplyCommand; the free drag's
 * commit calls ApplyCommand directly. There the values are decoded from the parameter block and
 * the data stream, the set is changed, solved again where its mode asks for it, and the view or
 * tool window refreshed. Sets are reference counted, so code that makes one holds a temporary
 * reference until the list has taken it. Cloning and the stream reader and writer carry the same
 * list and index.
 */
#include "app/render3d/CameraLayerObject.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Matched and measured in bytes by MakeUniqueName, so its length is the byte count of the literal,
// not its three characters.
const char kSetNamePrefix[] = "カメラ";

// Copies the bytes out because a block offset need not be aligned for the type. There is no bounds
// check: the caller vouches for the block's length.
int32_t LoadInt(const uint8_t* block, int offset)
{
    int32_t value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

double LoadDouble(const uint8_t* block, int offset)
{
    double value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// Doubles at offset .. offset + 8 x (count - 1), all finite.
bool LoadFinite(const uint8_t* block, int offset, int count, double* out)
{
    // A failure leaves the earlier entries of out already written, so callers read into a local
    // array and drop it when the answer is false.
    for (int i = 0; i < count; i++) {
        out[i] = LoadDouble(block, offset + 8 * i);
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

// A read-only stream over a data block; null for no block.
std::unique_ptr<KRMemoryFile> DataStream(const void* data, int length)
{
    if (!data || length <= 0)
        return nullptr;
    // The cast only suits the opener's parameter; the commands read through the stream and never
    // write to it.
    return std::unique_ptr<KRMemoryFile>(KROpenMemoryFile(const_cast<void*>(data), static_cast<uint32_t>(length)));
}

// The grid an undo gives back after its solve: the grid record that follows in the data block, read
// into a copy of the set before anything changes. False for bytes that are not a whole grid record;
// found tells whether there was one.
bool ReadFollowingGrid(KRMemoryFile* stream, CameraSet& grid, bool& found)
{
    // A missing stream or one already at its end is a success with found false. The stream must
    // stand just behind the record that precedes the grid, so callers read that record first.
    found = false;
    if (!stream || stream->Tell() >= stream->GetSize())
        return true;
    found = true;
    return grid.ReadGrid(stream);
}

// Redraws whichever document is active in the main window, which need not be the layer's owner.
// Without a window or a document nothing happens.
void RedrawActiveDocument()
{
    MainWindow* main = GetMainWindow();
    DocumentWindow* active = main ? main->GetActiveDocument() : nullptr;
    if (active)
        active->RefreshView();
}

} // namespace

CameraLayerObject::CameraLayerObject(DocumentWindow* document, const char* text, ExLayerProcess* maker)
    : LayerObjectEx(document, text, maker)
{
    // The name is made while the list is still empty, so no number is found and the first set gets
    // number 1.
    const KRString setName = MakeUniqueName();
    if (InsertSet(0, new CameraSet(document, setName.GetData())))
        current = 0;
}

CameraLayerObject::~CameraLayerObject() = default;

void CameraLayerObject::Clear()
{
    sets.RemoveAll();
    // With -1 GetCameraSet answers null, so no caller reaches for a set in the emptied list.
    current = -1;
    DeleteSwapFile(true);
}

uint32_t CameraLayerObject::GetTypeTag()
{
    return kTypeTag;
}

KRString CameraLayerObject::GetDisplayName()
{
    return KRString("【カメラ】");
}

// The array takes the one reference of a new set; a set it cannot take is deleted here.
bool CameraLayerObject::InsertSet(int index, CameraSet* set)
{
    // The temporary reference covers the insertion. Releasing it destroys a refused set that
    // nobody else holds, while a caller with its own reference, such as OnToolCommand, can still
    // use the set afterwards.
    set->AddRef();
    const bool inserted = sets.InsertAt(index, set, 1) >= 0;
    set->Release();
    return inserted;
}

CameraSet* CameraLayerObject::GetCameraSet() const
{
    return current >= 0 && current < sets.GetCount() ? sets[current] : nullptr;
}

// Takes one more than the largest number in use and does not fill gaps: sets numbered 2 and 7 give
// 8. Names without the prefix, or with nothing after it, are passed over.
KRString CameraLayerObject::MakeUniqueName() const
{
    const int prefixLength = static_cast<int>(sizeof kSetNamePrefix) - 1;
    long largest = 0;
    for (int i = 0; i < sets.GetCount(); i++) {
        const KRString& name = sets[i]->name;
        if (!name.GetData() || name.GetLength() <= prefixLength ||
            std::memcmp(name.GetData(), kSetNamePrefix, static_cast<size_t>(prefixLength)) != 0)
            continue;
        // The digits directly after the prefix; a huge run of them is held at a bound that still
        // leaves room for one more.
        long number = 0;
        // Reading stops at the first character that is not a digit, so a suffix of "12b" counts as
        // 12 and one of "b" as 0.
        for (int k = prefixLength; k < name.GetLength(); k++) {
            const char c = name.GetData()[k];
            if (c < '0' || c > '9')
                break;
            number = number * 10 + (c - '0');
            if (number >= 1000000000L) {
                number = 1000000000L;
                break;
            }
        }
        if (number > largest)
            largest = number;
    }
    return KRFormatString("%s%d", kSetNamePrefix, static_cast<int>(largest + 1));
}

// The radius shrinks as the zoom grows: 6 at zoom 100, 3 at 200, 12 at 50. A missing owner or a
// zoom of zero or less counts as 100, which also keeps the division defined.
double CameraLayerObject::GetHitRadius() const
{
    const int zoom = owner && owner->zoom > 0 ? owner->zoom : 100;
    return 600.0 / zoom;
}

LayerObject* CameraLayerObject::Clone(bool, bool copySubLayers, bool, int width, int height)
{
    // The constructor takes a plain C string, so the name needs its end mark before its data is
    // passed on.
    name.Terminate();
    auto* copy = new CameraLayerObject(owner, name.GetData(), process);
    if (!CopyTo(copy, copySubLayers, width, height)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool CameraLayerObject::CopyTo(CameraLayerObject* target, bool copyContent, int width, int height)
{
    if (!CopyAttributes(target))
        return false;
    // Without content the target keeps the set its constructor made, so a clone still has one to
    // show.
    if (!copyContent)
        return true;
    target->current = current;
    target->sets.RemoveAll();
    // Sizes below 1 mean no resize, and an unchanged size needs no new solve.
    const bool resized = owner && width >= 1 && height >= 1 && (width != owner->width || height != owner->height);
    for (int i = 0; i < sets.GetCount(); i++) {
        auto* copy = new CameraSet(*sets[i]);
        // The new size is passed explicitly because the owner still has the old one at this point.
        if (resized && copy->mode == kCameraSetPerspective)
            copy->Solve(width, height);
        // The target may be left partly filled here; Clone deletes it in that case.
        if (!target->InsertSet(i, copy))
            return false;
    }
    return true;
}

// The sets are read into a list of their own that grows one record at a time, so a count the stream
// cannot hold fails at its end rather than reserving room first; the layer takes the list only
// whole.
bool CameraLayerObject::ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int)
{
    // A type tag of zero stands for the layer's own.
    if ((typeTag == 0 ? GetTypeTag() : typeTag) != kTypeTag || !stream)
        return false;
    const int32_t readCurrent = stream->ReadInt32(0);
    if (!stream->ok)
        return false;
    const int32_t count = stream->ReadInt32(0);
    // At least one set is required, and the current index must fall inside the list. Both are
    // settled before a record is read.
    if (!stream->ok || count < 1 || readCurrent < 0 || readCurrent >= count)
        return false;
    KRObjectArray<CameraSet*> read;
    DocumentWindow* setOwner = document ? document : owner;
    for (int32_t i = 0; i < count; i++) {
        auto* set = new CameraSet(setOwner, "");
        // Holds the set while it is read. After the release the list alone keeps it, or a failed
        // set goes away.
        set->AddRef();
        const bool ok = set->Read(stream) && read.InsertAt(i, set, 1) >= 0;
        set->Release();
        if (!ok)
            return false;
    }
    sets.RemoveAll();
    for (int32_t i = 0; i < count; i++)
        sets.InsertAt(i, read[i], 1);
    current = readCurrent;
    return true;
}

// The order must match ReadBody: current index, count, then the sets one after another.
bool CameraLayerObject::WriteBody(KRFile* stream)
{
    if (!stream || !stream->WriteInt32(current) || !stream->WriteInt32(sets.GetCount()))
        return false;
    for (int i = 0; i < sets.GetCount(); i++) {
        if (!sets[i]->Write(stream))
            return false;
    }
    return true;
}

// The pointer carries no new reference; the layer's list goes on holding the set.
void* CameraLayerObject::QueryByTag(int query, intptr_t argument)
{
    return query == 0 && argument == 0 ? GetCameraSet() : nullptr;
}

// Twelve points a set, sets in list order; the first false ends the walk.
bool CameraLayerObject::EnumGuidePoints(ExLayerPointCallback callback, void* user)
{
    if (!callback || sets.GetCount() == 0)
        return false;
    for (int i = 0; i < sets.GetCount(); i++) {
        CameraSet* set = sets[i];
        // The callback gets the addresses of the stored coordinates, not copies. No solve follows
        // a change made through them; SolveCameras is the separate step for that.
        for (KRVector2Dbl& point : set->guidePoints) {
            if (!callback(user, 0, &point.x, &point.y))
                return false;
        }
    }
    return true;
}

bool CameraLayerObject::EnumLayerProcessGuidePoints(ExLayerPointCallback callback, void* user)
{
    return EnumGuidePoints(callback, user);
}

bool CameraLayerObject::SolveCameras()
{
    for (int i = 0; i < sets.GetCount(); i++) {
        if (sets[i]->mode == kCameraSetPerspective)
            sets[i]->Solve(0, 0);
    }
    return true;
}

// Null when the layer's process is of another kind or has no window, so callers test the result.
CameraToolWindow* CameraLayerObject::GetToolWindow() const
{
    auto* internal = dynamic_cast<InternalExLayerProcess*>(process);
    return internal ? internal->GetCameraToolWindow() : nullptr;
}

void CameraLayerObject::RefreshView()
{
    RedrawActiveDocument();
}

// The window's controls follow the layer it shows; its refresh ends and begins the edit again, which
// draws the overlay anew.
void CameraLayerObject::RefreshToolWindow(bool list)
{
    CameraToolWindow* window = GetToolWindow();
    // When the window shows another layer its controls must stay as they are, so only the view is
    // redrawn.
    if (!window || window->layer != this) {
        RedrawActiveDocument();
        return;
    }
    window->Refresh(list);
}

// Every value from a block is checked before anything changes: an index, axis or count outside its
// range, a spacing outside the grid's, a value that is not finite or a name without its end within
// 20 bytes makes the command do nothing. The answer is true in every case: a command that does
// nothing is not a failed replay.
bool CameraLayerObject::OnToolCommand(int64_t command, int64_t index, const void* block, int blockLength,
                                      const void* data, int dataLength, bool fromHistory)
{
    // An index equal to the count passes here because an insertion may append: with three sets,
    // index 3 adds a fourth. The later test stops the other commands at that index.
    if (index < 0 || index > sets.GetCount() || command < 0 || command > kCameraCamera)
        return true;
    // The commands exempted here take their content from the data stream or need none. For the
    // others this one length test covers the fixed offsets ApplyCommand reads, as it checks no
    // lengths itself.
    const bool blockNeeded = command != kCameraInsertSet && command != kCameraDeleteSet &&
                             command != kCameraReplaceSet && command != kCameraGridSnapshot &&
                             command != kCameraGuideSnapshot;
    if (blockNeeded && (!block || blockLength < kBlockSize))
        return true;
    const int setIndex = static_cast<int>(index);
    if (command == kCameraInsertSet) {
        std::unique_ptr<KRMemoryFile> stream = DataStream(data, dataLength);
        if (!stream)
            return true;
        auto* set = new CameraSet(owner, "");
        // This reference keeps the set alive through the read and the insertion, whichever of them
        // fails; the release below then frees a set the list did not take.
        set->AddRef();
        if (set->Read(stream.get()) && InsertSet(setIndex, set)) {
            current = setIndex;
            RefreshToolWindow(true);
        }
        set->Release();
        return true;
    }
    if (setIndex >= sets.GetCount())
        return true;
    ApplyCommand(static_cast<int>(command), setIndex, block, data, dataLength, fromHistory);
    return true;
}

// The commands on an existing set; false when the command changed nothing.
bool CameraLayerObject::ApplyCommand(int command, int index, const void* blockBytes, const void* data,
                                     int dataLength, bool fromHistory)
{
    const auto* block = static_cast<const uint8_t*>(blockBytes);
    // The index is not checked here: OnToolCommand and CommitFreeDrag both make sure of it before
    // calling.
    CameraSet& set = *sets[index];
    std::unique_ptr<KRMemoryFile> stream = DataStream(data, dataLength);
    switch (command) {
    case kCameraSetName: {
        // The end mark must be found inside the name field before the block may be treated as a C
        // string.
        const auto* end = static_cast<const uint8_t*>(std::memchr(block, 0, kMaxSetName + 1));
        if (!end)
            return false;
        const char* text = reinterpret_cast<const char*>(block);
        set.SetName(text);
        if (CameraToolWindow* window = GetToolWindow(); window && window->layer == this)
            window->SetListEntryName(index);
        return true;
    }
    case kCameraDeleteSet:
        // The last set stays: a layer always has one to show and to write.
        if (sets.GetCount() < 2)
            return false;
        // The list may have held the last reference, so the local reference to the set must not be
        // used after this.
        sets.RemoveAt(index, 1);
        // The following set moves into the gap and becomes current; past the end it is the new
        // last one. Of three sets, deleting index 2 makes 1 current, and deleting 0 keeps 0.
        current = index < sets.GetCount() ? index : sets.GetCount() - 1;
        RefreshToolWindow(true);
        return true;
    case kCameraMoveSet: {
        const int32_t to = LoadInt(block, 0);
        if (to < 0 || to >= sets.GetCount())
            return false;
        if (to != index)
            sets.Move(to, index);
        // The moved set becomes current, even when it was already in place.
        current = to;
        RefreshToolWindow(true);
        return true;
    }
    case kCameraReplaceSet:
        if (!stream || !set.Read(stream.get()))
            return false;
        RefreshView();
        return true;
    case kCameraMode: {
        const int32_t newMode = LoadInt(block, 0);
        const int32_t edited = LoadInt(block, 4);
        if (newMode < kCameraSetPerspective || newMode > kCameraSetFree || edited < -1 || edited > 1)
            return false;
        // An undo holds the camera it asked about (edited 1), then the grid before the solve.
        KRRenderCamera camera = set.camera;
        // Reading the camera moves the stream on to the grid record. With any other edited value
        // the data is taken to start with the grid.
        const bool withCamera = stream && edited == 1;
        if (withCamera && !camera.Read(stream.get()))
            return false;
        CameraSet grid(set);
        bool restoreGrid = false;
        if (!ReadFollowingGrid(stream.get(), grid, restoreGrid))
            return false;
        set.mode = newMode;
        if (edited >= 0)
            set.freeEdited = static_cast<uint8_t>(edited);
        // The recorded camera and grid go in after the solve, which would otherwise overwrite
        // them. An edited value of -1 has left the flag alone.
        if (set.mode == kCameraSetPerspective)
            set.Solve(0, 0);
        if (withCamera)
            set.camera = camera;
        if (restoreGrid)
            set.CopyGrid(grid);
        RefreshToolWindow(false);
        return true;
    }
    case kCameraGridPlanes:
    case kCameraGridLinked:
    case kCameraLineCount:
    case kCameraSpacing: {
        const int32_t first = LoadInt(block, 0);
        if (command == kCameraGridPlanes) {
            if (first < 0 || first > 7)
                return false;
            set.gridPlanes = first;
        } else if (command == kCameraGridLinked) {
            set.gridLinked = first != 0 ? 1 : 0;
        } else if (command == kCameraLineCount) {
            const int32_t count = LoadInt(block, 4);
            if (first < 0 || first > 2 || count < CameraSet::kMinLineCount || count > CameraSet::kMaxLineCount)
                return false;
            set.gridLineCounts[first] = count;
        } else {
            const double spacing = LoadDouble(block, 0);
            // Written as a negated range test so that a NaN, which fails both comparisons, is
            // refused too.
            if (!(spacing >= CameraSet::kMinSpacing && spacing <= CameraSet::kMaxSpacing))
                return false;
            set.gridSpacing = spacing;
        }
        // A replay changes values the window's controls still show in their old state, so they are
        // refreshed along with the view.
        if (fromHistory)
            RefreshToolWindow(false);
        else
            RefreshView();
        return true;
    }
    case kCameraGridOrigin: {
        const int32_t plane = LoadInt(block, 0);
        const int32_t moved = LoadInt(block, 4);
        double values[9];
        // Plane -1 carries nine doubles, three for each plane in turn, in bytes 8 to 79; a single
        // plane carries three, in bytes 8 to 31.
        const int count = plane == -1 ? 9 : 3;
        if (plane < -1 || plane > 2 || moved < -1 || moved > 1 || !LoadFinite(block, 8, count, values))
            return false;
        for (int p = 0; p < 3; p++) {
            if (plane != -1 && p != plane)
                continue;
            const double* v = plane == -1 ? values + 3 * p : values;
            set.gridOrigins[p] = {v[0], v[1], v[2]};
        }
        if (moved >= 0)
            set.originsMoved = static_cast<uint8_t>(moved);
        RefreshView();
        return true;
    }
    case kCameraResetGrid: {
        const int32_t plane = LoadInt(block, 0);
        if (plane < -1 || plane > 2)
            return false;
        set.ResetGrid(plane);
        if (plane == -1)
            RefreshToolWindow(false);
        else
            RefreshView();
        return true;
    }
    case kCameraGridSnapshot:
        if (!stream || !set.ReadGrid(stream.get()))
            return false;
        RefreshView();
        return true;
    case kCameraGuidePoints: {
        const int32_t point = LoadInt(block, 0);
        const int32_t end = LoadInt(block, 4);
        const int32_t otherEnd = LoadInt(block, 8);
        double values[4];
        // All four coordinates must be finite, even when otherEnd is -1 and the second pair goes
        // unused.
        if (point < 0 || point >= CameraSet::kGuidePointCount || end < 0 || end > 1 || otherEnd < -1 ||
            otherEnd > 1 || !LoadFinite(block, 16, 4, values))
            return false;
        CameraSet grid(set);
        bool restoreGrid = false;
        if (!ReadFollowingGrid(stream.get(), grid, restoreGrid))
            return false;
        const int line = point / 2;
        set.guidePoints[2 * line + end] = {values[0], values[1]};
        if (otherEnd >= 0)
            set.guidePoints[2 * line + otherEnd] = {values[2], values[3]};
        if (set.mode == kCameraSetPerspective)
            set.Solve(0, 0);
        if (restoreGrid)
            set.CopyGrid(grid);
        RefreshView();
        return true;
    }
    case kCameraResetGuideLines: {
        const int32_t pair = LoadInt(block, 4);
        if (pair < 0 || pair > 1)
            return false;
        set.ResetGuideLines(LoadInt(block, 0), pair != 0);
        RefreshView();
        return true;
    }
    case kCameraGuideSnapshot: {
        // The whole block is checked on a copy first; the set then reads it again.
        CameraSet grid(set);
        // The copy takes both the guides and the grid, proving the block whole. The stream is then
        // rewound for the set, which reads only the guides; its grid comes from the copy after the
        // solve.
        bool restoreGrid = false;
        if (!stream || !grid.ReadGuides(stream.get()) || !ReadFollowingGrid(stream.get(), grid, restoreGrid) ||
            !stream->Seek(0, 0) || !set.ReadGuides(stream.get()))
            return false;
        if (set.mode == kCameraSetPerspective)
            set.Solve(0, 0);
        if (restoreGrid)
            set.CopyGrid(grid);
        RefreshView();
        return true;
    }
    case kCameraPosition: {
        double values[12];
        CameraSet grid(set);
        bool restoreGrid = false;
        if (!LoadFinite(block, 0, 12, values) || !ReadFollowingGrid(stream.get(), grid, restoreGrid))
            return false;
        set.position = {values[0], values[1], values[2]};
        // The block holds the position first, then the three origins: plane 1 takes values 6 to 8.
        // A grid record in the data replaces these origins after the solve.
        for (int p = 0; p < 3; p++)
            set.gridOrigins[p] = {values[3 + 3 * p], values[4 + 3 * p], values[5 + 3 * p]};
        if (set.mode == kCameraSetPerspective)
            set.Solve(0, 0);
        if (restoreGrid)
            set.CopyGrid(grid);
        RefreshView();
        return true;
    }
    case kCameraCamera: {
        const int32_t edited = LoadInt(block, 0);
        // Reading into a copy leaves the set's camera whole when the stream fails. No solve
        // follows, since it would replace the camera just given.
        KRRenderCamera camera = set.camera;
        if (edited < -1 || edited > 1 || !stream || !camera.Read(stream.get()))
            return false;
        set.camera = camera;
        // CommitFreeDrag records 1 for the redo. Its undo holds 0 if the flag was clear before the
        // drag, and -1, which changes nothing, if it was already set.
        if (edited >= 0)
            set.freeEdited = static_cast<uint8_t>(edited);
        RefreshView();
        return true;
    }
    default:
        // An insertion also ends here if passed in, as OnToolCommand handles it before there is a
        // set to work on.
        return false;
    }
}
