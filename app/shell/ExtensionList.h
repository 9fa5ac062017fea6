#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

// An extension-list token is cut after this many bytes.
constexpr int32_t kExtensionTokenMax = 259;

// Calls visit(text, length) for each token of a format's ';'-separated extension list ("jpg;jpeg"),
// in order. Empty tokens (doubled or outer separators) are skipped; a longer token is cut. visit
// returns false to stop early.
template <class Visit>
void ForEachExtensionToken(const KRString& list, Visit visit)
{
    const char* text = list.GetData();
    if (!text)
        return;
    const int32_t length = list.GetLength();
    int32_t start = 0;
    while (start < length) {
        int32_t end = start;
        while (end < length && text[end] != ';')
            end++;
        int32_t tokenLength = end - start;
        if (tokenLength > kExtensionTokenMax)
            tokenLength = kExtensionTokenMax;
        if (tokenLength > 0 && !visit(text + start, tokenLength))
            return;
        start = end + 1;
    }
}
