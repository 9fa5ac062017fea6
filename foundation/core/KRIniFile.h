#pragma once

#include <cstdint>

class KRFile;

// One section of an INI file: its name and the ends of its key chain (-1 when it has no keys).
struct KRIniSection {
    char name[1024];
    int32_t firstKey;
    int32_t lastKey;
};

// One 'key=value' line, chained to the keys of its section in file order.
struct KRIniKey {
    int32_t prevKey;
    int32_t nextKey;
    char name[1024];
    char value[1024];
};

// The name under which each line of a text block ('[[Name]]' section) is stored.
constexpr const char* kKRIniTextBlockKey = "_CharBlock_";

// An INI file read into a flat table of sections and a flat table of keys. Section 0 has the empty
// name and holds the keys that come before the first header.
class KRIniFile {
public:
    KRIniFile();
    ~KRIniFile();
    KRIniFile(const KRIniFile&) = delete;
    KRIniFile& operator=(const KRIniFile&) = delete;

    // Takes ownership of file and deletes it. False for a null file and any failure, after which
    // only the empty section 0 remains.
    bool Load(KRFile* file);
    // Frees both tables.
    void Clear();

    // The section whose whole name equals name, ASCII case ignored and a '?' in name matching any one
    // byte; never section 0.
    const KRIniSection* FindSection(const char* name) const;
    // The first key of the section's chain whose name equals name, ASCII case ignored.
    const KRIniKey* FindKey(const KRIniSection* section, const char* name) const;
    // The key at an index of the key table (firstKey, nextKey), or null.
    const KRIniKey* GetKey(int32_t index) const;

    uint32_t sectionCount = 0;
    uint32_t sectionCapacity = 0;
    KRIniSection* sections = nullptr; // global memory, zero-filled
    uint32_t keyCount = 0;
    uint32_t keyCapacity = 0;
    KRIniKey* keys = nullptr; // global memory, zero-filled

    static constexpr int kMaxText = 1023;

private:
    class Parser;

    bool Reset();
    bool GrowSections(uint32_t n);
    bool GrowKeys(uint32_t n);
    bool AddSection(const char* name, int32_t* index);
    bool AddKey(int32_t section, const char* name, const char* value);
    int32_t FindSectionIndex(const char* name) const;
};
