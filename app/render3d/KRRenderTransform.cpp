#include "app/render3d/KRRenderTransform.h"

#include "app/render3d/KRRenderMath.h"
#include "foundation/core/KRCrc32.h"

namespace {

// The sixteen doubles in row order are the stamped bytes (little-endian, the machine's order).
uint32_t StampOf(const KRMatrix4& m)
{
    static_assert(sizeof(m.m) == 128);
    return ~KRCrc32Update(0xFFFFFFFFu, m.m, sizeof(m.m));
}

} // namespace

KRRenderTransform::KRRenderTransform()
{
    Reset();
}

void KRRenderTransform::Reset()
{
    position = {0.0, 0.0, 0.0};
    angles = {0.0, 0.0, 0.0};
    scale = {1.0, 1.0, 1.0};
    local = world = inverse = KRRenderIdentity();
    stamp = StampOf(local);
}

void KRRenderTransform::UpdateLocal()
{
    KRMatrix4 m = KRRenderProduct(KRRenderScaling(scale.x, scale.y, scale.z), KRRenderRotationY(angles.y));
    m = KRRenderProduct(m, KRRenderRotationX(angles.x));
    m = KRRenderProduct(m, KRRenderRotationZ(angles.z));
    local = KRRenderProduct(m, KRRenderTranslation(position.x, position.y, position.z));
    stamp = StampOf(local);
}

// A singular world matrix has the identity as its inverse.
void KRRenderTransform::UpdateWorld(const KRRenderTransform* parent)
{
    world = parent ? KRRenderProduct(local, parent->world) : local;
    world.GetInverse(&inverse);
}
