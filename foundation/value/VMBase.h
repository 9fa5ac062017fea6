#pragma once

#include <cstdint>

class KRFile;

// The CRC-32 (reflected polynomial 0xEDB88320, all-ones start, final inversion) of a class name with
// ASCII capitals folded to lower case. Evaluated by the compiler, so a class identifier costs nothing
// at run time and equals the text hash of the class name.
constexpr uint32_t VMClassIdOf(const char* name)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (; *name; name++) {
        uint8_t c = static_cast<uint8_t>(*name);
        if (c >= 'A' && c <= 'Z')
            c = static_cast<uint8_t>(c + ('a' - 'A'));
        crc ^= c;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Class identifiers of the value model. The identifier is the class's whole type information: it is
// what IsKindOf tests and what the value arrays compare.
namespace VMClassId {
constexpr uint32_t kIntSeq = VMClassIdOf("VMIntSeq");
constexpr uint32_t kPoint = VMClassIdOf("VMPoint");
constexpr uint32_t kSize = VMClassIdOf("VMSize");
constexpr uint32_t kRect = VMClassIdOf("VMRect");
constexpr uint32_t kPointSize = VMClassIdOf("VMPointSize");
constexpr uint32_t kFloatSeq = VMClassIdOf("VMFloatSeq");
constexpr uint32_t kVector2 = VMClassIdOf("VMVector2");
constexpr uint32_t kBoundingBox2 = VMClassIdOf("VMBoundingBox2");
constexpr uint32_t kString = VMClassIdOf("VMString");
constexpr uint32_t kObject = VMClassIdOf("VMObject");
constexpr uint32_t kBitmapObject = VMClassIdOf("VMBitmapObject");
constexpr uint32_t kObjectLayer = VMClassIdOf("VMObjectLayer");
constexpr uint32_t kValueArray = VMClassIdOf("VMValueArray");
constexpr uint32_t kObjectArray = VMClassIdOf("VMObjectArray");
constexpr uint32_t kStringArray = VMClassIdOf("VMStringArray");

// Identifiers the float sequences' strict tests ask for; no class of this system carries them.
constexpr uint32_t kStrictZ = 0x2242AC4Au;
constexpr uint32_t kStrictW = 0xBC2639E9u;
constexpr uint32_t kStrictMatrix = 0xAC8D8A37u;
} // namespace VMClassId

// Root of the run-time typed values: every value names its class, answers a kind test, copies from a
// compatible value, compares, and reads and writes its stream record. It holds no data of its own.
// The order of the virtual operations is fixed; the reserved ones keep their places.
class VMBase {
public:
    VMBase() = default;
    VMBase(const VMBase&) = default;
    VMBase& operator=(const VMBase&) = default;

    virtual ~VMBase();
    virtual bool Copy(const VMBase* from);
    virtual uint32_t GetClassId() const = 0;
    virtual bool IsKindOf(uint32_t classId) const = 0;
    virtual VMBase* Clone(bool link);
    virtual bool IsLinked() const;
    virtual VMBase* GetLinkTarget() const;
    virtual void Reserved7();
    virtual uint32_t GetHash() const;
    virtual int Reserved9();
    virtual int Reserved10();
    virtual double GetVector() const;
    virtual int Compare(const VMBase* other) const;
    virtual bool Equals(const VMBase* other) const;
    virtual void Read(KRFile* file);
    virtual bool Write(KRFile* file) const;
};

// The i32 element count that opens an array record; -1 when the stream fails. A negative stored
// count fails the stream, so a reader stops there.
int32_t VMReadCount(KRFile* file);

// The next size of a buffer that grows as the elements of a record arrive: doubling from 16 and
// never past the stored count n, so a count the data does not back up costs only what arrives.
int32_t VMNextReadRoom(int32_t room, int32_t n);
