/*
 * Orders, compares and derives positions in a four-level hierarchy. Equality rests on IsEqual and
 * the ordering tests on Compare over all four levels. The deriving methods build a new index and
 * leave this one unchanged, most of them finding the deepest level through GetDepth and finishing
 * in WithLevel or Truncate. A result that cannot be formed comes back as the default index, all
 * -1, which IsValid rejects.
 */
#include "foundation/core/KRLevelIndex4.h"

#include <cstring>

bool KRLevelIndex4::IsSame(const KRLevelIndex4& other) const
{
    return IsEqual(other);
}

bool KRLevelIndex4::IsDifferent(const KRLevelIndex4& other) const
{
    return !IsEqual(other);
}

bool KRLevelIndex4::IsLess(const KRLevelIndex4& other) const
{
    return Compare(other, 3) < 0;
}

bool KRLevelIndex4::IsGreater(const KRLevelIndex4& other) const
{
    return Compare(other, 3) > 0;
}

bool KRLevelIndex4::IsLessOrEqual(const KRLevelIndex4& other) const
{
    return Compare(other, 3) <= 0;
}

bool KRLevelIndex4::IsGreaterOrEqual(const KRLevelIndex4& other) const
{
    return Compare(other, 3) >= 0;
}

void KRLevelIndex4::Set(int l0, int l1, int l2, int l3)
{
    levels[0] = static_cast<int16_t>(l0);
    levels[1] = static_cast<int16_t>(l1);
    levels[2] = static_cast<int16_t>(l2);
    levels[3] = static_cast<int16_t>(l3);
}

void KRLevelIndex4::SetLevels(uint64_t packed)
{
    // The cast restores the sign, so a field of 0xFFFF becomes -1, an empty level:
    // 0xFFFFFFFF00020001 gives {1, 2, -1, -1}.
    for (int i = 0; i < 4; i++)
        levels[i] = static_cast<int16_t>(packed >> (16 * i) & 0xFFFF);
}

void KRLevelIndex4::Assign(const KRLevelIndex4& other)
{
    std::memcpy(levels, other.levels, sizeof(levels));
}

// Levels below the changed one are cleared because they belonged to the old branch: WithLevel(1,
// 7) on {2, 5, 4, -1} gives {2, 7, -1, -1}. A negative level gives an empty index, one beyond 3 an
// unchanged copy.
KRLevelIndex4 KRLevelIndex4::WithLevel(int level, int v) const
{
    KRLevelIndex4 r;
    if (level < 0)
        return r;
    r.Assign(*this);
    if (level > 3)
        return r;
    r.levels[level] = static_cast<int16_t>(v);
    for (int i = level + 1; i < 4; i++)
        r.levels[i] = -1;
    return r;
}

KRLevelIndex4 KRLevelIndex4::Truncate(int depth) const
{
    KRLevelIndex4 r;
    // Empty levels within the depth are filled with 0, so the result really reaches that depth:
    // Truncate(2) on {3, -1, -1, -1} gives {3, 0, 0, -1}.
    for (int i = 0; i <= depth && i < 4; i++)
        r.levels[i] = levels[i] < 0 ? 0 : levels[i];
    return r;
}

KRLevelIndex4 KRLevelIndex4::GetTop() const
{
    KRLevelIndex4 r;
    r.levels[0] = levels[0];
    return r;
}

// Going up one from {1, 2, 3, -1}, whose depth is 2, truncates to depth 1 and gives {1, 2, -1,
// -1}. Climbing past the top, or n of 0 or less, gives an empty index.
KRLevelIndex4 KRLevelIndex4::GetAncestor(int n) const
{
    const int d = GetDepth() - n;
    if (n <= 0 || d < 0 || d > 3)
        return KRLevelIndex4();
    return Truncate(d);
}

KRLevelIndex4 KRLevelIndex4::Offset(int n) const
{
    const int d = GetDepth();
    if (d < 0)
        return KRLevelIndex4();
    return WithLevel(d, levels[d] + n);
}

KRLevelIndex4 KRLevelIndex4::ReplaceLast(int v) const
{
    const int d = GetDepth();
    if (d < 0)
        return KRLevelIndex4();
    return WithLevel(d, v);
}

// An empty index has depth -1, so its child is the top-level position v; an index already at depth
// 3 has no room for a child.
KRLevelIndex4 KRLevelIndex4::GetChild(int v) const
{
    const int d = GetDepth();
    if (d >= 3)
        return KRLevelIndex4();
    return WithLevel(d + 1, v);
}

int KRLevelIndex4::GetDepth() const
{
    int d = -1;
    // Stops at the first empty level, so anything stored after a gap does not count.
    while (d < 3 && levels[d + 1] >= 0)
        d++;
    return d;
}

bool KRLevelIndex4::IsValid() const
{
    return levels[0] >= 0 && levels[1] >= -1 && levels[2] >= -1 && levels[3] >= -1;
}

// Only this index is checked for validity; an empty level matches any empty level of the other.
bool KRLevelIndex4::IsEqual(const KRLevelIndex4& other) const
{
    if (!IsValid())
        return false;
    for (int i = 0; i < 4; i++) {
        if (levels[i] < 0)
            return other.levels[i] < 0;
        if (levels[i] != other.levels[i])
            return false;
    }
    return true;
}

// A depth beyond 3 compares all four levels.
int KRLevelIndex4::Compare(const KRLevelIndex4& other, int depth) const
{
    // An invalid index sorts before the other one, whatever that holds; this test comes first, so
    // it also decides when both are invalid.
    if (!IsValid())
        return -1;
    if (!other.IsValid())
        return 1;
    for (int i = 0; i <= depth && i < 4; i++) {
        const int c = levels[i];
        const int b = other.levels[i];
        // Running out of levels first sorts lower, which puts a parent before its children: {1,
        // -1, -1, -1} comes before {1, 0, -1, -1}.
        if (c < 0)
            return b < 0 ? 0 : -1;
        if (b < 0)
            return 1;
        if (c != b)
            return c < b ? -1 : 1;
    }
    return 0;
}

// A negative level clears everything.
void KRLevelIndex4::ClearFrom(int level)
{
    for (int i = level < 0 ? 0 : level; i < 4; i++)
        levels[i] = -1;
}
