#pragma once

#include <cstdint>

#include "app/commands/CommandClasses.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

struct KRPixel64;

// The callback a process dialog calls to apply the process to the document (a preview or the final
// result); false when the application failed, the error then waiting in the main window's applyResult.
using ProcessApplyCallback = bool (*)();
// The callback a filter dialog calls to keep the parameter block it used for the repeat commands.
using ProcessStoreCallback = bool (*)(int length, const void* data);
// The point callback of extension layers: code 0 maps the point, code 1 asks the scale.
using ProcessPointCallback = bool (*)(void* context, int code, double* x, double* y);

// Actions a process returns for a layer: replace it by the output, delete it, or insert the output
// above it and keep it.
enum ProcessAction : int32_t {
    kProcessReplace = 0,
    kProcessDelete = 1,
    kProcessInsertAbove = 2,
};

// Base of the image processes, which change the whole image in one or more phases. Execute hands
// the document to the main window's image-process runner, ExecuteBatch runs the same steps on a
// batch document without a history entry.
class ImageProcess : public CommandClass<ImageProcess, CommandProcess, kCategoryImage> {
public:
    explicit ImageProcess(int32_t id, int32_t kind = 0) : CommandClass(id), kind(kind) {}
    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow* document) override;
    // True for a null document or a Prepare that was cancelled; false when Prepare or Dialog failed.
    bool ExecuteBatch(DocumentWindow* document) override;

    virtual bool IsSizeChange() { return false; }
    virtual int GetPhaseCount() { return 1; }
    // Above 0 the dialog may run, 0 failed, below 0 cancelled. The base keeps the sizes and the
    // interactive flag and gives 1.
    virtual int Prepare(int width, int height, int layerCount, int layer, int subLayer, uint32_t colour1,
                        uint32_t colour2, int interactive);
    // Above 0 success.
    virtual int Dialog(ProcessApplyCallback apply) { return -1; }
    // -1 skips the phase, 0 or below -1 fails, above 0 goes on; width and height may change.
    virtual int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
                      const VMRect& selection, int* readOnly)
    {
        return -1;
    }
    // One layer (sub-layer -1) or sub-layer of a phase: the output into target inside *output, the
    // answers in the out-parameters, name a 64-byte buffer holding the layer's name.
    virtual bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
                     const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
                     int* blend, int* opacity, int* mask, char* name)
    {
        return false;
    }
    virtual void AdjustScale(int phase, int layer, double* sx, double* sy) {}
    virtual bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) { return false; }
    // Ends the run Prepare began, whatever came of it.
    virtual bool Dispose() { return true; }

    int32_t kind; // the variant of a process that carries several (rotation, flip direction)
    int32_t width = 0; // what the base Prepare was given
    int32_t height = 0;
    int32_t layerCount = 0;
    int32_t interactive = 0;
};

// The canvas size: the pixels keep their size and the old canvas is placed on the new one by an
// anchor, 0 top-left to 8 bottom-right by rows; odd differences are split truncating towards zero.
// The anchor is kept under "\Option\Image\Resize" ("Origin"), written by every object, clones
// included, when it goes.
class ResizeImageProcess : public CommandClass<ResizeImageProcess, ImageProcess, kCategoryImage> {
public:
    explicit ResizeImageProcess(int32_t id);
    ResizeImageProcess(const ResizeImageProcess& other) = default;
    ~ResizeImageProcess() override;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    // The dialog for a 512 x 512 canvas; -1 when it is cancelled.
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    bool IsSizeChange() override { return true; }
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;
    // Runs the canvas-size dialog for the current size and anchor; true and the choice on "変更".
    bool RunDialog();

    int32_t origin = 4;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    bool batchPrepared = false;
};

// The program's registry key followed by subKey ("\Option\Image\..."); empty without a main
// window or a program key.
KRString ProcessSettingsKey(const char* subKey);

// Where an anchor (0 to 8, by rows) puts a span of size old on one of size now: at 0, at the half
// difference truncated towards zero, or at the whole difference. column: the anchor's column
// decides (x), else its row (y).
int32_t AnchorOffset(int32_t origin, bool column, int32_t old, int32_t now);

// How the scale and the given-angle rotation resample: 3 x 3 sub-samples (anti-alias), bilinear
// taps (else nearest), what samples outside a layer's content read (0 nothing, 1 the nearest edge
// pixel, 2 the content repeated) and, with 1 or 2, a softened opacity at the content's edge.
struct ResampleOptions {
    bool bilinear = true;
    bool antiAlias = true;
    int32_t boundaryType = 0;
    bool boundAlpha = true;
};

