/*
 * Supplies the names of the resize, scale, rotate, flip and trim commands. Rotations and flips
 * look theirs up by kind, so the image and layer versions read alike.
 */
#include "app/commands/ImageProcesses.h"

namespace {

// The rotations and flips of the image and layer menus share their names, chosen by kind.
KRString RotationName(int32_t kind)
{
    // Indexed by kind, so the order must follow the kinds: 1 is the right turn, 2 the left. A kind
    // outside 0 to 3 gives an empty name.
    static const char* const kNames[] = {"回転：角度を指定", "回転：右に９０度", "回転：左に９０度", "回転：１８０度"};
    return kind >= 0 && kind < 4 ? KRString(kNames[kind]) : KRString();
}

KRString FlipName(int32_t kind)
{
    static const char* const kNames[] = {"反転：水平方向", "反転：垂直方向"};
    return kind >= 0 && kind < 2 ? KRString(kNames[kind]) : KRString();
}

} // namespace

KRString ResizeImageProcess::GetName()
{
    return KRString("サイズ変更");
}

KRString ScaleImageProcess::GetName()
{
    return KRString("拡大・縮小");
}

KRString RotateImageProcess::GetName()
{
    return RotationName(kind);
}

KRString FlipImageProcess::GetName()
{
    return FlipName(kind);
}

KRString TrimImageProcess::GetName()
{
    return KRString("切り抜き");
}

KRString ScaleLayerProcess::GetName()
{
    return KRString("拡大・縮小");
}

KRString RotateLayerProcess::GetName()
{
    return RotationName(kind);
}

KRString FlipLayerProcess::GetName()
{
    return FlipName(kind);
}
