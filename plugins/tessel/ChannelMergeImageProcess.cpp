/*
 * Joins four channel layers with the same base name into one layer, in two passes. Phase 0 asks
 * for inspection only, and Run then just records each layer. The next Phase calls Check, which
 * finds the four records, unites their bounds and allocates the merge buffer. In the second pass
 * Run gathers each channel in that buffer, and the alpha layer writes the result. The indices in
 * channelRecords point into records, so both must be reset together.
 */
#include <cstdio>
#include <cstring>

#include "foundation/imaging/KRPixel64.h"
#include "plugins/common/ImageTargetRule.h"
#include "plugins/tessel/ChannelImageProcess.h"

namespace {

const char* const kChannelWords[kChannelCount] = {"赤", "緑", "青", "α"};

// The channel whose prefix begins a name of at least four bytes, or -1.
int ChannelOf(const char* name)
{
    // A bare "[R]" is no channel layer: at least one byte of base name must follow the prefix.
    if (std::strlen(name) <= static_cast<size_t>(kChannelPrefixLength))
        return -1;
    for (int c = 0; c < kChannelCount; ++c)
        if (std::strncmp(name, kChannelPrefixes[c], kChannelPrefixLength) == 0)
            return c;
    return -1;
}

bool IsInverted(const int32_t* rect)
{
    // This catches the (1, 1, -1, -1) that Run records for a layer without bounds, so that it does
    // not widen the union.
    return rect[0] > rect[2] || rect[1] > rect[3];
}

} // namespace

ChannelMergeImageProcess::~ChannelMergeImageProcess()
{
    FreeBuffer();
}

void ChannelMergeImageProcess::Reset()
{
    // The record indices lose their meaning once the list is emptied, so they are cleared with it.
    // unionRect needs no reset, as Check overwrites it before use.
    records.RemoveAll();
    currentRecord = -1;
    for (int32_t& c : channelRecords)
        c = -1;
    FreeBuffer();
}

void ChannelMergeImageProcess::FreeBuffer()
{
    if (mergeMemory != nullptr)
        ::GlobalFree(mergeMemory);
    // Both pointers refer to the same block. Clearing them makes a second FreeBuffer harmless, as
    // when Dispose is followed by the destructor, and makes Run refuse the merge pass.
    mergeMemory = nullptr;
    mergeBuffer = nullptr;
}

bool ChannelMergeImageProcess::Dispose()
{
    FreeBuffer();
    return true;
}

void ChannelMergeImageProcess::ShowError(const char* text)
{
    ::MessageBoxA(geometry.owner, text, "エラー", MB_OK);
}

int32_t ChannelMergeImageProcess::Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                                        int32_t* inspectOnly)
{
    (void)width;
    (void)height;
    this->composite = composite;
    if (phase == 0) {
        if (inspectOnly != nullptr)
            *inspectOnly = 1;
        return 1;
    }
    return Check();
}

