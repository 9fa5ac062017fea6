#pragma once

#include <cstdint>

#include "foundation/value/KRMatrix.h"

class KRFile;

// The elementary 4 × 4 transforms of the 3D records, in the row-vector convention: a point p maps to
// p × M, the translation sits in the last row, and in A × B the matrix A applies first. Angles are
// radians.
KRMatrix4 KRRenderIdentity();
// Rx(a): rows (1, 0, 0), (0, cos a, sin a), (0, -sin a, cos a).
KRMatrix4 KRRenderRotationX(double angle);
// Ry(a): rows (cos a, 0, -sin a), (0, 1, 0), (sin a, 0, cos a).
KRMatrix4 KRRenderRotationY(double angle);
// Rz(a): rows (cos a, sin a, 0), (-sin a, cos a, 0), (0, 0, 1).
KRMatrix4 KRRenderRotationZ(double angle);
KRMatrix4 KRRenderTranslation(double x, double y, double z);
KRMatrix4 KRRenderScaling(double x, double y, double z);
// a × b: a applies first, then b.
KRMatrix4 KRRenderProduct(const KRMatrix4& a, const KRMatrix4& b);

// Reads a stored form of size bytes that begins with the u32 tag into stored (the tag included);
// false, with the file's ok flag cleared, when the file ends first or the tag differs.
bool KRRenderReadTaggedForm(KRFile* file, uint32_t tag, uint8_t* stored, int32_t size);
