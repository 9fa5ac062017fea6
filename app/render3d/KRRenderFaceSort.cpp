#include <utility>

#include "app/render3d/KRRender3D.h"
#include "app/render3d/KRRenderModelObject.h"
#include "foundation/core/KRArray.h"

// The face order is sorted as a selection sort would: for each place from the first, the first
// element of smallest key among the rest is swapped into it. The swaps move elements of equal keys
// out of their order, and pictures depend on that order, so the permutation must be that sort's.
// A tournament tree over the places from the present one to the last gives its choice in log n
// steps: each node holds the better of its children's places (the smaller key, on equal keys the
// earlier place); a swap changes two leaves, and the present place then leaves the tree.

namespace {

void SelectionSort(KRRenderModelFaceOrder* elements, int first, int last)
{
    for (int i = first; i < last; i++) {
        int best = i;
        for (int j = i + 1; j <= last; j++) {
            if (elements[j].depth < elements[best].depth)
                best = j;
        }
        if (best != i)
            std::swap(elements[i], elements[best]);
    }
}

} // namespace

bool KRSortFaceOrder(KRRenderModelFaceOrder* elements, int first, int last)
{
    if (!elements || last - first < 1)
        return true;
    const int n = last - first + 1;
    KRRenderModelFaceOrder* e = elements + first;
    int size = 1;
    while (size < n)
        size <<= 1;
    KRArray<int> tree;
    if (!tree.SetSize(2 * size)) {
        SelectionSort(elements, first, last);
        return false;
    }
    int* node = tree.GetData();
    auto better = [e](int a, int b) {
        if (a < 0)
            return b;
        if (b < 0)
            return a;
        if (e[b].depth < e[a].depth)
            return b;
        if (e[a].depth < e[b].depth)
            return a;
        return a < b ? a : b;
    };
    for (int i = 0; i < size; i++)
        node[size + i] = i < n ? i : -1;
    for (int i = size - 1; i >= 1; i--)
        node[i] = better(node[2 * i], node[2 * i + 1]);
    auto update = [&](int leaf) {
        for (int i = (size + leaf) >> 1; i >= 1; i >>= 1)
            node[i] = better(node[2 * i], node[2 * i + 1]);
    };
    for (int i = 0; i < n - 1; i++) {
        const int j = node[1];
        node[size + i] = -1;
        if (j != i) {
            std::swap(e[i], e[j]);
            update(j);
        }
        update(i);
    }
    return true;
}