// The check between the passes: the current layer's channel, the three others on its level, the
// alpha layer lowest; then the merge buffer, whose failure ends the apply before anything is written.
int32_t ChannelMergeImageProcess::Check()
{
    // The inspection did not meet the current layer. Failures without a message return 0, those
    // that have shown one return -2.
    if (currentRecord < 0 || currentRecord >= records.GetCount())
        return 0;
    const LayerData& current = records[currentRecord];
    int k = ChannelOf(current.name);
    if (k < 0) {
        ShowError("カレントレイヤーはチャンネル画像ではありません。");
        return -2;
    }
    const char* base = current.name + kChannelPrefixLength;
    channelRecords[k] = currentRecord;
    int remaining = 3;
    // The union starts from the current layer even if its bounds are inverted; the loop below then
    // replaces them with the first real ones.
    std::memcpy(unionRect, current.bounds, sizeof(unionRect));
    bool subLevel = geometry.currentSubLayer >= 0;
    for (int j = 0; j < records.GetCount() && remaining > 0; ++j) {
        if (j == currentRecord)
            continue;
        const LayerData& record = records[j];
        // Partners must be sub-layers of the same layer when a sub-layer is current, and otherwise
        // plain layers.
        bool onLevel = subLevel ? (record.layer == geometry.currentLayer && record.subLayer >= 0) : record.subLayer < 0;
        if (!onLevel)
            continue;
        int c = -1;
        // The whole rest of the name has to match: "[B]sky" belongs with "[R]sky", "[B]sky2" does
        // not. The prefix test comes first, so a name shorter than the prefix is never read past
        // its end.
        for (int t = 0; t < kChannelCount && c < 0; ++t)
            if (std::strncmp(record.name, kChannelPrefixes[t], kChannelPrefixLength) == 0 &&
                std::strcmp(record.name + kChannelPrefixLength, base) == 0)
                c = t;
        if (c < 0)
            continue;
        // The current layer's own channel was entered before the loop, so a second layer of that
        // channel and base name met here is a duplicate too.
        if (channelRecords[c] >= 0) {
            char text[128];
            std::snprintf(text, sizeof(text), "%sチャンネル画像が重複しています。", kChannelWords[c]);
            ShowError(text);
            return -2;
        }
        if (!IsInverted(record.bounds)) {
            for (int axis = 0; axis < 2; ++axis) {
                // Each axis is widened on its own: 10 to 50 joined with 30 to 80 gives 10 to 80.
                // An axis that is still inverted takes over the record's range instead.
                if (unionRect[axis] <= unionRect[axis + 2]) {
                    if (record.bounds[axis] < unionRect[axis])
                        unionRect[axis] = record.bounds[axis];
                    if (record.bounds[axis + 2] > unionRect[axis + 2])
                        unionRect[axis + 2] = record.bounds[axis + 2];
                } else {
                    unionRect[axis] = record.bounds[axis];
                    unionRect[axis + 2] = record.bounds[axis + 2];
                }
            }
        }
        channelRecords[c] = j;
        --remaining;
    }
    if (remaining > 0) {
        ShowError("チャンネル画像が揃っていません。");
        return -2;
    }
    // Run writes the result when it meets the alpha layer, so the three colour layers have to come
    // before it in the recorded order.
    if (channelRecords[3] < channelRecords[0] || channelRecords[3] < channelRecords[1] ||
        channelRecords[3] < channelRecords[2]) {
        ShowError("αチャンネル画像は他のチャンネル画像よりも下に置いてください。");
        return -2;
    }
    if (geometry.width <= 0 || geometry.height <= 0)
        return 0;
    // The product is taken in 64 bits and checked against SIZE_MAX, so the cast for the allocation
    // cannot cut off the size where size_t is 32 bits wide.
    uint64_t pixels = static_cast<uint64_t>(geometry.width) * static_cast<uint64_t>(geometry.height);
    if (pixels > SIZE_MAX / sizeof(KRPixel64))
        return 0;
    uint64_t bytes = pixels * sizeof(KRPixel64);
    // Zeroed memory leaves a channel at 0 wherever its layer has no pixels. With GMEM_FIXED the
    // handle is itself the pointer, so no lock is needed.
    mergeMemory = ::GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(bytes));
    if (mergeMemory == nullptr)
        return 0;
    mergeBuffer = static_cast<KRPixel64*>(static_cast<void*>(mergeMemory));
    return 1;
}