// The scale options the dialogs edit and the registry keeps: the size in pixels or in percent of
// the current size, the two fields linked, the resampling, whether path brush widths follow, and
// (the layer scale only) the anchor of the scaled layer, 0 top-left to 8 bottom-right by rows.
struct ScaleSettings {
    bool ratioMode = false;
    int32_t ratioWidth = 100; // 1 to 819200
    int32_t ratioHeight = 100;
    bool fixRatio = true;
    ResampleOptions resample;
    bool changeBrush = true;
    int32_t origin = 4;
};

// The largest canvas side.
constexpr int32_t kLargestCanvasSide = 8192;
// The largest stored scale percentage.
constexpr int32_t kLargestScalePercent = 819200;

// size x percent / 100 in 64 bits, truncating; clamped to 1 .. 8192 when clamp is set, else only
// kept within int32.
int32_t ScaledSide(int32_t size, int32_t percent, bool clamp);
// Draws the whole source (width x height, content in bounds) onto the target so that its corners
// land on corners (top-left, top-right, bottom-right, bottom-left), resampled by the options.
void DrawResampled(KRPixel64* target, int targetWidth, int targetHeight, const KRPixel64* source, int width,
                   int height, const KRVector2Dbl corners[4], const ResampleOptions& options, const VMRect& bounds);

// "拡大・縮小" of the image menu: every layer resampled onto a canvas of the chosen size, paths and
// text corners scaled about the origin, path brush widths too when asked. The options live under
// "\Option\Image\Scale", written by every object, clones included, when it goes.
class ScaleImageProcess : public CommandClass<ScaleImageProcess, ImageProcess, kCategoryImage> {
public:
    explicit ScaleImageProcess(int32_t id);
    ScaleImageProcess(const ScaleImageProcess& other) = default;
    ~ScaleImageProcess() override;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    // The dialog for a 512 x 512 image; -1 when it is cancelled.
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    bool IsSizeChange() override { return true; }
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    void AdjustScale(int phase, int layer, double* sx, double* sy) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;
    // Runs the dialog for the current size; true and the new size and options on "変更".
    bool RunDialog();

    ScaleSettings settings;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    bool batchPrepared = false;
};

// The exact pixel moves the flips and quarter turns share: for a destination pixel index the source
// pixel index it copies, and where a point of the old canvas lands.
struct PixelTurn {
    KRMatrix3Int pixels;
    KRMatrix4 points;
};

// A mirror of a width x height canvas, kind 0 left to right, 1 top to bottom.
PixelTurn MakeFlipTurn(int32_t kind, int width, int height);
// The turn of a width x height canvas by a whole multiple of 90 degrees, clockwise for positive
// degrees. An image turn fills a new canvas (height x width for odd quarters); a turn about the
// centre keeps the canvas, its pixels moved by the half difference of the sides rounded down.
// Multiples of 360 leave pixels and points where they are.
PixelTurn MakeQuarterTurn(int degrees, int width, int height, bool aboutCentre);
// (x, y, 0, 1) times the point transform.
void MovePoint(const KRMatrix4& points, double* x, double* y);
// The whole target (targetWidth x targetHeight) from the source through the turn's pixel matrix,
// clipped to the source's content bounds.
void CopyTurned(KRPixel64* target, int targetWidth, int targetHeight, const KRPixel64* source, int width, int height,
                const PixelTurn& turn, const VMRect* sourceRect);

// The turn of a width x height canvas by a general angle (degrees, clockwise) onto the smallest
// canvas that holds it: where the old corners land (top-left, top-right, bottom-right, bottom-left),
// the new size and where a point of the old canvas lands. The turned canvas touches the new one's
// left and top edges.
struct GeneralTurn {
    KRVector2Dbl corners[4] = {};
    KRMatrix4 points;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
};
GeneralTurn MakeGeneralTurn(double angle, int width, int height);
// The point transform of a turn by angle about the centre of a width x height canvas; quarter
// turns exact.
KRMatrix4 MakeCentreTurn(double angle, int width, int height);
// Whether an angle is a quarter-turn case: its integer part (truncated towards zero) a multiple
// of 90 and its fraction at most 1e-6; degrees gets the integer part.
bool IsQuarterTurn(double angle, int* degrees);

