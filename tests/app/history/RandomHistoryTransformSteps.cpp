/*
 * Turns one step of random values into one image or layer operation on the document. The first
 * value picks one of ten operations, and the other values supply its direction, size, origin,
 * rectangle, angle or resampling. Each operation is built on the stack, run against the document
 * and described with the parameters it used. The main window's registry key is swapped out before
 * the choice and put back after it, so every branch has to reach the end of the function.
 */
#include <string>

#include "RandomHistory.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"

using namespace history_steps;

namespace {

// The resampling a dialog might have chosen.
ResampleOptions Resampling(uint32_t v)
{
    // Bits 0, 1 and 5 are plain switches, while the bits from 2 up choose one of three boundary
    // types. For example, 33 sets bilinear and boundAlpha and leaves antiAlias off.
    ResampleOptions options;
    options.bilinear = (v & 1) != 0;
    options.antiAlias = (v & 2) != 0;
    options.boundaryType = Pick(v >> 2, 3);
    options.boundAlpha = (v & 32) != 0;
    return options;
}

// An angle from -360 to 360 in hundredths, whole quarter turns among them now and then.
double Angle(uint32_t v)
{
    // The two low bits decide the branch, so both branches shift them out before picking. Here the
    // pick of 0 to 8 less 4 gives -4 to 4 quarter turns.
    if (v % 4 == 0)
        return 90.0 * (Pick(v >> 2, 9) - 4);
    // 72001 choices make both ends reachable: 0 gives -360.00 and 72000 gives 360.00.
    return (Pick(v >> 2, 72001) - 36000) / 100.0;
}

} // namespace

// The processes run as their menu commands run them; the ones with a dialog take their choice as a
// prepared batch does, so no dialog is shown. The registry key is blanked meanwhile, so the steps
// leave the user's stored settings alone.
std::string RunTransformHistoryStep(const HistoryStep& step, DocumentWindow& d, HistoryWorld& w)
{
    const uint32_t* v = step.v;
    // The key has to be taken before the next line replaces it.
    const KRString key = w.main->GetRegistryKey();
    w.main->SetRegistryKey(KRString());
    // Both lengths lie between 24 and 383, so no resize or scale is asked for an empty picture.
    const int side = 24 + Pick(v[2], 360);
    const int other = 24 + Pick(v[3], 360);
    std::string what;
    int result = 0;
    switch (Pick(v[0], 10)) {
    case 0: {
        FlipImageProcess flip(32952 + int(v[1] & 1), int(v[1] & 1));
        result = flip.Execute(&d);
        what = Format("image flip %d", int(v[1] & 1));
        break;
    }
    case 1: {
        const int kind = 1 + Pick(v[1], 3);
        RotateImageProcess turn(32958 + kind, kind);
        result = turn.Execute(&d);
        what = Format("image turn %d", kind);
        break;
    }
    case 2: {
        ResizeImageProcess resize(32939);
        resize.newWidth = side;
        resize.newHeight = other;
        resize.origin = Pick(v[1], 9);
        resize.batchPrepared = true;
        result = resize.Execute(&d);
        what = Format("canvas size %d x %d about %d", side, other, resize.origin);
        break;
    }
    case 3: {
        TrimImageProcess trim(32944);
        // The corner lies inside the picture, and the far edges are at least one pixel on and at
        // most at the picture's edge. With width 100 and left 60, right falls between 61 and 100.
        const int left = Pick(v[1], d.width), top = Pick(v[4], d.height);
        trim.trim = VMRect(left, top, left + 1 + Pick(v[2], d.width - left), top + 1 + Pick(v[3], d.height - top));
        trim.batchPrepared = true;
        result = trim.Execute(&d);
        what = Format("trim to (%d, %d, %d, %d)", trim.trim.left, trim.trim.top, trim.trim.right, trim.trim.bottom);
        break;
    }
    case 4: {
        ScaleImageProcess scale(32946);
        scale.newWidth = side;
        scale.newHeight = other;
        scale.settings.resample = Resampling(v[1]);
        scale.settings.changeBrush = (v[1] & 64) != 0;
        scale.batchPrepared = true;
        result = scale.Execute(&d);
        what = Format("image scale to %d x %d, resampling %u", side, other, v[1] & 63);
        break;
    }
    case 5: {
        RotateImageProcess turn(32959, 1);
        // The free angle is set on top of the quarter turn passed to the constructor, and must be
        // in place before Execute.
        turn.angle = Angle(v[4]);
        turn.resample = Resampling(v[1]);
        result = turn.Execute(&d);
        what = Format("image turn by %.2f, resampling %u", turn.angle, v[1] & 63);
        break;
    }
    case 6: {
        FlipLayerProcess flip(32967 + int(v[1] & 1), int(v[1] & 1));
        result = flip.Execute(&d);
        what = Format("layer flip %d", int(v[1] & 1));
        break;
    }
    case 7: {
        const int kind = 1 + Pick(v[1], 3);
        RotateLayerProcess turn(32962 + kind, kind);
        result = turn.Execute(&d);
        what = Format("layer turn %d", kind);
        break;
    }
    case 8: {
        ScaleLayerProcess scale(32962);
        scale.newWidth = side;
        scale.newHeight = other;
        scale.settings.origin = Pick(v[4], 9);
        scale.settings.resample = Resampling(v[1]);
        scale.batchPrepared = true;
        result = scale.Execute(&d);
        what = Format("layer scale to %d x %d about %d, resampling %u", side, other, scale.settings.origin,
                      v[1] & 63);
        break;
    }
    default: {
        RotateLayerProcess turn(32963, 1);
        turn.angle = Angle(v[4]);
        turn.resample = Resampling(v[1]);
        result = turn.Execute(&d);
        what = Format("layer turn by %.2f, resampling %u", turn.angle, v[1] & 63);
        break;
    }
    }
    // The process objects end with their case blocks, so they are gone before the key returns.
    w.main->SetRegistryKey(key);
    return what + Format(": %d", result);
}