bool ChannelMergeImageProcess::Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group,
                                   KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                                   const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
                                   int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    (void)group;
    (void)isVector;
    (void)visible;
    (void)mask;
    if (phase == 0) {
        // The record starts zeroed and the copy stops one byte short, so the name is always
        // terminated.
        LayerData record{};
        if (name != nullptr)
            std::strncpy(record.name, name, kPluginLayerNameSize - 1);
        record.layer = layer;
        record.subLayer = subLayer;
        if (bounds != nullptr)
            std::memcpy(record.bounds, bounds, sizeof(record.bounds));
        else {
            record.bounds[0] = 1;
            record.bounds[1] = 1;
            record.bounds[2] = -1;
            record.bounds[3] = -1;
        }
        int index = records.Add(record);
        if (layer == geometry.currentLayer && subLayer == geometry.currentSubLayer)
            currentRecord = index;
        return true;
    }
    if (mergeBuffer == nullptr)
        return false;
    // The layer is looked up by its present position. Finished channels hold -1 and are passed
    // over, since another layer may have taken their old index.
    int c = -1;
    for (int t = 0; t < kChannelCount && c < 0; ++t) {
        int32_t r = channelRecords[t];
        if (r >= 0 && records[r].layer == layer && records[r].subLayer == subLayer)
            c = t;
    }
    if (c < 0) {
        // The parent of the current sub-layer only reports its bounds; other unrelated layers are
        // left alone.
        if (layer == geometry.currentLayer && subLayer < 0 && geometry.currentSubLayer >= 0 && bounds != nullptr)
            std::memcpy(outRect, bounds, sizeof(int32_t) * 4);
        return true;
    }
    bool subLevel = geometry.currentSubLayer >= 0;
    if (c < 3) {
        *action = 1;
        // The layers below move up by one.
        for (int t = 0; t < kChannelCount; ++t) {
            // Only channels still waiting are renumbered, as only they are looked up again. With
            // red, green, blue and alpha at 2, 3, 4 and 5, finishing red moves the rest to 2, 3
            // and 4, so the next call for layer 2 finds green.
            int32_t r = channelRecords[t];
            if (r < 0 || t == c)
                continue;
            LayerData& other = records[r];
            if (subLevel && other.layer == geometry.currentLayer && other.subLayer > subLayer)
                --other.subLayer;
            else if (!subLevel && other.subLayer < 0 && other.layer > layer)
                --other.layer;
        }
    }
    int32_t clip[4];
    if (bounds != nullptr && source != nullptr && ImageTargetClip(bounds, geometry.width, geometry.height, clip)) {
        int32_t left = clip[0];
        int32_t right = clip[2];
        // Opacity is held to 0 .. 100 and scales the colour channels only: 32768 at 50 gives
        // 16384. The alpha values are copied unscaled.
        uint32_t scale = static_cast<uint32_t>(*opacity < 0 ? 0 : *opacity > 100 ? 100 : *opacity);
        for (int32_t y = clip[1]; y < clip[3]; ++y) {
            size_t row = static_cast<size_t>(y) * geometry.width;
            KRPixel64* buf = mergeBuffer + row;
            const KRPixel64* src = source + row;
            if (c == 0)
                for (int32_t x = left; x < right; ++x)
                    buf[x].r = static_cast<uint16_t>(src[x].r * scale / 100);
            else if (c == 1)
                for (int32_t x = left; x < right; ++x)
                    buf[x].g = static_cast<uint16_t>(src[x].g * scale / 100);
            else if (c == 2)
                for (int32_t x = left; x < right; ++x)
                    buf[x].b = static_cast<uint16_t>(src[x].b * scale / 100);
            else
                for (int32_t x = left; x < right; ++x)
                    buf[x].a = src[x].a;
        }
    }
    if (c < 3) {
        channelRecords[c] = -1;
        return true;
    }
    // Only the alpha layer gets this far. It reports the union of all four bounds, and clip is
    // computed anew because it still holds the alpha layer's own area.
    std::memcpy(outRect, unionRect, sizeof(unionRect));
    if (ImageTargetClip(unionRect, geometry.width, geometry.height, clip)) {
        for (int32_t y = clip[1]; y < clip[3]; ++y) {
            size_t offset = static_cast<size_t>(y) * geometry.width + clip[0];
            std::memcpy(destination + offset, mergeBuffer + offset, sizeof(KRPixel64) * (clip[2] - clip[0]));
        }
    }
    // The merged layer takes the base name without its prefix. The name must be read before the
    // index is cleared on the way out.
    std::strcpy(name, records[channelRecords[3]].name + kChannelPrefixLength);
    *blend = 0;
    channelRecords[3] = -1;
    return true;
}

bool ChannelMergeImageProcess::AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y)
{
    (void)phase;
    (void)layer;
    (void)subLayer;
    (void)x;
    (void)y;
    return true;
}
