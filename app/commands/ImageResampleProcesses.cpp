/*
 * Scales and turns images and layers, keeping the user's choices in the registry. Settings are
 * read in the constructors and written back in the destructors; turns by a fixed angle keep none.
 * In between, Dialog settles the size or angle, Run draws the pixels and AdjustLocate moves a
 * point by the same mapping, so both depend on what earlier steps stored in the object. The image
 * rotation settles its new size only in Phase, which must therefore come before its Run. For a
 * batch, any dialog is shown once in BatchPrepare, and batchPrepared then makes Dialog skip it
 * until BatchDispose.
 */
#include <cstring>

#include "app/commands/ImageProcesses.h"
#include "app/commands/ImageTransformDialogs.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/ui/KRWin32RegistryKey.h"

namespace {

// Image and layer commands keep separate keys, so a choice made for one does not change what the
// other starts with.
constexpr const char* kImageScaleKey = "\\Option\\Image\\Scale";
constexpr const char* kLayerScaleKey = "\\Option\\Layer\\Scale";
constexpr const char* kImageRotateKey = "\\Option\\Image\\Rotate";
constexpr const char* kLayerRotateKey = "\\Option\\Layer\\Rotate";
// Side of the square the scale dialog works on while a batch is prepared. A percentage is worked
// out again from each file's size, a pixel size is kept.
constexpr int kBatchSide = 512;

// The values of one settings key as they are read: each taken only with the expected size and in its
// range, else the default stays; a key that cannot be opened leaves every default. Reading never
// creates the key.
class SettingsReader {
public:
    // The key stays null when the path is empty or the open fails, and Query then refuses each
    // value. Resetting it after a failure keeps the destructor from closing a handle that was not
    // opened.
    explicit SettingsReader(const char* subKey)
    {
        KRString path = ProcessSettingsKey(subKey);
        if (path.IsEmpty() ||
            RegOpenKeyExA(HKEY_CURRENT_USER, path.Terminate().GetData(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            key = nullptr;
    }
    ~SettingsReader()
    {
        if (key)
            RegCloseKey(key);
    }
    // The destructor closes the handle, so a copy would close it a second time.
    SettingsReader(const SettingsReader&) = delete;
    SettingsReader& operator=(const SettingsReader&) = delete;

    // Leaves *value as it was unless the stored number passes both tests, so callers put the
    // default there first. Both ends of the range are accepted.
    bool Number(const char* name, int32_t low, int32_t high, int32_t* value)
    {
        int32_t read = 0;
        if (!Query(name, &read, sizeof(read)) || read < low || read > high)
            return false;
        *value = read;
        return true;
    }
    // Goes through Number with the range 0 to 1, so a stored 2 is refused rather than taken as
    // true.
    void Flag(const char* name, bool* value)
    {
        int32_t read = 0;
        if (Number(name, 0, 1, &read))
            *value = read != 0;
    }
    bool Double(const char* name, double low, double high, double* value)
    {
        double read = 0.0;
        // The range test is negated as a whole because a NaN fails both comparisons and is refused
        // this way; read < low || read > high would let it through.
        if (!Query(name, &read, sizeof(read)) || !(read >= low && read <= high))
            return false;
        *value = read;
        return true;
    }

private:
    // Reads into a local buffer first, so data is touched only after the size has matched.
    // expected must not exceed the 16 bytes of that buffer; the callers ask for 4 and 8. The
    // registry type is not compared, so a double stored as REG_QWORD is taken by its size.
    bool Query(const char* name, void* data, DWORD expected)
    {
        if (!key)
            return false;
        BYTE bytes[16] = {};
        // size goes in as the room in the buffer and comes back as the length of the value; a
        // longer value makes the call fail and counts as absent.
        DWORD size = sizeof(bytes), type = 0;
        if (RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS || size != expected)
            return false;
        std::memcpy(data, bytes, expected);
        return true;
    }

    HKEY key = nullptr;
};

// Writes the values of one settings key, creating it; nothing is written when it cannot be made.
class SettingsWriter {
public:
    explicit SettingsWriter(const char* subKey)
    {
        KRString path = ProcessSettingsKey(subKey);
        if (!path.IsEmpty())
            key.Create(path.Terminate().GetData(), KEY_WRITE);
    }
    void Number(const char* name, int32_t value)
    {
        // The cast keeps the bit pattern, so a negative number comes back unchanged when
        // SettingsReader reads the four bytes as int32_t.
        const DWORD data = static_cast<DWORD>(value);
        Set(name, REG_DWORD, &data, sizeof(data));
    }
    void Flag(const char* name, bool value) { Number(name, value ? 1 : 0); }
    // Stores the eight bytes of the double as they are, without rounding; REG_QWORD is just a type
    // of that size.
    void Double(const char* name, double value) { Set(name, REG_QWORD, &value, sizeof(value)); }

private:
    void Set(const char* name, DWORD type, const void* data, DWORD size)
    {
        if (key.IsValid())
            RegSetValueExA(key.GetKey(), name, 0, type, static_cast<const BYTE*>(data), size);
    }

    KRWin32RegistryKey key;
};

// An option keeps its present value when its entry is absent or out of range. The names must match
// those in WriteResample, or a saved choice is not found again.
void ReadResample(SettingsReader& reader, ResampleOptions* options)
{
    reader.Flag("Bilinear", &options->bilinear);
    reader.Flag("AntiAlias", &options->antiAlias);
    reader.Number("BoundaryType", 0, 2, &options->boundaryType);
    reader.Flag("BoundAlpha", &options->boundAlpha);
}

void WriteResample(SettingsWriter& writer, const ResampleOptions& options)
{
    writer.Flag("Bilinear", options.bilinear);
    writer.Flag("AntiAlias", options.antiAlias);
    writer.Number("BoundaryType", options.boundaryType);
    writer.Flag("BoundAlpha", options.boundAlpha);
}

// The scale settings; the anchor ("Origin") only for the layer scale.
void ReadScaleSettings(const char* subKey, bool withOrigin, ScaleSettings* settings)
{
    SettingsReader reader(subKey);
    reader.Flag("RatioSize", &settings->ratioMode);
    reader.Number("RatioWidth", 1, kLargestScalePercent, &settings->ratioWidth);
    reader.Number("RatioHeight", 1, kLargestScalePercent, &settings->ratioHeight);
    reader.Flag("FixRatio", &settings->fixRatio);
    if (withOrigin)
        reader.Number("Origin", 0, 8, &settings->origin);
    ReadResample(reader, &settings->resample);
    reader.Flag("ChangeBrush", &settings->changeBrush);
}

// Mirrors ReadScaleSettings name for name. The pixel sizes are not among the entries, so of a
// scale in pixels only the mode is remembered.
void WriteScaleSettings(const char* subKey, bool withOrigin, const ScaleSettings& settings)
{
    SettingsWriter writer(subKey);
    writer.Flag("RatioSize", settings.ratioMode);
    writer.Number("RatioWidth", settings.ratioWidth);
    writer.Number("RatioHeight", settings.ratioHeight);
    writer.Flag("FixRatio", settings.fixRatio);
    if (withOrigin)
        writer.Number("Origin", settings.origin);
    WriteResample(writer, settings.resample);
    writer.Flag("ChangeBrush", settings.changeBrush);
}

// The angle each kind starts with; kind 0 then reads its stored one.
double KindAngle(int32_t kind)
{
    // Kind 1 is 90 degrees, kind 2 is -90 and kind 3 is 180; a kind outside 0 to 3 gets 45 instead
    // of reading past the table.
    static const double kAngles[] = {45.0, 90.0, -90.0, 180.0};
    return kind >= 0 && kind < 4 ? kAngles[kind] : 45.0;
}

// What the scales and turns of the image and layer menus share whatever their base class: a batch is
// prepared by the dialog when it asks, then flagged.
template <class Process>
int PrepareBatch(Process& process, bool ask)
{
    // -1 reports a cancelled dialog and leaves batchPrepared as it was. With ask false, as for the
    // fixed turns, the flag is set at once.
    if (ask && !process.RunDialog())
        return -1;
    process.batchPrepared = true;
    return 1;
}

template <class Process>
bool DisposeBatch(Process& process)
{
    process.batchPrepared = false;
    return true;
}

// The size of a scale: a batch in percent takes this file's own size, clamped, one in pixels keeps the
// size chosen once; otherwise the dialog asks. False when it is cancelled.
template <class Scale>
bool ChooseScaleSize(Scale& scale)
{
    // An accepted RunDialog has filled newWidth and newHeight itself, so nothing is left to
    // compute on this path.
    if (!scale.batchPrepared)
        return scale.RunDialog();
    if (scale.settings.ratioMode) {
        // The clamp matters because the percentage was chosen for another size: a 20 pixel side at
        // 3 percent gives 60 / 100 = 0 and is raised to 1.
        scale.newWidth = ScaledSide(scale.width, scale.settings.ratioWidth, true);
        scale.newHeight = ScaledSide(scale.height, scale.settings.ratioHeight, true);
    }
    return true;
}

// With "ブラシサイズを変更" the brush widths follow the two factors of the scale.
template <class Scale>
void ScaleBrushFactors(const Scale& scale, double* sx, double* sy)
{
    // The factors stay as the caller set them when brushes are not to change, and also for an
    // empty size, which would divide by zero.
    if (!scale.settings.changeBrush || scale.width <= 0 || scale.height <= 0)
        return;
    *sx = double(scale.newWidth) / scale.width;
    *sy = double(scale.newHeight) / scale.height;
}

// Only the given-angle kind keeps settings.
template <class Turn>
void ReadTurnSettings(Turn& turn, const char* subKey)
{
    if (turn.kind == 0)
        ReadRotateSettings(subKey, &turn.angle, &turn.resample);
}

template <class Turn>
void WriteTurnSettings(const Turn& turn, const char* subKey)
{
    if (turn.kind == 0)
        WriteRotateSettings(subKey, turn.angle, turn.resample);
}

} // namespace

// *angle must hold a default on entry, since it stays as it is when neither entry can be taken.
void ReadRotateSettings(const char* subKey, double* angle, ResampleOptions* options)
{
    SettingsReader reader(subKey);
    // "Angle" is the whole-degree form of older versions, read only when "AngleD" is not taken.
    if (!reader.Double("AngleD", -360.0, 360.0, angle)) {
        int32_t whole = 0;
        if (reader.Number("Angle", -360, 360, &whole))
            *angle = whole;
    }
    ReadResample(reader, options);
}

// Writes no "Angle" entry: the next read tries "AngleD" first, so an older whole-degree value no
// longer counts.
void WriteRotateSettings(const char* subKey, double angle, const ResampleOptions& options)
{
    SettingsWriter writer(subKey);
    writer.Double("AngleD", angle);
    WriteResample(writer, options);
}

// Multiplies in 64 bits, so size times percent cannot overflow, then drops the fraction: 333 at 50
// percent is 16650 / 100 = 166. With clamp the result is held between 1 and kLargestCanvasSide;
// without it only to the range of int32_t, so 0 can come out.
int32_t ScaledSide(int32_t size, int32_t percent, bool clamp)
{
    const int64_t side = int64_t(size) * percent / 100;
    const int64_t low = clamp ? 1 : INT32_MIN, high = clamp ? kLargestCanvasSide : INT32_MAX;
    return static_cast<int32_t>(side < low ? low : side > high ? high : side);
}

// Stretches the whole source over the four corners. They must come in the order of the unit square
// (top left, top right, bottom right, bottom left), because each is paired with the source corner
// at the same index; another order would mirror or turn the picture.
void DrawResampled(KRPixel64* target, int targetWidth, int targetHeight, const KRPixel64* source, int width,
                   int height, const KRVector2Dbl corners[4], const ResampleOptions& options, const VMRect& bounds)
{
    static const KRVector2Dbl kUnitSquare[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    KRPixel64DrawQuad(target, targetWidth, targetHeight, source, width, height, corners, kUnitSquare,
                      kKRQuadCorners0123, options.antiAlias ? 1 : 0, options.bilinear, &bounds, options.boundaryType,
                      options.boundAlpha, nullptr);
}

namespace {

// The scaled layer's pixels (left, top) ... (left + newWidth - 1, top + newHeight - 1) as the corners of the
// drawing. A side of one pixel would make an edge of no length, which the quad drawing takes for an empty
// shape, and the layer would vanish: that edge is given a length far below any sample spacing (above the
// 1e-6 under which an edge counts as none), centred on the pixel, so the pixel takes its samples about its
// centre as every pixel of a longer side does.
void DrawScaled(KRPixel64* target, int targetWidth, int targetHeight, const KRPixel64* source, int width, int height,
                double left, double top, int32_t newWidth, int32_t newHeight, const ResampleOptions& options,
                const VMRect& bounds)
{
    // 2^-19 is about 1.9e-6. As a power of two, its half adds exactly to a whole-number position
    // of int size, so rounding does not shorten the edge.
    constexpr double kShortSide = 0x1p-19;
    // These are the positions of the last pixel, not one past it: left 0 and newWidth 100 give
    // right 99.
    double right = left + newWidth - 1, bottom = top + newHeight - 1;
    if (newWidth == 1) {
        left -= kShortSide / 2;
        right += kShortSide / 2;
    }
    if (newHeight == 1) {
        top -= kShortSide / 2;
        bottom += kShortSide / 2;
    }
    const KRVector2Dbl corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    DrawResampled(target, targetWidth, targetHeight, source, width, height, corners, options, bounds);
}

} // namespace

// --- Image scale -------------------------------------------------------------------------------------

ScaleImageProcess::ScaleImageProcess(int32_t id) : CommandClass(id)
{
    // No anchor is read: the target takes the new size itself, so there is no placing within an
    // old canvas.
    ReadScaleSettings(kImageScaleKey, false, &settings);
}

// A cancelled dialog has not changed the settings, so in that case the values that were read are
// written back.
ScaleImageProcess::~ScaleImageProcess()
{
    WriteScaleSettings(kImageScaleKey, false, settings);
}

bool ScaleImageProcess::RunDialog()
{
    return ScaleImageProcessDialog::Run(GetMainWindow(), false, width, height, &settings, &newWidth, &newHeight);
}

// The sides are set before PrepareBatch because RunDialog passes them on, and the dialog refuses a
// size below 1.
int ScaleImageProcess::BatchPrepare(KRWin32Window*)
{
    width = kBatchSide;
    height = kBatchSide;
    return PrepareBatch(*this, true);
}

bool ScaleImageProcess::BatchDispose()
{
    return DisposeBatch(*this);
}

// Returns -1 for a cancelled dialog, otherwise 1 or 0 for the result of apply. The new size is
// settled before apply is called, as Phase and Run read it.
int ScaleImageProcess::Dialog(ProcessApplyCallback apply)
{
    if (!ChooseScaleSize(*this))
        return -1;
    return apply() ? 1 : 0;
}

int ScaleImageProcess::Phase(int, int* outWidth, int* outHeight, const KRPixel64*, const uint8_t*, const VMRect&, int*)
{
    // An unchanged size answers -1 and leaves the out values as they were.
    if (newWidth == width && newHeight == height)
        return -1;
    *outWidth = newWidth;
    *outHeight = newHeight;
    return 1;
}

bool ScaleImageProcess::Run(int, int, int, int, KRPixel64* target, VMRect* output, const KRPixel64* source,
                            const VMRect* sourceRect, uint8_t isVector, int*, int*, int*, int*, int*, char*)
{
    // Without a source rectangle there is nothing to draw: the call succeeds and leaves output
    // alone.
    if (!sourceRect)
        return true;
    // With isVector set no pixels are drawn, but output still reports the whole new area.
    if (!isVector)
        DrawScaled(target, newWidth, newHeight, source, width, height, 0.0, 0.0, newWidth, newHeight,
                   settings.resample, *sourceRect);
    *output = VMRect(0, 0, newWidth, newHeight);
    return true;
}

void ScaleImageProcess::AdjustScale(int, int, double* sx, double* sy)
{
    ScaleBrushFactors(*this, sx, sy);
}

// Moves the point in proportion: with width 200 and newWidth 100, x 50 becomes 25. An empty size
// leaves it alone instead of dividing by zero.
bool ScaleImageProcess::AdjustLocate(int, int, int, double* x, double* y)
{
    if (width > 0 && height > 0) {
        *x = newWidth * *x / width;
        *y = newHeight * *y / height;
    }
    return true;
}

// --- Layer scale -------------------------------------------------------------------------------------

ScaleLayerProcess::ScaleLayerProcess(int32_t id) : CommandClass(id)
{
    ReadScaleSettings(kLayerScaleKey, true, &settings);
}

ScaleLayerProcess::~ScaleLayerProcess()
{
    WriteScaleSettings(kLayerScaleKey, true, settings);
}

bool ScaleLayerProcess::RunDialog()
{
    return ScaleImageProcessDialog::Run(GetMainWindow(), true, width, height, &settings, &newWidth, &newHeight);
}

int ScaleLayerProcess::BatchPrepare(KRWin32Window*)
{
    width = kBatchSide;
    height = kBatchSide;
    return PrepareBatch(*this, true);
}

bool ScaleLayerProcess::BatchDispose()
{
    return DisposeBatch(*this);
}

int ScaleLayerProcess::Dialog(ProcessApplyCallback apply, ProcessStoreCallback)
{
    if (!ChooseScaleSize(*this))
        return -1;
    // The offsets depend on the chosen size, so they come after ChooseScaleSize and before apply;
    // Run and AdjustLocate place everything by them.
    offsetX = AnchorOffset(settings.origin, true, newWidth, width);
    offsetY = AnchorOffset(settings.origin, false, newHeight, height);
    return apply() ? 1 : 0;
}

bool ScaleLayerProcess::Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
                            const KRPixel64*, uint8_t isVector, int*, int*, int*)
{
    if (!sourceRect)
        return true;
    // Unlike the image scale, the target keeps the canvas size. The output rectangle set
    // afterwards is the full scaled one and can reach beyond the canvas.
    if (!isVector)
        DrawScaled(target, width, height, source, width, height, offsetX, offsetY, newWidth, newHeight,
                   settings.resample, *sourceRect);
    *output = VMRect(offsetX, offsetY, offsetX + newWidth, offsetY + newHeight);
    return true;
}

void ScaleLayerProcess::AdjustScale(double* sx, double* sy)
{
    ScaleBrushFactors(*this, sx, sy);
}

// Scales as the drawing does, then adds the anchor's offset: going from width 200 to 100 with
// offsetX 50, x 50 becomes 25 + 50 = 75.
bool ScaleLayerProcess::AdjustLocate(double* x, double* y)
{
    if (width > 0 && height > 0) {
        *x = newWidth * *x / width + offsetX;
        *y = newHeight * *y / height + offsetY;
    }
    return true;
}

// --- Image rotation ----------------------------------------------------------------------------------

RotateImageProcess::RotateImageProcess(int32_t id, int32_t kind) : CommandClass(id), angle(KindAngle(kind))
{
    // kind must be set before ReadTurnSettings, which tests it. angle already holds the value from
    // KindAngle, so kind 0 keeps 45 when nothing usable is stored.
    this->kind = kind;
    ReadTurnSettings(*this, kImageRotateKey);
}

RotateImageProcess::~RotateImageProcess()
{
    WriteTurnSettings(*this, kImageRotateKey);
}

bool RotateImageProcess::RunDialog()
{
    return RotateImageProcessDialog::Run(GetMainWindow(), false, &angle, &resample);
}

// Fixed kinds are prepared without a dialog. No sides are set here, since choosing an angle does
// not need them.
int RotateImageProcess::BatchPrepare(KRWin32Window*)
{
    return PrepareBatch(*this, kind == 0);
}

bool RotateImageProcess::BatchDispose()
{
    return DisposeBatch(*this);
}

int RotateImageProcess::Dialog(ProcessApplyCallback apply)
{
    if (!batchPrepared && kind == 0 && !RunDialog())
        return -1;
    return apply() ? 1 : 0;
}

// Settles how the turn is done and keeps it for Run and AdjustLocate: turn when IsQuarterTurn
// accepts the angle, general otherwise. Both are built from width and height, so they hold for an
// image of that size only.
int RotateImageProcess::Phase(int, int* outWidth, int* outHeight, const KRPixel64*, const uint8_t*, const VMRect&, int*)
{
    int degrees = 0;
    quarter = IsQuarterTurn(angle, &degrees);
    if (quarter) {
        if (degrees == 0)
            return -1;
        turn = MakeQuarterTurn(degrees, width, height, false);
        // An odd number of quarter turns swaps the sides: 90 degrees makes 300 x 200 into 200 x
        // 300, while 180 keeps it. The test is against 0 and not 1 because a negative odd number
        // leaves the remainder -1.
        const bool across = (degrees / 90) % 2 != 0;
        newWidth = across ? height : width;
        newHeight = across ? width : height;
    } else {
        general = MakeGeneralTurn(angle, width, height);
        newWidth = general.newWidth;
        newHeight = general.newHeight;
    }
    *outWidth = newWidth;
    *outHeight = newHeight;
    return 1;
}

bool RotateImageProcess::Run(int, int, int, int, KRPixel64* target, VMRect* output, const KRPixel64* source,
                             const VMRect* sourceRect, uint8_t isVector, int*, int*, int*, int*, int*, char*)
{
    if (!sourceRect)
        return true;
    if (!isVector) {
        // Quarter turns copy pixels and ignore the resampling options; other angles are resampled
        // with them.
        if (quarter)
            CopyTurned(target, newWidth, newHeight, source, width, height, turn, sourceRect);
        else
            DrawResampled(target, newWidth, newHeight, source, width, height, general.corners, resample, *sourceRect);
    }
    *output = VMRect(0, 0, newWidth, newHeight);
    return true;
}

bool RotateImageProcess::AdjustLocate(int, int, int, double* x, double* y)
{
    int degrees = 0;
    // For 0 degrees Phase returns before it fills turn, so turn.points must not be used; the
    // location needs no change.
    if (quarter && IsQuarterTurn(angle, &degrees) && degrees % 360 == 0)
        return true;
    MovePoint(quarter ? turn.points : general.points, x, y);
    return true;
}

// --- Layer rotation ----------------------------------------------------------------------------------

RotateLayerProcess::RotateLayerProcess(int32_t id, int32_t kind) : CommandClass(id), angle(KindAngle(kind))
{
    this->kind = kind;
    ReadTurnSettings(*this, kLayerRotateKey);
}

RotateLayerProcess::~RotateLayerProcess()
{
    WriteTurnSettings(*this, kLayerRotateKey);
}

bool RotateLayerProcess::RunDialog()
{
    return RotateImageProcessDialog::Run(GetMainWindow(), true, &angle, &resample);
}

int RotateLayerProcess::BatchPrepare(KRWin32Window*)
{
    return PrepareBatch(*this, kind == 0);
}

bool RotateLayerProcess::BatchDispose()
{
    return DisposeBatch(*this);
}

// The turn is about the canvas centre for every angle; only the quarter turns copy pixels exactly.
int RotateLayerProcess::Dialog(ProcessApplyCallback apply, ProcessStoreCallback)
{
    if (!batchPrepared && kind == 0 && !RunDialog())
        return -1;
    int degrees = 0;
    // turn is filled before apply because Run and AdjustLocate read it. For other angles only its
    // points are set, which is enough, as Run calls CopyTurned just for quarter turns.
    if (IsQuarterTurn(angle, &degrees))
        turn = MakeQuarterTurn(degrees, width, height, true);
    else
        turn.points = MakeCentreTurn(angle, width, height);
    return apply() ? 1 : 0;
}

bool RotateLayerProcess::Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
                             const KRPixel64*, uint8_t isVector, int*, int*, int*)
{
    int degrees = 0;
    // Worked out again from the angle that Dialog used, so both take the same branch. A zero or
    // full turn leaves target and output as they are.
    const bool quarter = IsQuarterTurn(angle, &degrees);
    if (!sourceRect || (quarter && degrees % 360 == 0))
        return true;
    if (!isVector) {
        if (quarter) {
            CopyTurned(target, width, height, source, width, height, turn, sourceRect);
        } else {
            KRVector2Dbl corners[4] = {{0.0, 0.0}, {double(width), 0.0}, {double(width), double(height)},
                                       {0.0, double(height)}};
            // The canvas corners are moved by the same points that AdjustLocate applies, so pixels
            // and locations turn alike.
            for (KRVector2Dbl& corner : corners)
                MovePoint(turn.points, &corner.x, &corner.y);
            DrawResampled(target, width, height, source, width, height, corners, resample, *sourceRect);
        }
    }
    *output = VMRect(0, 0, width, height);
    return true;
}

// Needs no test for a zero turn, unlike the image rotation, since Dialog fills turn.points for
// every angle.
bool RotateLayerProcess::AdjustLocate(double* x, double* y)
{
    MovePoint(turn.points, x, y);
    return true;
}
