/*
 * Builds each elementary matrix by taking the identity and overwriting just the entries that
 * differ, with row r, column c stored at index 4r + c, so that results can be chained through
 * KRRenderProduct. A separate helper reads tag-prefixed blocks and marks the file bad on failure.
 */
#include "app/render3d/KRRenderMath.h"

#include <cmath>
#include <cstring>

#include "foundation/core/KRFile.h"

KRMatrix4 KRRenderIdentity()
{
    KRMatrix4 m;
    // Writes just the diagonal, so the zeros elsewhere rest on KRMatrix4's default construction.
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0;
    return m;
}

KRMatrix4 KRRenderRotationX(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    KRMatrix4 m = KRRenderIdentity();
    m.m[5] = c;
    m.m[6] = s;
    m.m[9] = -s;
    m.m[10] = c;
    return m;
}

KRMatrix4 KRRenderRotationY(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    KRMatrix4 m = KRRenderIdentity();
    m.m[0] = c;
    m.m[2] = -s;
    m.m[8] = s;
    m.m[10] = c;
    return m;
}

KRMatrix4 KRRenderRotationZ(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    KRMatrix4 m = KRRenderIdentity();
    m.m[0] = c;
    m.m[1] = s;
    m.m[4] = -s;
    m.m[5] = c;
    return m;
}

KRMatrix4 KRRenderTranslation(double x, double y, double z)
{
    KRMatrix4 m = KRRenderIdentity();
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

KRMatrix4 KRRenderScaling(double x, double y, double z)
{
    KRMatrix4 m = KRRenderIdentity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

// MultiplyTo writes other × this, so b carries the call.
KRMatrix4 KRRenderProduct(const KRMatrix4& a, const KRMatrix4& b)
{
    KRMatrix4 out;
    b.MultiplyTo(&out, a);
    return out;
}

bool KRRenderReadTaggedForm(KRFile* file, uint32_t tag, uint8_t* stored, int32_t size)
{
    if (!file)
        return false;
    const int32_t got = file->Read(stored, 0, 4);
    uint32_t read = 0;
    std::memcpy(&read, stored, 4);
    // The tag is compared before the body is read, so a mismatch moves the file on by 4 bytes at
    // most.
    if (got != 4 || read != tag || file->Read(stored, 4, size - 4) != size - 4) {
        file->ok = 0;
        return false;
    }
    return true;
}
