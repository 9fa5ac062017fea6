#pragma once

#include <cstdint>
#include <type_traits>

// Searches and sorts shared by the value arrays. They read keys through keyAt(index), so one
// algorithm serves the unsigned 32-bit, signed 64-bit and floating keys of both array families.
namespace VMSortedSearch {

// True when key a belongs before key b in the given order.
template <class K>
bool Before(K a, K b, bool ascending)
{
    return ascending ? a < b : b < a;
}

// Interpolated guess of k's place among count > 2 keys running from f to l, kept within
// 1 .. count - 1. Integer keys are spread in 128 bits so that no difference or product can
// overflow; in descending order k - f is not positive and the guess is always 1.
template <class K>
int32_t Probe(K k, K f, K l, int32_t count)
{
    if constexpr (std::is_floating_point_v<K>) {
        double span = static_cast<double>(l) - static_cast<double>(f) + 1.0;
        if (span <= 1e-6)
            span = 1.0;
        const double g = (static_cast<double>(k) - static_cast<double>(f)) * count / span;
        if (!(g >= 1.0))
            return 1;
        return g > count - 1 ? count - 1 : static_cast<int32_t>(g);
    } else {
        __int128 span = static_cast<__int128>(l) - static_cast<__int128>(f) + 1;
        if (span <= 0)
            span = 1;
        const __int128 g = (static_cast<__int128>(k) - static_cast<__int128>(f)) * count / span;
        if (g < 1)
            return 1;
        return g > count - 1 ? count - 1 : static_cast<int32_t>(g);
    }
}

// Where a new key goes in an array kept in order: after every element with an equal key.
// append: the place is the end. lastEqual: the element the walk compared last has key k.
struct Place {
    int32_t index;
    bool append;
    bool lastEqual;
};

template <class K, class KeyAt>
Place FindInsertPlace(int32_t count, K k, bool ascending, KeyAt keyAt)
{
    if (count <= 0)
        return {0, true, false};
    const K f = keyAt(0);
    if (Before(k, f, ascending))
        return {0, false, false};
    if (count == 1)
        return {1, true, false};
    const K l = keyAt(count - 1);
    if (!Before(k, l, ascending))
        return {count, true, false};
    if (count == 2)
        return {1, false, false};
    const int32_t i = Probe(k, f, l, count);
    K lastKey = keyAt(i);
    if (!Before(k, lastKey, ascending)) {
        int32_t j = i + 1;
        while (j < count - 1) {
            lastKey = keyAt(j);
            if (Before(k, lastKey, ascending))
                break;
            j++;
        }
        return {j, false, lastKey == k};
    }
    int32_t j = i - 1;
    while (j > 0) {
        lastKey = keyAt(j);
        if (!Before(k, lastKey, ascending))
            break;
        j--;
    }
    return {j + 1, false, lastKey == k};
}

// An index whose key equals k in an array kept in order, found by walking from the interpolated
// guess toward k; -1 when the walk passes k.
template <class K, class KeyAt>
int32_t FindSorted(int32_t count, K k, bool ascending, KeyAt keyAt)
{
    if (count <= 0)
        return -1;
    const K f = keyAt(0);
    if (count == 1)
        return f == k ? 0 : -1;
    const K l = keyAt(count - 1);
    if (Before(k, f, ascending) || Before(l, k, ascending))
        return -1;
    const int32_t i = Probe(k, f, l, count);
    const K h = keyAt(i);
    if (h == k)
        return i;
    if (Before(h, k, ascending)) {
        for (int32_t j = i + 1; j < count; j++) {
            const K kj = keyAt(j);
            if (kj == k)
                return j;
            if (Before(k, kj, ascending))
                return -1;
        }
        return -1;
    }
    for (int32_t j = i - 1; j >= 0; j--) {
        const K kj = keyAt(j);
        if (kj == k)
            return j;
        if (Before(kj, k, ascending))
            return -1;
    }
    return -1;
}

// Binary search in an array kept in order; the first midpoint whose key equals k, or -1.
template <class K, class KeyAt>
int32_t BinarySearch(int32_t count, K k, bool ascending, KeyAt keyAt)
{
    if (count <= 0)
        return -1;
    const K f = keyAt(0);
    if (f == k)
        return 0;
    if (count == 1 || Before(k, f, ascending))
        return -1;
    const K l = keyAt(count - 1);
    if (l == k)
        return count - 1;
    if (count == 2 || Before(l, k, ascending))
        return -1;
    int32_t lo = 0;
    int32_t hi = count - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const K km = keyAt(mid);
        if (km == k)
            return mid;
        if (Before(k, km, ascending))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Selection sort of first..last: replaces(best, j) tells whether element j sorts strictly before
// the best so far, so the earliest of equal candidates wins. True when anything moved.
template <class Replaces, class SwapAt>
bool SelectionSort(int32_t first, int32_t last, Replaces replaces, SwapAt swapAt)
{
    bool moved = false;
    for (int32_t p = first; p < last; p++) {
        int32_t best = p;
        for (int32_t j = p + 1; j <= last; j++) {
            if (replaces(best, j))
                best = j;
        }
        if (best != p) {
            swapAt(p, best);
            moved = true;
        }
    }
    return moved;
}

// A sort range: first < 0 counts as 0, last < 0 or past the end as the last element.
inline void NormalizeSortRange(int32_t count, int32_t* first, int32_t* last)
{
    if (*first < 0)
        *first = 0;
    if (*last < 0 || *last >= count)
        *last = count - 1;
}

} // namespace VMSortedSearch
