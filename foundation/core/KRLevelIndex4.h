#pragma once

#include <cstdint>

// A position in a hierarchy of at most four levels, level 0 at the top. A negative level is empty
// and the levels in use come first; indexes order depth-first, a parent before its children.
class KRLevelIndex4 {
public:
    KRLevelIndex4() = default;
    KRLevelIndex4(int l0, int l1, int l2, int l3) { Set(l0, l1, l2, l3); }
    KRLevelIndex4(const KRLevelIndex4& other) = default;
    KRLevelIndex4& operator=(const KRLevelIndex4& other) = default;
    virtual ~KRLevelIndex4() = default;

    virtual bool IsSame(const KRLevelIndex4& other) const;
    virtual bool IsDifferent(const KRLevelIndex4& other) const;
    virtual bool IsLess(const KRLevelIndex4& other) const;
    virtual bool IsGreater(const KRLevelIndex4& other) const;
    virtual bool IsLessOrEqual(const KRLevelIndex4& other) const;
    virtual bool IsGreaterOrEqual(const KRLevelIndex4& other) const;
    virtual void Set(int l0, int l1, int l2, int l3);
    // The four levels as stored, level 0 in the lowest 16 bits.
    virtual void SetLevels(uint64_t packed);
    virtual void Assign(const KRLevelIndex4& other);
    virtual KRLevelIndex4 WithLevel(int level, int v) const;
    virtual KRLevelIndex4 Truncate(int depth) const;
    virtual KRLevelIndex4 GetTop() const;
    virtual KRLevelIndex4 GetAncestor(int n) const;
    // The sibling n places away.
    virtual KRLevelIndex4 Offset(int n) const;
    virtual KRLevelIndex4 ReplaceLast(int v) const;
    virtual KRLevelIndex4 GetChild(int v) const;
    // -1 when level 0 is empty, else the deepest level in use (0 to 3).
    virtual int GetDepth() const;
    virtual bool IsValid() const;
    virtual bool IsEqual(const KRLevelIndex4& other) const;
    // Compares levels 0 .. depth: -1, 0 or 1.
    virtual int Compare(const KRLevelIndex4& other, int depth) const;
    virtual void ClearFrom(int level);

    int16_t levels[4] = {-1, -1, -1, -1};
};
