// The brush stroke engine: dabs of the stroke's tip placed along the segments between samples, drawn
// into the stroke buffer. Replay must give the same pixels as the live stroke, so the arithmetic
// below keeps its order and precision, and every random draw comes from the stroke's own generator
// state (strokeRandom), never from the shared one that other documents step at the same time.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KRPolynomial.h"

namespace {

// Degrees per radian as the engine has always rounded it; a finer constant moves dab angles.
constexpr double kDegreesPerRadian = 57.29578399658203;
// The generator's multiplier when there is no main window (tests of a lone document).
constexpr uint32_t kDefaultRandomMultiplier = 0x0019660Du;

uint32_t RandomMultiplier()
{
    MainWindow* main = GetMainWindow();
    return main ? main->randomMultiplier : kDefaultRandomMultiplier;
}

} // namespace

// The per-dab density x that n overlapping dabs build up to the target d: the root of
// 1 - (1 - x)^n - D, D capped below 1 so that a full density still has a root short of 1.
double StrokeBuildUpDensity(double d, int n)
{
    const double target = d < 0.998046875 ? d : 0.998046875;
    KRPolynomial polynomial(n);
    if (!polynomial.coefficients)
        return d;
    polynomial.coefficients[0] = -target;
    double binomial = 1.0;
    for (int k = 1; k <= n; ++k) {
        binomial = binomial * (n - k + 1) / k;
        polynomial.coefficients[k] = (k % 2 == 1) ? binomial : -binomial;
    }
    return polynomial.SolveNewton(0.0, 0.0001);
}

void DocumentWindow::BeginStrokeRandom()
{
    strokeRandom = strokeSeed;
}

uint32_t DocumentWindow::NextStrokeRandom()
{
    strokeRandom = ~strokeRandom * RandomMultiplier();
    return strokeRandom >> 16;
}

void DocumentWindow::EndStrokeRandom()
{
    if (MainWindow* main = GetMainWindow())
        main->randomState = strokeRandom;
}

