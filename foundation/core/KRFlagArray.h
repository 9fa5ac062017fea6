#pragma once

#include "foundation/core/KRArray.h"

// One bit per index, packed in 32-bit words: bit i is bit i % 32 of word i / 32.
class KRFlagArray {
public:
    KRFlagArray() = default;
    virtual ~KRFlagArray();

    // New bits read as clear, also those uncovered again after a shrink.
    bool SetSize(int bits);
    // Indexes outside 0 .. GetSize() - 1 are ignored (Set) or read as clear (Get).
    void Set(int i, bool on);
    bool Get(int i) const;
    int GetSize() const { return bitCount; }
    int GetWordCount() const { return words.GetCount(); }

private:
    int bitCount = 0;
    KRArray<unsigned long> words;
};
