#pragma once

#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"

// One point of a pressure profile: a position along the segment and the pressure there, both 0..1.
class BrushPressData {
public:
    BrushPressData() = default;
    BrushPressData(float p, float v) : position(p), pressure(v) {}
    virtual ~BrushPressData() = default;

    float position = 0.0f;
    float pressure = 0.0f;
};

// A pressure profile along one path segment, points in increasing position order (equal positions
// may follow each other). A profile that is full pressure everywhere is never kept: the operations
// give null in its place, and null stands for full pressure.
class BrushPressObject : public KRObject {
public:
    // n points for the caller to fill; a failed allocation leaves none.
    explicit BrushPressObject(int n = 0);
    ~BrushPressObject() override;
    BrushPressObject(const BrushPressObject&) = delete;
    BrushPressObject& operator=(const BrushPressObject&) = delete;

    int GetCount() const { return points.GetCount(); }

    // The pressure at t; 1.0 without points or outside them.
    double GetPressure(double t) const;
    // The parts before and after x, each stretched to 0..1; either may come back null. The source
    // is unchanged.
    void Split(double x, BrushPressObject** before, BrushPressObject** after) const;
    // The part between positions a and b stretched to 0..1, or null.
    BrushPressObject* CreateRange(double a, double b) const;
    // The profile run backwards, or null.
    BrushPressObject* CreateReversed() const;
    // Profiles laid end to end with the length shares a and b (and c); a null profile has no
    // points. The result, or null.
    static BrushPressObject* Join(const BrushPressObject* first, double a, const BrushPressObject* second, double b);
    static BrushPressObject* Join3(const BrushPressObject* first, double a, const BrushPressObject* second, double b,
                                   const BrushPressObject* third, double c);
    // Any number of profiles laid end to end, each with its share; null parts have no points.
    static BrushPressObject* JoinMany(const BrushPressObject* const* parts, const double* shares, int count);

    KRArray<BrushPressData> points;
};
