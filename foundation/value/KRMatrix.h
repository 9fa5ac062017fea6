#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/KRVector.h"

// Rotation as x, y, z and the scalar part w; used for model animation.
struct KRQuaternion {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    static KRQuaternion* Slerp(KRQuaternion* out, const KRQuaternion& q1, const KRQuaternion& q2, double t,
                               bool shortest);
};

// 4 × 4 transform of doubles, row-major (element (r, c) is m[4r + c]). Points are row vectors
// multiplied on the left, so the translation sits in row 3 and column 3 yields w; A × B applies
// A first.
struct KRMatrix4 {
    double m[16] = {};

    KRMatrix4& SetQuaternion(const KRQuaternion& q);
    KRMatrix4& Multiply(const KRMatrix4& other);
    KRMatrix4* MultiplyTo(KRMatrix4* out, const KRMatrix4& other) const;
    KRMatrix4* GetInverse(KRMatrix4* out) const;
    bool GetRayDirection(KRVector3Dbl* dir, const double point[2]) const;
    KRMatrix4& SetRotation90(int degrees);
};

// Integer 2D affine transform for row vectors (x, y, 1), row-major, translation in row 2; turns
// and flips pixel blocks by quarter turns.
struct KRMatrix3Int {
    int32_t m[9] = {};

    KRMatrix3Int* Multiply(KRMatrix3Int* dst, const KRMatrix3Int& src) const;
};

// Dense rows × cols matrix of doubles, row-major; the least-squares solver of the curve fits.
// An empty matrix (0 × 0) is also how a failed product or inverse is reported.
class KRMatrix {
public:
    KRMatrix() = default;
    KRMatrix(const KRMatrix&) = delete;
    KRMatrix& operator=(const KRMatrix&) = delete;
    ~KRMatrix();

    int GetRows() const { return rows; }
    int GetCols() const { return cols; }
    bool IsEmpty() const { return rows == 0 || cols == 0; }
    // No bounds test: the caller keeps (r, c) inside the matrix.
    double& At(int r, int c) { return values[r * cols + c]; }
    double At(int r, int c) const { return values[r * cols + c]; }

    // Resizes to rows × cols keeping the values array when its count already fits; false (and
    // empty) when memory fails.
    bool SetSize(int newRows, int newCols);
    void SetEmpty();

    static KRMatrix* Multiply(KRMatrix* out, const KRMatrix& a, const KRMatrix& b);
    KRMatrix* GetInverse(KRMatrix* work);

private:
    int32_t rows = 0;
    int32_t cols = 0;
    KRArray<double> values;
};
