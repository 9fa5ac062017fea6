#pragma once

// The array requests of this test program (the nothrow operator new[] behind every KRArray and
// VMClassArray) can be refused on demand, so a test reaches the failure of a list's growth. Only the
// requests of the thread that armed the refusal count.

// Refuses the request that comes after `granted` more have been given, and every one after it, until
// StopRefusingArrayRequests. Returns nothing; RefusedArrayRequestCount tells how many were refused.
void RefuseArrayRequestsAfter(int granted);
void StopRefusingArrayRequests();
int RefusedArrayRequestCount();
