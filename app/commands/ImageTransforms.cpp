#include <cmath>

#include "app/commands/ImageProcesses.h"
#include "app/commands/ImageTransformDialogs.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/ui/KRWin32RegistryKey.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/value/VMIntSeq.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

KRMatrix3Int PixelMatrix(int32_t xx, int32_t xy, int32_t yx, int32_t yy, int32_t dx, int32_t dy)
{
    KRMatrix3Int m;
    m.m[0] = xx, m.m[1] = xy, m.m[3] = yx, m.m[4] = yy, m.m[6] = dx, m.m[7] = dy, m.m[8] = 1;
    return m;
}

KRMatrix4 PointMatrix(double xx, double xy, double yx, double yy, double dx, double dy)
{
    KRMatrix4 m;
    m.m[0] = xx, m.m[1] = xy, m.m[4] = yx, m.m[5] = yy, m.m[10] = 1.0;
    m.m[12] = dx, m.m[13] = dy, m.m[15] = 1.0;
    return m;
}

// The quarter of a turn by degrees, 0 to 3 clockwise.
int QuarterOf(int degrees)
{
    const int quarter = (degrees / 90) % 4;
    return quarter < 0 ? quarter + 4 : quarter;
}

} // namespace

bool IsQuarterTurn(double angle, int* degrees)
{
    const int whole = static_cast<int>(angle);
    const double fraction = angle - whole;
    *degrees = whole;
    return fraction <= 1e-6 && fraction >= -1e-6 && whole % 90 == 0;
}

void CopyTurned(KRPixel64* target, int targetWidth, int targetHeight, const KRPixel64* source, int width, int height,
                const PixelTurn& turn, const VMRect* sourceRect)
{
    KRPixel64CopyTransformed(target, targetWidth, targetHeight, 0, 0, source, width, height, turn.pixels, targetWidth,
                             targetHeight, sourceRect);
}

PixelTurn MakeFlipTurn(int32_t kind, int width, int height)
{
    PixelTurn turn;
    if (kind == 0) {
        turn.pixels = PixelMatrix(-1, 0, 0, 1, width - 1, 0);
        turn.points = PointMatrix(-1.0, 0.0, 0.0, 1.0, width, 0.0);
    } else {
        turn.pixels = PixelMatrix(1, 0, 0, -1, 0, height - 1);
        turn.points = PointMatrix(1.0, 0.0, 0.0, -1.0, 0.0, height);
    }
    return turn;
}