void DocumentWindow::DrawStrokeSegment(const TabletStatus& sample, BrushTip* tip, uint32_t color, bool average,
                                       bool usePressure, bool singleDab, VMRect* outRect, const double* direction,
                                       bool pathMode)
{
    if (!tip)
        return;
    double end[2] = {sample.x, sample.y};
    if (average) {
        end[0] = (sample.x + lastSample.x) / 2.0;
        end[1] = (sample.y + lastSample.y) / 2.0;
    }
    const double delta[2] = {end[0] - strokePos[0], end[1] - strokePos[1]};
    double h = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    double unit[2] = {0.0, 0.0};
    if (h >= 1e-6) {
        unit[0] = delta[0] / h;
        unit[1] = delta[1] / h;
    } else {
        h = 0.0;
        unit[1] = 1.0;
    }

    const bool smudge = toolMode == 9;
    const bool effect = toolMode >= 8 && toolMode <= 11;
    if (smudge) {
        singleDab = false;
        if (h < 1.0)
            return;
    } else if (singleDab && h < 0.0001) {
        h = 1.0;
    } else {
        singleDab = false;
        if (!(h > 0.0))
            return;
    }

    int32_t directionAngle = 0;
    if (tip->followDirection) {
        const double* v = direction ? direction : unit;
        double y = v[1];
        y = y < -1.0 ? -1.0 : (y > 1.0 ? 1.0 : y);
        directionAngle = int32_t(std::acos(y) * kDegreesPerRadian);
        if (v[0] > 0.0)
            directionAngle = -directionAngle;
    }

    // The reached blocks and the buffer's clearing follow the stroke rectangle: an unset one starts a
    // stroke, and one that changed since the last segment was set by another writer, who cleared it
    // whole and whose pixels the map cannot know; the dabs then clear where they pass its edge.
    if (!strokeRect.IsSet())
        strokeBlocks.Begin(strokeBuffer, width, height);
    else if (!strokeBlocks.Follows(strokeRect))
        strokeBlocks.End();
    BrushTipClearing* clearing = strokeBlocks.IsClearing() ? &strokeBlocks : nullptr;

    VMRect q;
    double m = singleDab ? 0.0 : strokeCarry / h;
    if (singleDab || m < 1.0) {
        for (;;) {
            if (effectUseMerged && q.IsSet() &&
                CompositeRect(q, false, strokeErase != 0, false, 0, nullptr, 0, true, true) > 0)
                break;

            double t = 1.0;
            if (usePressure)
                t = pathMode ? GetPathPressure(m)
                             : lastSample.pressure + (double(sample.pressure) - lastSample.pressure) * m;
            const uint32_t dabColor = pathMode ? GetPathColor(m) : color;

            double s = tip->size;
            if (tip->sizeJitter != 0.0f) {
                const uint32_t r = NextStrokeRandom();
                s = s - double(float(r) / 65535.0f * tip->sizeJitter);
                const double least = tip->minSize > s ? tip->minSize : s;
                s = double(0.2f) > least ? double(0.2f) : least;
            }
            if (strokePressureSize)
                s = (s - tip->minSize) * t + tip->minSize;

            double minDensity = tip->minDensity;
            double maxDensity = tip->density;
            if (effect && effectStrength != 100) {
                minDensity = minDensity * effectStrength / 100.0;
                maxDensity = maxDensity * effectStrength / 100.0;
            }

            double interval = tip->interval;
            if (tip->buildUp) {
                if (s < 1.0) {
                    interval = interval > 1.0 ? interval : 1.0;
                } else if (s < 4.0) {
                    const double least = 0.1 * s * s - 0.8 * s + 1.7;
                    interval = interval > least ? interval : least;
                }
                const int overlaps = int((1.0 - (1.0 - tip->coreFraction) * 0.618) / interval);
                if (overlaps >= 2) {
                    if (minDensity > 0.0)
                        minDensity = StrokeBuildUpDensity(minDensity, overlaps);
                    if (maxDensity > 0.0)
                        maxDensity = StrokeBuildUpDensity(maxDensity, overlaps);
                }
            }

            const double density = strokePressureDensity ? (maxDensity - minDensity) * t + minDensity : maxDensity;
            const int32_t opacity = int32_t(density * 65280.0);

            int32_t angle = directionAngle + tip->angle;
            if (tip->angleJitter != 0) {
                const uint32_t r = NextStrokeRandom();
                const uint32_t span = uint32_t(tip->angleJitter + 1) * 2u * r;
                angle += int32_t(span / 65536u) - tip->angleJitter;
            }

            const double step = interval * s / h;
            const double next = m + (step > 0.0001 ? step : 0.0001);

            double centre[2] = {strokePos[0] + delta[0] * m, strokePos[1] + delta[1] * m};
            if (smudge) {
                smudgeFrom[0] = int32_t(centre[0]);
                smudgeFrom[1] = int32_t(centre[1]);
                centre[0] = strokePos[0] + delta[0] * next;
                centre[1] = strokePos[1] + delta[1] * next;
                smudgeTo[0] = int32_t(centre[0]);
                smudgeTo[1] = int32_t(centre[1]);
            }

            const bool over = effect || tip->buildUp;
            BrushTipEffectSource* source = effect ? this : nullptr;
            if (tip->isPicture || tip->texture || tip->smooth) {
                const int32_t size10 = int32_t(s * 10.0);
                if (size10 >= 2 && opacity > 0)
                    tip->StampTransformed(strokeBuffer, width, height, int32_t(centre[0] * 10.0),
                                          int32_t(centre[1] * 10.0), size10, dabColor, uint32_t(opacity), angle,
                                          over, &q, &strokeRect, source, clearing);
            } else {
                tip->Stamp(strokeBuffer, width, height, int32_t(centre[0]), int32_t(centre[1]), dabColor,
                           uint32_t(opacity < 0 ? 0 : opacity), over, &q, &strokeRect, source, clearing);
            }

            m = next;
            if (singleDab || next >= 1.0)
                break;
        }
    }

    // A clearing map marked each dab's blocks as it cleared them.
    if (q.IsSet() && !clearing)
        strokeBlocks.Mark(q);
    strokeBlocks.strokeRect = strokeRect;

    strokeCarry = (m - 1.0) * h;
    strokePos[0] = end[0];
    strokePos[1] = end[1];
    olderSample = lastSample;
    lastSample = sample;

    if (q.IsSet()) {
        if (outRect) {
            if (outRect->IsSet())
                outRect->Union(q);
            else
                *outRect = q;
        }
        if (effectUseMerged)
            CompositeRect(q, false, strokeErase != 0, false, 0, nullptr, 0, true, true);
    }
}

int DocumentWindow::ReplayStroke(KRHeapArray<TabletStatus>* samples, KRHistoryData* entry)
{
    if (!samples || samples->GetCount() == 0)
        return 0;
    BeginStrokeRandom();
    const int count = int(samples->GetCount());
    for (int i = 0; i < count - 1; ++i)
        DrawStrokeSegment((*samples)[i], strokeTip, foreColor, true, true, false, nullptr, nullptr, false);
    DrawStrokeSegment((*samples)[count - 1], strokeTip, foreColor, true, true, !strokeRect.IsSet(), nullptr, nullptr,
                      false);
    EndStrokeRandom();
    return CommitToolStroke(lastSample, entry, true, false);
}
