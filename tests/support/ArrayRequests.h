#pragma once

#include <cstddef>

// The array requests of a test program (the operator new[] behind every KRArray, VMClassArray and
// string buffer), watched and refused on demand. A module that links this file replaces the
// program's array allocator with plain malloc and free.

// The largest request since the last reset: a reader that sized a block from a corrupt count shows
// up here.
size_t LargestArrayRequest();
void ResetLargestArrayRequest();

// Refuses the nothrow requests of the calling thread once `granted` more were given, until
// StopRefusingArrayRequests, so a test reaches the failure of a list's growth; the throwing form is
// never refused. RefusedArrayRequestCount tells how many were refused since the refusal was armed.
void RefuseArrayRequestsAfter(int granted);
void StopRefusingArrayRequests();
int RefusedArrayRequestCount();
