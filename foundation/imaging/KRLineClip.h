#pragma once

#include <cstdint>

// Pieces of the one-pixel line rules shared by the frame buffers and the 64-bit pixel lines.

// Clips the segment to a width x height buffer, ordering its ends by y first (the phases, when
// given, follow their ends and move in proportion with every clipped coordinate). False when
// nothing of the segment is inside. The arithmetic is that of ints with truncating division,
// carried in wider types so that far-away end points cannot overflow.
bool KRClipSegment(int32_t width, int32_t height, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, double* phase1,
                   double* phase2);

// The position in a colour pattern of count entries while a line is walked, in 16.16 fixed point:
// Index() is the entry of the current pixel and Advance() moves on by one pixel's share of the
// phase. The period is held in 64 bits, so patterns of 32768 entries and more cannot overflow it.
struct KRDashCursor {
    int64_t position = 0;
    int64_t step = 0;
    int64_t period = 0;

    // From the phases at the walk's first and last pixel over major steps. A negative phase is taken
    // modulo the period (it would index before the pattern); false for an empty pattern or a phase
    // that is not finite, which draw nothing.
    bool Start(double first, double last, int32_t count, int64_t major);
    int32_t Index() const { return static_cast<int32_t>(position >> 16); }
    void Advance()
    {
        // The step is below one period in size, so one correction brings the position back.
        position += step;
        position += position < 0 ? period : 0;
        position -= position >= period ? period : 0;
    }
};