PixelTurn MakeQuarterTurn(int degrees, int width, int height, bool aboutCentre)
{
    const int w = width, h = height;
    const int b = aboutCentre ? (w - h) >> 1 : 0;
    PixelTurn turn;
    KRMatrix4 rotation;
    rotation.SetRotation90(QuarterOf(degrees) * 90);
    switch (QuarterOf(degrees)) {
    case 1:
        turn.pixels = PixelMatrix(0, -1, 1, 0, b, h - 1 + b);
        break;
    case 2:
        turn.pixels = PixelMatrix(-1, 0, 0, -1, w - 1, h - 1);
        break;
    case 3:
        turn.pixels = PixelMatrix(0, 1, -1, 0, w - 1 - b, -b);
        break;
    default:
        turn.pixels = PixelMatrix(1, 0, 0, 1, 0, 0);
        turn.points = PointMatrix(1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
        return turn;
    }
    if (aboutCentre) {
        turn.points = MakeCentreTurn(degrees, w, h);
    } else {
        // The turned canvas is moved back onto the new one: by (H, 0), (W, H) or
        // (0, W).
        const int quarter = QuarterOf(degrees);
        const double dx = quarter == 1 ? h : quarter == 2 ? w : 0.0;
        const double dy = quarter == 1 ? 0.0 : quarter == 2 ? h : w;
        PointMatrix(1.0, 0.0, 0.0, 1.0, dx, dy).MultiplyTo(&turn.points, rotation);
    }
    return turn;
}

KRMatrix4 MakeCentreTurn(double angle, int width, int height)
{
    KRMatrix4 rotation;
    int degrees = 0;
    if (IsQuarterTurn(angle, &degrees)) {
        rotation.SetRotation90(QuarterOf(degrees) * 90);
    } else {
        const double r = angle * kRadiansPerDegree;
        rotation = PointMatrix(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0.0, 0.0);
    }
    const KRMatrix4 toCentre = PointMatrix(1.0, 0.0, 0.0, 1.0, -width / 2.0, -height / 2.0);
    const KRMatrix4 back = PointMatrix(1.0, 0.0, 0.0, 1.0, width / 2.0, height / 2.0);
    KRMatrix4 turned, points;
    rotation.MultiplyTo(&turned, toCentre); // other x this: the move to the centre first
    back.MultiplyTo(&points, turned);
    return points;
}

// The corners of the canvas turned about its centre, then moved so that the smallest x and y of the
// turned canvas are 0; the new size counts the whole pixels the floored corners span.
GeneralTurn MakeGeneralTurn(double angle, int width, int height)
{
    const double r = angle * kRadiansPerDegree;
    const double c = std::cos(r), s = std::sin(r);
    const double cx = width / 2.0, cy = height / 2.0;
    const double corners[4][2] = {{0.0, 0.0}, {double(width), 0.0}, {double(width), double(height)},
                                  {0.0, double(height)}};
    GeneralTurn turn;
    double minX = 0.0, minY = 0.0;
    int64_t lowX = 0, highX = 0, lowY = 0, highY = 0;
    for (int i = 0; i < 4; i++) {
        const double x = corners[i][0] - cx, y = corners[i][1] - cy;
        KRVector2Dbl& p = turn.corners[i];
        p.x = x * c - y * s;
        p.y = x * s + y * c;
        const int64_t fx = static_cast<int64_t>(std::floor(p.x)), fy = static_cast<int64_t>(std::floor(p.y));
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        lowX = i == 0 || fx < lowX ? fx : lowX;
        highX = i == 0 || fx > highX ? fx : highX;
        lowY = i == 0 || fy < lowY ? fy : lowY;
        highY = i == 0 || fy > highY ? fy : highY;
    }
    for (KRVector2Dbl& p : turn.corners) {
        p.x -= minX;
        p.y -= minY;
    }
    turn.newWidth = static_cast<int32_t>(highX - lowX + 1);
    turn.newHeight = static_cast<int32_t>(highY - lowY + 1);
    // The origin's image under the turn about the centre, moved by the same shift.
    turn.points = PointMatrix(c, s, -s, c, -cx * c + cy * s - minX, -cx * s - cy * c - minY);
    return turn;
}

void MovePoint(const KRMatrix4& points, double* x, double* y)
{
    const double px = *x, py = *y;
    const double* m = points.m;
    const double w = px * m[3] + py * m[7] + m[15];
    double nx = px * m[0] + py * m[4] + m[12];
    double ny = px * m[1] + py * m[5] + m[13];
    if (w != 0.0 && w != 1.0) {
        nx /= w;
        ny /= w;
    }
    *x = nx;
    *y = ny;
}

// --- Image flips
// -----------------------------------------------------------------

int FlipImageProcess::Dialog(ProcessApplyCallback apply)
{
    return apply() ? 1 : 0;
}

int FlipImageProcess::Phase(int, int*, int*, const KRPixel64*, const uint8_t*, const VMRect&, int*)
{
    turn = MakeFlipTurn(kind, width, height);
    return 1;
}

bool FlipImageProcess::Run(int, int, int, int, KRPixel64* target, VMRect* output, const KRPixel64* source,
                           const VMRect* sourceRect, uint8_t isVector, int*, int*, int*, int*, int*, char*)
{
    if (!sourceRect)
        return true;
    if (!isVector)
        CopyTurned(target, width, height, source, width, height, turn, sourceRect);
    *output = VMRect(0, 0, width, height);
    return true;
}

bool FlipImageProcess::AdjustLocate(int, int, int, double* x, double* y)
{
    MovePoint(turn.points, x, y);
    return true;
}

// --- Layer flips
// -----------------------------------------------------------------

int FlipLayerProcess::Dialog(ProcessApplyCallback apply, ProcessStoreCallback)
{
    turn = MakeFlipTurn(kind, width, height);
    return apply() ? 1 : 0;
}

bool FlipLayerProcess::Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect,
                           const KRPixel64*, uint8_t isVector, int*, int*, int*)
{
    if (!sourceRect)
        return true;
    if (!isVector)
        CopyTurned(target, width, height, source, width, height, turn, sourceRect);
    *output = VMRect(0, 0, width, height);
    return true;
}

