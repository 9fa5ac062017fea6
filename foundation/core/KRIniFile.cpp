#include "foundation/core/KRIniFile.h"

#include <cstring>

#include <windows.h>

#include "foundation/core/KRFile.h"
#include "foundation/core/KRPath.h"

static bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\v';
}

static bool IsLineEnd(int c)
{
    return c == '\n' || c == '\r' || c == '\f';
}

static uint8_t FoldAscii(uint8_t c)
{
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Whole names, ASCII letters folded. A double-byte character is compared whole: its second byte
// may fall on a letter's code and must not be folded into another character. With wildcard set,
// a '?' in the asked name b matches any one byte of a.
static bool NamesEqual(const char* a, const char* b, bool wildcard = false)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    auto same = [wildcard](uint8_t x, uint8_t y) { return x == y || (wildcard && y == '?' && x); };
    while (*p && *q) {
        if (KRIsLeadByte(*p)) {
            if (!same(p[0], q[0]) || !same(p[1], q[1]))
                return false;
            if (!p[1])
                return true;
            p += 2;
            q += 2;
            continue;
        }
        if (FoldAscii(*p) != FoldAscii(*q) && !same(*p, *q))
            return false;
        p++;
        q++;
    }
    return *p == *q;
}

// Reads the stream through a 2048-byte window and gives the parser one byte at a time, with one
// byte of look-ahead for the '//' comment mark.
class KRIniFile::Parser {
public:
    explicit Parser(KRFile* file) : file(file) {}

    static constexpr int kEnd = -1;

    // The byte k places ahead (k is 0 or 1), or kEnd.
    int Peek(int k = 0)
    {
        if (count - start <= k && !Refill())
            return kEnd;
        return count - start > k ? window[start + k] : kEnd;
    }

    int Next()
    {
        const int c = Peek();
        if (c != kEnd)
            start++;
        return c;
    }

    // Consumes one line end; CR LF counts as one.
    void SkipLineEnd()
    {
        const int c = Next();
        if (c == '\r' && Peek() == '\n')
            Next();
    }

    void SkipToLineEnd()
    {
        while (Peek() != kEnd && !IsLineEnd(Peek()))
            Next();
    }

    bool failed = false;

private:
    bool Refill()
    {
        if (failed || ended)
            return false;
        std::memmove(window, window + start, static_cast<size_t>(count - start));
        count -= start;
        start = 0;
        const int32_t got = file->Read(window, count, static_cast<int32_t>(sizeof(window)) - count);
        if (got < 0) {
            failed = true;
            return false;
        }
        if (got == 0) {
            ended = true;
            return false;
        }
        count += got;
        return true;
    }

    KRFile* file;
    uint8_t window[2048];
    int start = 0;
    int count = 0;
    bool ended = false;
};

// Collects up to kMaxText bytes of a text and counts all of it, so a limit can be judged on the
// whole length without holding an over-long line.
struct IniText {
    char bytes[KRIniFile::kMaxText + 1];
    int length = 0;

    void Add(int c)
    {
        if (length < KRIniFile::kMaxText)
            bytes[length] = static_cast<char>(c);
        length++;
    }
    const char* Terminate()
    {
        bytes[length < KRIniFile::kMaxText ? length : KRIniFile::kMaxText] = 0;
        return bytes;
    }
    bool Fits() const { return length <= KRIniFile::kMaxText; }
};

KRIniFile::KRIniFile()
{
    Reset();
}

KRIniFile::~KRIniFile()
{
    Clear();
}

void KRIniFile::Clear()
{
    if (sections)
        GlobalFree(sections);
    if (keys)
        GlobalFree(keys);
    sections = nullptr;
    keys = nullptr;
    sectionCount = sectionCapacity = 0;
    keyCount = keyCapacity = 0;
}

