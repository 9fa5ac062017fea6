#pragma once

struct KRMatrix4;

// Lengths below these count as zero: double-precision and single-precision geometry.
constexpr double kKRVectorEpsilon = 1e-6;
constexpr float kKRVectorEpsilonFloat = 1e-4f;

// A 2D point or direction in single precision, the form stroke samples are kept in.
struct KRVector2 {
    float x = 0.0f;
    float y = 0.0f;

    int FindNearest(int count, const KRVector2* points, double* distance) const;
};

// A 2D point or direction in double precision, the form path and curve numerics use.
struct KRVector2Dbl {
    double x = 0.0;
    double y = 0.0;
};

// A 3D point or direction in single precision.
struct KRVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    KRVector3& Normalize();
    bool IsEqual(const KRVector3& other, const float* tolerance = nullptr) const;
};

// Array equality (KRArray Find and AddUnique): every component within the single-precision
// tolerance, as IsEqual with its default.
inline bool KRArrayElementsEqual(const KRVector3& a, const KRVector3& b)
{
    return a.IsEqual(b);
}

// A 3D point or direction in double precision, the renderer's and perspective guides' vector.
struct KRVector3Dbl {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    KRVector3Dbl& Normalize(double* length = nullptr);
    KRVector3Dbl* Transform(KRVector3Dbl* out, const KRMatrix4& m) const;
    double GetDistance(const KRVector3Dbl& other) const;
    KRVector3Dbl& SetCross(const KRVector3Dbl& a, const KRVector3Dbl& b);
};

// A homogeneous point in single precision (bounding boxes of projected geometry).
struct KRVector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// A homogeneous point in double precision (segments clipped to the view volume).
struct KRVector4Dbl {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;
};

// The 2D line a·x + b·y + c = 0; (a, b) is a unit normal when built here, (0, 0, 0) is no line.
struct KRLine2Dbl {
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    bool SetPoints(const KRVector2Dbl& p, const KRVector2Dbl& q, bool throughB, double minLength);
    KRLine2Dbl& SetPointDirection(const KRVector2Dbl& point, const KRVector2Dbl& direction);
    KRLine2Dbl& SetPerpendicular(const KRVector2Dbl& p, const KRVector2Dbl& q);
    KRLine2Dbl& SetParallel(const KRLine2Dbl& line, const KRVector2Dbl& point);
};

double KRGetPolylineLength(int count, const KRVector2* points);
double KRGetVectorAngle(const KRVector2Dbl& a, const KRVector2Dbl& b);
double KRProjectPointOnRay(const KRVector2Dbl& p, const KRVector2Dbl& origin, const KRVector2Dbl& direction,
                           double length, double* distance);
double KRProjectPointOnLine(const KRVector2Dbl& p, const KRVector2Dbl& a, const KRVector2Dbl& b, double* distance);
double KRGetCurvature(const KRVector2Dbl& p1, const KRVector2Dbl& p2, const KRVector2Dbl& p3, double minProduct);
KRVector2Dbl* KRGetNearestPointOnSegment(KRVector2Dbl* out, const KRVector2Dbl& p, const KRVector2Dbl& a,
                                         const KRVector2Dbl& b);
bool KRIsSubSegment(const KRVector2Dbl& a, const KRVector2Dbl& b, const KRVector2Dbl& c, const KRVector2Dbl& d,
                    double tolerance);
