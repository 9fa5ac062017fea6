#include "foundation/core/KRFlagArray.h"

static_assert(sizeof(unsigned long) == 4, "flag words are 32 bits");

KRFlagArray::~KRFlagArray() = default;

bool KRFlagArray::SetSize(int bits)
{
    if (bits < 0)
        return false;
    const int count = bits / 32 + (bits % 32 != 0 ? 1 : 0);
    if (!words.SetSize(count))
        return false;
    // The last word keeps its bits beyond the new size; clear them so a later growth finds them off.
    if (bits % 32 != 0)
        words[count - 1] &= (1UL << (bits % 32)) - 1;
    bitCount = bits;
    return true;
}

void KRFlagArray::Set(int i, bool on)
{
    if (i < 0 || i >= bitCount)
        return;
    const unsigned long mask = 1UL << (i % 32);
    if (on)
        words[i / 32] |= mask;
    else
        words[i / 32] &= ~mask;
}

bool KRFlagArray::Get(int i) const
{
    if (i < 0 || i >= bitCount)
        return false;
    return (words[i / 32] >> (i % 32)) & 1;
}
