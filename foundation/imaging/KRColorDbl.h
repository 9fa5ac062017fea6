#pragma once

// A colour of the software renderer's fragments: R, G, B on the 0 ... 65280 scale and A as a fraction
// 0 ... 1, not premultiplied.
struct KRColorDbl {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;

    // Blends the source into this colour by a blend mode (KRBlendMode), without truncating anything.
    void Blend(const KRColorDbl& source, int mode);
};
