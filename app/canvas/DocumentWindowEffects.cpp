// The effect tools' two callbacks from the brush tip: blur (mode 8), smudge (9), dodge (10) and burn
// (11). Before each dab the source pixels under it go into the work plane; each covered pixel of the
// dab then takes its colour and alpha from that source. Both run on the stroke worker when there is
// one, so nothing here may show a message or swap layers out.
#include <algorithm>
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"

namespace {

constexpr int kBlur = 8;
constexpr int kSmudge = 9;
constexpr int kDodge = 10;
constexpr int kBurn = 11;

bool IsEffectMode(int mode)
{
    return mode >= kBlur && mode <= kBurn;
}

uint16_t Channel(double value)
{
    return KRPixel64Trunc(std::min(std::max(value, 0.0), 65280.0));
}

} // namespace

bool DocumentWindow::PrepareEffectSource(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!IsEffectMode(toolMode))
        return true;
    auto* plane = reinterpret_cast<KRPixel64*>(workPlane);
    if (!plane)
        return false;
    int margin = 0;
    if (toolMode == kBlur)
        margin = 1;
    else if (toolMode == kSmudge && strokeTip)
        margin = int(floor(double(strokeTip->interval) * strokeTip->size)) + 1; // one step between dabs, plus one
    VMRect source(std::max(0, left - margin), std::max(0, top - margin), std::min(right + margin + 1, width),
                  std::min(bottom + margin + 1, height));
    if (source.right <= source.left || source.bottom <= source.top)
        return false;

    if (effectUseMerged) {
        // The composite with the stroke so far; off the user-interface thread its memory check only
        // compares the heap with the limit, and a refused update leaves the composite as it was.
        if (composite) {
            const VMRect drawn = strokeRect.IsSet() ? RectIntersection(source, strokeRect) : VMRect();
            if (drawn.right > drawn.left && drawn.bottom > drawn.top)
                CompositeRect(drawn, true, strokeErase != 0, false, 0, nullptr, 0, true, true);
            KRPixel64Copy(plane, width, height, source.left, source.top, composite, width, height, source.left,
                          source.top, source.GetWidth(), source.GetHeight());
        }
        return true;
    }

    KRPixel64Fill(plane, width, height, 0, source.left, source.top, source.right, source.bottom);
    // Outside the stroke's rectangle the stroke buffer holds no valid pixels, so the source stays clear.
    if (!strokeRect.IsSet())
        return true;
    const VMRect cut = RectIntersection(source, strokeRect);
    if (cut.right <= cut.left || cut.bottom <= cut.top)
        return true;
    const int index = strokeLayer < 0 ? currentLayer : strokeLayer;
    if (index < 0 || index >= layers.GetCount())
        return true;
    LayerObject* target = layers[index];
    if (strokeSubLayer >= 0)
        target = strokeSubLayer < target->GetSubLayerCount() ? target->GetSubLayer(strokeSubLayer) : nullptr;
    auto* draw = dynamic_cast<LayerObjectDraw*>(target);
    if (!draw || !draw->HasPixels())
        return true;
    // The margin around the dab may reach blocks of the stroke's rectangle its dabs have not cleared.
    if (strokeBlocks.Clears(strokeRect))
        strokeBlocks.Clear(cut);
    draw->CompositeWithMask(plane, width, height, cut, selectionMask ? selectionMask + maskPlaneSize : nullptr,
                            strokeBuffer, strokeErase != 0, selectedCount > 0 ? selectionMask : nullptr,
                            selectionBounds);
    return true;
}

bool DocumentWindow::ComputeEffectPixel(int32_t x, int32_t y, KRPixel64& pixel)
{
    if (!IsEffectMode(toolMode))
        return true;
    const auto* plane = reinterpret_cast<const KRPixel64*>(workPlane);
    if (!plane || x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const int64_t dabAlpha = pixel.a;

    if (toolMode == kBlur) {
        // The alpha-weighted mean of the visible neighbours inside the canvas.
        int n = 0;
        int64_t alphaSum = 0;
        double sum[3] = {0.0, 0.0, 0.0};
        for (int py = std::max(0, y - 1); py <= std::min(height - 1, y + 1); py++) {
            for (int px = std::max(0, x - 1); px <= std::min(width - 1, x + 1); px++) {
                const KRPixel64& s = plane[int64_t(py) * width + px];
                if (s.a == 0)
                    continue;
                const double a = s.a / 65280.0;
                n++;
                alphaSum += s.a;
                sum[0] += s.r * a;
                sum[1] += s.g * a;
                sum[2] += s.b * a;
            }
        }
        if (n == 0)
            return false;
        pixel.r = Channel(65280.0 / alphaSum * sum[0]);
        pixel.g = Channel(65280.0 / alphaSum * sum[1]);
        pixel.b = Channel(65280.0 / alphaSum * sum[2]);
        pixel.a = uint16_t(alphaSum / n * dabAlpha / 65280);
        return true;
    }

    if (toolMode == kSmudge) {
        // Each dab carries forward the pixels from under the previous one.
        const int sx = x + smudgeFrom[0] - smudgeTo[0];
        const int sy = y + smudgeFrom[1] - smudgeTo[1];
        if (sx < 0 || sy < 0 || sx >= width || sy >= height)
            return false;
        const KRPixel64& s = plane[int64_t(sy) * width + sx];
        pixel = KRPixel64{s.r, s.g, s.b, uint16_t(s.a * dabAlpha / 65280)};
        return true;
    }

    // Dodge and burn: the colour-dodge or colour-burn blend of the source over itself, its own alpha
    // as the blend's opacity.
    const KRPixel64& s = plane[int64_t(y) * width + x];
    if (s.a == 0)
        return false;
    const double g = s.a / 65280.0;
    const double h = g * g;
    const double k = 65280.0 / (2.0 * g - h);
    const uint16_t source[3] = {s.r, s.g, s.b};
    uint16_t out[3];
    for (int i = 0; i < 3; i++) {
        const double c = source[i] / 65280.0;
        const double m = c * g;
        double blend;
        if (toolMode == kDodge)
            blend = 2.0 * m * g >= h ? h : m * g / (1.0 - c);
        else
            blend = h >= 2.0 * m * g ? 0.0 : (2.0 * m * g - h) * g / m;
        out[i] = Channel((blend + 2.0 * m * (1.0 - g)) * k);
    }
    pixel.r = out[0];
    pixel.g = out[1];
    pixel.b = out[2];
    if (toolMode == kDodge)
        pixel.a = uint16_t(int64_t((2.0 * g - h) * 65280.0) * dabAlpha / 65280);
    return true;
}
