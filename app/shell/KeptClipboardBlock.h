#pragma once

#include <cstdint>

#include <windows.h>

// A block of the program's own clipboard format that the frame keeps while the clipboard only
// promises it. Handing a picture of a hundred megabytes to the clipboard makes the platform copy it
// (seconds under Wine), so the bytes stay here and are copied out only for a window that asks. They
// are pixel memory, counted by the pixel heap. The frame holds one reference and every reader in
// the middle of a paste another, so that another program emptying the clipboard meanwhile (a
// message box of the paste pumps messages) cannot free the bytes under the reader.
class KeptClipboardBlock {
public:
    // Takes over bytes of AllocPixelMemory holding the whole block, header included; the one
    // reference is the caller's.
    KeptClipboardBlock(uint8_t* bytes, uint64_t size);
    KeptClipboardBlock(const KeptClipboardBlock&) = delete;
    KeptClipboardBlock& operator=(const KeptClipboardBlock&) = delete;

    void AddRef() { references++; }
    // Frees the bytes and the object with the last reference.
    void Release();

    const uint8_t* GetBytes() const { return bytes; }
    uint64_t GetSize() const { return size; }
    // A moveable global copy of the whole block for SetClipboardData, which then owns it; null when
    // the system refuses the memory, so that nothing half-written ever reaches the clipboard.
    HGLOBAL Render() const;

    bool rendered = false; // a copy is on the clipboard already, which the frame's exit need not repeat

private:
    ~KeptClipboardBlock();
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    int references = 1;
};