// Tables are movable, zero-filled global memory. Their byte size is worked out in 64 bits and
// refused beyond 2 GiB, so a huge file fails to load instead of wrapping into a short table.
static bool GrowTable(void** table, uint32_t* capacity, uint32_t n, size_t entrySize)
{
    const uint64_t entries = static_cast<uint64_t>(*capacity) + n;
    const uint64_t bytes = entries * entrySize;
    if (bytes > 0x7FFFFFFF)
        return false;
    void* grown = *table ? GlobalReAlloc(*table, static_cast<SIZE_T>(bytes), GMEM_MOVEABLE | GMEM_ZEROINIT)
                         : GlobalAlloc(GPTR, static_cast<SIZE_T>(bytes));
    if (!grown)
        return false;
    *table = grown;
    *capacity = static_cast<uint32_t>(entries);
    return true;
}

bool KRIniFile::GrowSections(uint32_t n)
{
    void* table = sections;
    const bool done = GrowTable(&table, &sectionCapacity, n, sizeof(KRIniSection));
    sections = static_cast<KRIniSection*>(table);
    return done;
}

bool KRIniFile::GrowKeys(uint32_t n)
{
    void* table = keys;
    const bool done = GrowTable(&table, &keyCapacity, n, sizeof(KRIniKey));
    keys = static_cast<KRIniKey*>(table);
    return done;
}

bool KRIniFile::Reset()
{
    if (!sections && !GrowSections(4))
        return false;
    sections[0].name[0] = 0;
    sections[0].firstKey = -1;
    sections[0].lastKey = -1;
    sectionCount = 1;
    keyCount = 0;
    return true;
}

// A full table doubles (at least by the fixed step): with fixed steps of 4 sections or 16 keys of
// over 2 KB each, a file of many short lines reallocated and copied the whole table every few lines.
static uint32_t GrowthStep(uint32_t capacity, uint32_t least)
{
    return capacity > least ? capacity : least;
}

bool KRIniFile::AddSection(const char* name, int32_t* index)
{
    if (sectionCount >= sectionCapacity && !GrowSections(GrowthStep(sectionCapacity, 4)) && !GrowSections(4))
        return false;
    KRIniSection& s = sections[sectionCount];
    std::strcpy(s.name, name);
    s.firstKey = -1;
    s.lastKey = -1;
    *index = static_cast<int32_t>(sectionCount++);
    return true;
}

bool KRIniFile::AddKey(int32_t section, const char* name, const char* value)
{
    if (keyCount >= 0x7FFFFFFF)
        return false;
    if (keyCount >= keyCapacity && !GrowKeys(GrowthStep(keyCapacity, 16)) && !GrowKeys(16))
        return false;
    const int32_t index = static_cast<int32_t>(keyCount++);
    KRIniKey& k = keys[index];
    KRIniSection& s = sections[section];
    std::strcpy(k.name, name);
    std::strcpy(k.value, value);
    k.prevKey = s.lastKey;
    k.nextKey = -1;
    if (s.lastKey >= 0)
        keys[s.lastKey].nextKey = index;
    if (s.firstKey < 0)
        s.firstKey = index;
    s.lastKey = index;
    return true;
}