bool FlipLayerProcess::AdjustLocate(double* x, double* y)
{
    MovePoint(turn.points, x, y);
    return true;
}

// --- Canvas size -------------------------------------------------------------------------------------

KRString ProcessSettingsKey(const char* subKey)
{
    MainWindow* main = GetMainWindow();
    if (!main || main->GetRegistryKey().IsEmpty())
        return KRString();
    return main->GetRegistryKey() + subKey;
}

namespace {

constexpr const char* kResizeKey = "\\Option\\Image\\Resize";

} // namespace

int32_t AnchorOffset(int32_t origin, bool column, int32_t old, int32_t now)
{
    const int32_t place = column ? origin % 3 : origin / 3;
    const int32_t difference = now - old;
    return place == 0 ? 0 : place == 1 ? difference / 2 : difference;
}

// The stored anchor is taken only as 4 bytes from 0 to 8; reading never creates the key.
ResizeImageProcess::ResizeImageProcess(int32_t id) : CommandClass(id)
{
    KRString path = ProcessSettingsKey(kResizeKey);
    HKEY key = nullptr;
    if (path.IsEmpty() ||
        RegOpenKeyExA(HKEY_CURRENT_USER, path.Terminate().GetData(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key, "Origin", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        size == sizeof(value) && value <= 8)
        origin = static_cast<int32_t>(value);
    RegCloseKey(key);
}

ResizeImageProcess::~ResizeImageProcess()
{
    KRString path = ProcessSettingsKey(kResizeKey);
    KRWin32RegistryKey key;
    if (path.IsEmpty() || !key.Create(path.Terminate().GetData(), KEY_WRITE))
        return;
    const DWORD value = static_cast<DWORD>(origin);
    RegSetValueExA(key.GetKey(), "Origin", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

bool ResizeImageProcess::RunDialog()
{
    MainWindow* main = GetMainWindow();
    int w = width, h = height, anchor = origin;
    if (!ResizeImageProcessDialog::Run(main, &w, &h, &anchor))
        return false;
    newWidth = w;
    newHeight = h;
    origin = anchor;
    return true;
}

int ResizeImageProcess::BatchPrepare(KRWin32Window*)
{
    width = 512;
    height = 512;
    if (!RunDialog())
        return -1;
    batchPrepared = true;
    return 1;
}

bool ResizeImageProcess::BatchDispose()
{
    batchPrepared = false;
    return true;
}

int ResizeImageProcess::Dialog(ProcessApplyCallback apply)
{
    if (!batchPrepared && !RunDialog())
        return -1;
    return apply() ? 1 : 0;
}

int ResizeImageProcess::Phase(int, int* outWidth, int* outHeight, const KRPixel64*, const uint8_t*, const VMRect&, int*)
{
    *outWidth = newWidth;
    *outHeight = newHeight;
    if (newWidth == width && newHeight == height)
        return -1;
    offsetX = AnchorOffset(origin, true, width, newWidth);
    offsetY = AnchorOffset(origin, false, height, newHeight);
    return 1;
}

bool ResizeImageProcess::Run(int, int, int, int, KRPixel64* target, VMRect* output, const KRPixel64* source,
                             const VMRect* sourceRect, uint8_t isVector, int*, int*, int*, int*, int*, char*)
{
    if (!sourceRect)
        return true;
    const VMRect& r = *sourceRect;
    *output = VMRect(r.left + offsetX, r.top + offsetY, r.right + offsetX, r.bottom + offsetY);
    if (!isVector)
        KRPixel64Copy(target, newWidth, newHeight, r.left + offsetX, r.top + offsetY, source, width, height, r.left,
                      r.top, r.GetWidth(), r.GetHeight());
    return true;
}

bool ResizeImageProcess::AdjustLocate(int, int, int, double* x, double* y)
{
    *x += offsetX;
    *y += offsetY;
    return true;
}

// --- Trim --------------------------------------------------------------------------------------------

bool TrimImageProcess::RunDialog()
{
    int rect[4] = {trim.left, trim.top, trim.right, trim.bottom};
    if (!TrimImageProcessDialog::Run(GetMainWindow(), width, height, rect))
        return false;
    trim = VMRect(rect[0], rect[1], rect[2] + 1, rect[3] + 1);
    return true;
}

int TrimImageProcess::BatchPrepare(KRWin32Window*)
{
    width = 8192;
    height = 8192;
    hadSelection = false;
    trim = VMRect(0, 0, 511, 511);
    if (!RunDialog())
        return -1;
    batchPrepared = true;
    return 1;
}

bool TrimImageProcess::BatchDispose()
{
    batchPrepared = false;
    return true;
}

int TrimImageProcess::Dialog(ProcessApplyCallback apply)
{
    return apply() ? 1 : 0;
}

int TrimImageProcess::Phase(int phase, int* ioWidth, int* ioHeight, const KRPixel64*, const uint8_t* mask,
                            const VMRect& selection, int*)
{
    if (phase == 0) {
        if (batchPrepared)
            return -1;
        hadSelection = mask != nullptr;
        trim = VMRect();
        if (!hadSelection)
            return 1;
        trim = selection;
        return -1;
    }
    if (phase != 1)
        return 0;
    if (!batchPrepared) {
        if (trim.right < trim.left || trim.bottom < trim.top)
            trim = VMRect(0, 0, *ioWidth - 1, *ioHeight - 1);
        if (!RunDialog())
            return -2;
    }
    const int32_t w = trim.right - trim.left;
    const int32_t h = trim.bottom - trim.top;
    if (w <= 0 || h <= 0 || (w == *ioWidth && h == *ioHeight))
        return -1;
    newWidth = w;
    newHeight = h;
    *ioWidth = w;
    *ioHeight = h;
    return 1;
}

bool TrimImageProcess::Run(int phase, int, int, int, KRPixel64* target, VMRect* output, const KRPixel64* source,
                           const VMRect* sourceRect, uint8_t isVector, int*, int* visible, int*, int*, int*, char*)
{
    if (!sourceRect)
        return true;
    const VMRect& b = *sourceRect;
    if (phase == 0) {
        if (hadSelection || (visible && !*visible))
            return true;
        if (trim.left > trim.right) {
            trim.left = b.left;
            trim.right = b.right - 1;
        } else {
            trim.left = b.left < trim.left ? b.left : trim.left;
            trim.right = b.right - 1 > trim.right ? b.right - 1 : trim.right;
        }
        if (trim.top > trim.bottom) {
            trim.top = b.top;
            trim.bottom = b.bottom - 1;
        } else {
            trim.top = b.top < trim.top ? b.top : trim.top;
            trim.bottom = b.bottom - 1 > trim.bottom ? b.bottom - 1 : trim.bottom;
        }
        return true;
    }
    VMRect moved(b.left - trim.left, b.top - trim.top, b.right - trim.left, b.bottom - trim.top);
    if (!isVector)
        KRPixel64Copy(target, newWidth, newHeight, moved.left, moved.top, source, width, height, b.left, b.top,
                      b.GetWidth(), b.GetHeight());
    moved =
        VMRect(moved.left < 0 ? 0 : moved.left, moved.top < 0 ? 0 : moved.top,
               moved.right > newWidth ? newWidth : moved.right, moved.bottom > newHeight ? newHeight : moved.bottom);
    if (moved.left <= moved.right && moved.top <= moved.bottom)
        *output = moved;
    return true;
}

bool TrimImageProcess::AdjustLocate(int phase, int, int, double* x, double* y)
{
    if (phase == 1 && trim.right >= trim.left && trim.bottom >= trim.top) {
        *x -= trim.left;
        *y -= trim.top;
    }
    return true;
}
