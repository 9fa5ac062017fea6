#pragma once

#include <cstdint>

#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"

// Where a shape stands in its scene: position, turn and scale, the local matrix made from them, the
// world matrix under a parent and its inverse, and a change stamp of the local matrix. A plain
// record, copied by value.
struct KRRenderTransform {
    KRRenderTransform();

    // Nothing moved, turned or scaled: every matrix the identity.
    void Reset();
    // local = S × Ry(angles.y) × Rx(angles.x) × Rz(angles.z) × T(position), then the stamp.
    void UpdateLocal();
    // world = local × parent's world (or local without a parent), and its inverse.
    void UpdateWorld(const KRRenderTransform* parent);

    KRVector3Dbl position;
    KRVector3Dbl angles; // radians about X, Y and Z
    KRVector3Dbl scale;
    KRMatrix4 local;
    KRMatrix4 world;
    KRMatrix4 inverse;
    uint32_t stamp = 0; // CRC-32 of the local matrix's 128 bytes
};