// The given-angle settings of the image or the layer turn: the angle and the resampling, under
// "\Option\Image\Rotate" or "\Option\Layer\Rotate".
void ReadRotateSettings(const char* subKey, double* angle, ResampleOptions* options);
void WriteRotateSettings(const char* subKey, double angle, const ResampleOptions& options);

// Kind 0 a given angle, 1 right 90, 2 left 90, 3 half a turn. The quarter turns move pixels exactly
// and need no dialog, in batches too, and never touch the registry; kind 0 asks its angle and keeps
// it and its resampling under "\Option\Image\Rotate", written by every object, clones included.
class RotateImageProcess : public CommandClass<RotateImageProcess, ImageProcess, kCategoryImage> {
public:
    RotateImageProcess(int32_t id, int32_t kind);
    RotateImageProcess(const RotateImageProcess& other) = default;
    ~RotateImageProcess() override;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    bool IsSizeChange() override { return true; }
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;
    // Runs the angle dialog; true and the angle and options on "変更".
    bool RunDialog();

    double angle = 45.0; // degrees, -360 to 360; 90, -90 and 180 for kinds 1 to 3
    ResampleOptions resample;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    bool quarter = false; // the latest Phase found a quarter turn (turn), else a general one (general)
    PixelTurn turn;
    GeneralTurn general;
    bool batchPrepared = false;
};

// Kind 0 horizontal, 1 vertical; the canvas keeps its size.
class FlipImageProcess : public CommandClass<FlipImageProcess, ImageProcess, kCategoryImage> {
public:
    FlipImageProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window*) override { return 1; }
    bool BatchDispose() override { return true; }
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;

    PixelTurn turn;
};

// Trim: phase 0 gathers the default rectangle (the selection's bounds, else the union of the visible
// layers' content), phase 1 settles it in the dialog (inclusive corners) and cuts every layer by the
// same offset. A batch uses the rectangle chosen once in BatchPrepare.
class TrimImageProcess : public CommandClass<TrimImageProcess, ImageProcess, kCategoryImage> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    // The dialog for an 8192 x 8192 canvas from (0, 0, 511, 511); -1 when it is cancelled.
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    bool IsSizeChange() override { return true; }
    int GetPhaseCount() override { return 2; }
    int Dialog(ProcessApplyCallback apply) override;
    int Phase(int phase, int* width, int* height, const KRPixel64* composite, const uint8_t* mask,
              const VMRect& selection, int* readOnly) override;
    bool Run(int phase, int layer, int subLayer, int group, KRPixel64* target, VMRect* output,
             const KRPixel64* source, const VMRect* sourceRect, uint8_t isVector, int* action, int* visible,
             int* blend, int* opacity, int* mask, char* name) override;
    bool AdjustLocate(int phase, int layer, int subLayer, double* x, double* y) override;
    // Runs the trim dialog on the rectangle; on "変更" it becomes exclusive and the answer is true.
    bool RunDialog();

    VMRect trim; // inclusive right and bottom while gathered and shown, exclusive after the dialog
    bool hadSelection = false;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    bool batchPrepared = false;
};

// Base of the layer processes, which change one layer or sub-layer; the filters share its
// operations. Execute hands the document to the main window's layer-process runner, ExecuteBatch
// runs the same steps on a batch document without a history entry.
class LayerProcess : public CommandClass<LayerProcess, CommandProcess, kCategoryLayer> {
public:
    explicit LayerProcess(int32_t id, int32_t kind = 0) : CommandClass(id), kind(kind) {}
    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow* document) override;
    // True for a null document or a Prepare that was cancelled; false when Prepare, the source or
    // Dialog failed.
    bool ExecuteBatch(DocumentWindow* document) override;

    // parameterLength -1 and a null block unless a repeat hands back a stored block; above 0 go on.
    // The base keeps the sizes and gives 1.
    virtual int Prepare(int width, int height, int layerCount, int parameterLength, const void* parameters);
    // store is null for layer processes. Above 0 success.
    virtual int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) { return -1; }
    // The output into target inside *output. action: 0 replace the target, else a new layer;
    // index: where a new layer goes; newDocument: above 0 insert the layers this process supplies,
    // below 0 make a new document of them.
    virtual bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
                     const KRPixel64* composite, uint8_t isVector, int* action, int* index, int* newDocument)
    {
        return false;
    }
    // Both factors arrive as 1.0.
    virtual void AdjustScale(double* sx, double* sy) {}
    virtual bool AdjustLocate(double* x, double* y) { return false; }
    // Ends the run Prepare began, whatever came of it.
    virtual bool Dispose() { return true; }

    int32_t kind; // as the image processes' kinds
    int32_t width = 0; // what the base Prepare was given
    int32_t height = 0;
    int32_t layerCount = 0;
};