int32_t KRIniFile::FindSectionIndex(const char* name) const
{
    if (!name || !*name || !sections)
        return -1;
    for (uint32_t i = 1; i < sectionCount; i++) {
        if (NamesEqual(sections[i].name, name, true))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A prefix match here once bound "[Image1]" to the section "Image10": names match whole, and a
// '?' in name still stands for any one byte.
const KRIniSection* KRIniFile::FindSection(const char* name) const
{
    const int32_t i = FindSectionIndex(name);
    return i < 0 ? nullptr : &sections[i];
}

const KRIniKey* KRIniFile::FindKey(const KRIniSection* section, const char* name) const
{
    if (!section || !name || !keys)
        return nullptr;
    for (int32_t i = section->firstKey; i >= 0 && static_cast<uint32_t>(i) < keyCount; i = keys[i].nextKey) {
        if (NamesEqual(keys[i].name, name))
            return &keys[i];
    }
    return nullptr;
}

const KRIniKey* KRIniFile::GetKey(int32_t index) const
{
    if (!keys || index < 0 || static_cast<uint32_t>(index) >= keyCount)
        return nullptr;
    return &keys[index];
}

// Lines end at LF, CR, CR LF or FF. In normal mode blanks and line ends between items mean nothing,
// '#' and '//' open comment lines, '[' a header and anything else a key line. A text block
// ('[[Name]]') takes its lines verbatim until its second empty line, counting the rest of the
// header's own line as the first.
bool KRIniFile::Load(KRFile* file)
{
    if (!Reset()) {
        delete file;
        return false;
    }
    if (!file)
        return false;

    const int64_t size = file->GetSize();
    const int64_t s = size > 0 ? size : 0;
    const int64_t f = s / 128 > 1 ? s / 128 : 1;
    const int64_t h = s / 32 > 1 ? s / 32 : 1;
    bool ok = true;
    if (f > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        ok = false;
    } else {
        if (sectionCapacity < sectionCount + f)
            ok = GrowSections(static_cast<uint32_t>(f > 4 ? f : 4));
        if (ok && keyCapacity < keyCount + h)
            ok = GrowKeys(static_cast<uint32_t>(h > 16 ? h : 16));
    }

    Parser in(file);
    int32_t current = 0;
    bool textBlock = false;
    int emptyLines = 0;
    IniText name, value;
    while (ok) {
        if (textBlock) {
            name.length = 0;
            while (in.Peek() != Parser::kEnd && !IsLineEnd(in.Peek()))
                name.Add(in.Next());
            if (in.failed)
                break;
            const bool atEnd = in.Peek() == Parser::kEnd;
            if (!atEnd)
                in.SkipLineEnd();
            if (name.length == 0) {
                if (atEnd)
                    break;
                if (++emptyLines == 2)
                    textBlock = false;
            } else if (name.Fits()) {
                ok = AddKey(current, kKRIniTextBlockKey, name.Terminate());
            }
            continue;
        }

        while (IsBlank(in.Peek()) || IsLineEnd(in.Peek()))
            in.Next();
        const int c = in.Peek();
        if (c == Parser::kEnd)
            break;
        if (c == '#' || (c == '/' && in.Peek(1) == '/')) {
            in.SkipToLineEnd();
            continue;
        }

        if (c == '[') {
            in.Next();
            const bool block = in.Peek() == '[';
            if (block)
                in.Next();
            // The name may span line ends; a ']' inside a double-byte character is not the end.
            name.length = 0;
            int b;
            while ((b = in.Next()) != Parser::kEnd && b != ']') {
                name.Add(b);
                if (KRIsLeadByte(static_cast<uint8_t>(b))) {
                    const int trail = in.Next();
                    if (trail == Parser::kEnd)
                        break;
                    name.Add(trail);
                }
            }
            if (b != ']' || (block && in.Next() != ']') || name.length == 0 || !name.Fits()) {
                ok = false;
                break;
            }
            current = FindSectionIndex(name.Terminate());
            if (current < 0 && !AddSection(name.bytes, &current)) {
                ok = false;
                break;
            }
            if (block) {
                textBlock = true;
                emptyLines = 0;
            }
            continue;
        }

        // A key line: the name runs to the first '=' or the line end.
        name.length = 0;
        while (in.Peek() != Parser::kEnd && in.Peek() != '=' && !IsLineEnd(in.Peek()))
            name.Add(in.Next());
        const bool hasValue = in.Peek() == '=';
        if (hasValue)
            in.Next();
        // An empty or over-long name drops only itself: what follows its '=' is read as a line of
        // its own ("=5" stores the key "5").
        if (name.length == 0 || !name.Fits())
            continue;
        while (name.length > 0 && IsBlank(static_cast<uint8_t>(name.bytes[name.length - 1])))
            name.length--;
        value.length = 0;
        if (hasValue) {
            while (IsBlank(in.Peek()))
                in.Next();
            while (in.Peek() != Parser::kEnd && !IsLineEnd(in.Peek()))
                value.Add(in.Next());
        }
        if (!value.Fits())
            continue;
        ok = AddKey(current, name.Terminate(), value.Terminate());
    }

    ok = ok && !in.failed;
    delete file;
    if (!ok)
        Reset();
    return ok;
}
