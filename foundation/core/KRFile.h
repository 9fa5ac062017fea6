#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/core/KRWideString.h"

class VMString;

// The byte stream every reader and writer of the system goes through. The base owns the buffer
// and the cursor and builds every typed read and write on Read and Write; subclasses supply the
// device through FillBuffer, Flush, Seek and Tell. Values are written little-endian; a read that
// fails returns the caller's default and clears ok.
class KRFile {
public:
    KRFile() = default;
    virtual ~KRFile();
    KRFile(const KRFile&) = delete;
    KRFile& operator=(const KRFile&) = delete;

    virtual bool ForceClose();
    virtual bool Close(bool force);
    virtual bool IsOpen() const;
    virtual uint32_t GetMode() const;
    virtual int64_t GetSize() const;
    virtual bool SetSize(int64_t size);
    virtual bool SetRange(int64_t offset, int64_t length);
    virtual bool Skip(int32_t n);
    // Bytes delivered to buf + offset (null buf skips them): 0 at the end of data, -1 on an error.
    virtual int32_t Read(void* buf, int32_t offset, int32_t n);
    // Bytes copied to target in pieces of at most 1024, or -1 on a read or write error.
    virtual int32_t CopyTo(KRFile* target, int32_t n);
    virtual VMString* ReadVMString(int32_t n);
    virtual KRString ReadString(int32_t n);
    virtual int32_t Read(void* buf, int32_t n);

    virtual bool ReadBool(bool def);
    virtual int8_t ReadChar(int8_t def);
    virtual uint8_t ReadByte(uint8_t def);
    virtual int16_t ReadInt16(int16_t def);
    virtual int16_t ReadInt16BE(int16_t def);
    virtual uint16_t ReadUInt16(uint16_t def);
    virtual uint16_t ReadUInt16BE(uint16_t def);
    virtual uint16_t ReadWChar(uint16_t def);
    virtual uint16_t ReadWCharBE(uint16_t def);
    virtual int32_t ReadInt32(int32_t def);
    virtual int32_t ReadInt32BE(int32_t def);
    virtual uint32_t ReadUInt32(uint32_t def);
    virtual uint32_t ReadUInt32BE(uint32_t def);
    virtual int64_t ReadInt64(int64_t def);
    virtual int64_t ReadInt64BE(int64_t def);
    virtual uint64_t ReadUInt64(uint64_t def);
    virtual uint64_t ReadUInt64BE(uint64_t def);
    virtual float ReadFloat(float def);
    virtual float ReadFloatBE(float def);
    virtual double ReadDouble(double def);
    virtual double ReadDoubleBE(double def);

    // Bytes before the terminator, or max when the string was cut (its last stored byte zeroed).
    virtual int32_t ReadCString(char* buf, int32_t offset, int32_t max);
    // A 32-bit byte count, then the bytes; empty on any failure.
    virtual KRString ReadLString();
    virtual KRWideString ReadLWideString();
    virtual VMString* ReadLVMString();
    // One line without its CR LF, zero-terminated; its length, or -1 when nothing could be read.
    virtual int32_t ReadLine(char* buf, int32_t offset, int32_t max);
    virtual int32_t ReadWideLine(wchar_t* buf, int32_t offset, int32_t max);

    virtual bool Write(const void* buf, int32_t offset, int32_t n);
    virtual bool WriteString(KRString text);
    virtual bool Write(const void* buf, int32_t n);
    virtual bool WriteBool(bool value);
    virtual bool WriteChar(int8_t value);
    virtual bool WriteByte(uint8_t value);
    virtual bool WriteInt16(int16_t value);
    virtual bool WriteUInt16(uint16_t value);
    virtual bool WriteWChar(uint16_t value);
    virtual bool WriteInt32(int32_t value);
    virtual bool WriteUInt32(uint32_t value);
    virtual bool WriteInt64(int64_t value);
    virtual bool WriteUInt64(uint64_t value);
    virtual bool WriteFloat(float value);
    virtual bool WriteDouble(double value);
    virtual bool WriteCString(const char* text, int32_t offset);
    // LF goes out as CR LF; double-byte characters are kept whole.
    virtual bool WriteText(const char* text, int32_t offset);
    virtual bool WriteStringZ(KRString text);
    virtual bool WriteCStringZ(const char* text, int32_t offset);
    virtual bool WriteLString(KRString text);
    // count < 0 takes strlen(text + offset).
    virtual bool WriteLCString(const char* text, int32_t offset, int32_t count);
    virtual bool WriteWideString(KRWideString text);
    virtual bool WriteWide(const wchar_t* text, int32_t index);
    virtual bool WriteWideText(const wchar_t* text, int32_t index);
    virtual bool WriteWideStringZ(KRWideString text);
    virtual bool WriteWideZ(const wchar_t* text, int32_t index);
    virtual bool WriteLWideString(KRWideString text);
    // A 32-bit count, then count bytes from data + offset when data is not null.
    virtual bool WriteBlock(const void* data, int32_t offset, int32_t count);
    virtual bool WriteVMString(VMString* text);
    virtual bool WriteLVMString(VMString* text);
    // Everything the source still delivers, buffer by buffer.
    virtual bool WriteFrom(KRFile* source);

    virtual uint8_t* GetBuffer() const;
    virtual int32_t GetBufferSize() const;
    virtual uint8_t* GetBufferPointer() const;
    virtual int32_t GetBufferCount() const;
    virtual bool GetFileTime(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
    virtual bool SetFileTime(const FILETIME* creation, const FILETIME* lastAccess, const FILETIME* lastWrite);
    virtual int64_t Tell();
    // origin 0 start, 1 current, 2 end.
    virtual bool Seek(int64_t offset, int32_t origin);
    virtual bool Rewind();
    // 1 new bytes in the buffer, 0 end of data, -1 error.
    virtual int32_t FillBuffer();
    virtual bool Flush();

    // 1 when the last Read delivered every byte it was asked for; set anew by every read.
    uint8_t ok = 1;

protected:
    // Forgets the open state (mode, size, position, cursor, available, reserve) after a close.
    void ResetOpenState();
    // Reads up to n bytes into a private string, growing it only as bytes arrive, so that a
    // count taken from the stream cannot make it allocate more than the stream really holds.
    int32_t ReadInto(KRString& text, int32_t n);

    uint32_t mode = 0; // bit 0 writable; 0 when closed
    int64_t size = 0;
    int64_t position = 0; // write position
    uint8_t* buffer = nullptr;
    int32_t bufferSize = 0;
    int32_t reserve = 0; // buffer size asked for at open, or the growth step of a memory file
    uint8_t* cursor = nullptr; // next byte to read, or next free byte to write
    int32_t available = 0; // bytes left to read at cursor
    KRString source; // a string the stream keeps alive
};

// Writes n bytes of text with each LF preceded by CR, never splitting a double-byte character.
bool KRWriteTextBytes(KRFile* file, const char* text, int32_t n);