// A filter: the layer-process operations, run through the filter runner, which keeps the parameter
// block the dialog stores for the repeat commands. A batch run refuses the store.
class FilterProcess : public CommandClass<FilterProcess, LayerProcess, kCategoryFilter> {
public:
    using CommandClass::CommandClass;
    int Execute(DocumentWindow* document) override;
    bool ExecuteBatch(DocumentWindow* document) override;
    // The base keeps the sizes and the parameter block (not a copy) and gives 1.
    int Prepare(int width, int height, int layerCount, int parameterLength, const void* parameters) override;
    void AdjustScale(double* sx, double* sy) override {}

    int32_t parameterLength = -1;
    const void* parameters = nullptr; // not owned
};

// The repeat of the last filter: "フィルタの再実行" (32942) with its stored parameters, "フィルタの再使用"
// (33016) through its dialog afresh. Never part of a batch.
class RepeatFilterProcess : public CommandClass<RepeatFilterProcess, CommandProcess, kCategoryFilter> {
public:
    using CommandClass::CommandClass;
    KRString GetName() override;
    int Execute(DocumentWindow* document) override;
};

// "拡大・縮小" of the layer menu: the current layer resampled to the chosen size inside the unchanged
// canvas, placed by the anchor (what leaves the canvas is clipped). The options and the anchor live
// under "\Option\Layer\Scale", written by every object, clones included, when it goes.
class ScaleLayerProcess : public CommandClass<ScaleLayerProcess, LayerProcess, kCategoryLayer> {
public:
    explicit ScaleLayerProcess(int32_t id);
    ScaleLayerProcess(const ScaleLayerProcess& other) = default;
    ~ScaleLayerProcess() override;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    // The dialog for a 512 x 512 canvas; -1 when it is cancelled.
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) override;
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
             const KRPixel64* composite, uint8_t isVector, int* action, int* index, int* newDocument) override;
    void AdjustScale(double* sx, double* sy) override;
    bool AdjustLocate(double* x, double* y) override;
    // Runs the dialog for the canvas size; true and the size, anchor and options on "変更".
    bool RunDialog();

    ScaleSettings settings;
    int32_t newWidth = 0;
    int32_t newHeight = 0;
    int32_t offsetX = 0; // where the scaled layer's top-left corner lies on the canvas
    int32_t offsetY = 0;
    bool batchPrepared = false;
};

// The current layer turned about the canvas centre inside the unchanged canvas; kinds as
// RotateImageProcess. What leaves the canvas is lost, what the turn uncovers is transparent. Kind 0
// keeps its angle and resampling under "\Option\Layer\Rotate".
class RotateLayerProcess : public CommandClass<RotateLayerProcess, LayerProcess, kCategoryLayer> {
public:
    RotateLayerProcess(int32_t id, int32_t kind);
    RotateLayerProcess(const RotateLayerProcess& other) = default;
    ~RotateLayerProcess() override;
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window* owner) override;
    bool BatchDispose() override;
    int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) override;
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
             const KRPixel64* composite, uint8_t isVector, int* action, int* index, int* newDocument) override;
    bool AdjustLocate(double* x, double* y) override;
    // Runs the angle dialog; true and the angle and options on "変更".
    bool RunDialog();

    double angle = 45.0;
    ResampleOptions resample;
    PixelTurn turn; // pixels: the quarter turns' copy; points: every turn's point move
    bool batchPrepared = false;
};

// The current layer mirrored inside the canvas; kinds as FlipImageProcess.
class FlipLayerProcess : public CommandClass<FlipLayerProcess, LayerProcess, kCategoryLayer> {
public:
    FlipLayerProcess(int32_t id, int32_t kind) : CommandClass(id) { this->kind = kind; }
    KRString GetName() override;
    bool IsBatchEnabled() override { return true; }
    int BatchPrepare(KRWin32Window*) override { return 1; }
    bool BatchDispose() override { return true; }
    int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) override;
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
             const KRPixel64* composite, uint8_t isVector, int* action, int* index, int* newDocument) override;
    bool AdjustLocate(double* x, double* y) override;

    PixelTurn turn;
};
