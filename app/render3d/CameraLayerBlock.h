#pragma once

#include <cstdint>
#include <cstring>

#include "app/render3d/CameraLayerObject.h"
#include "foundation/core/KRString.h"
#include "foundation/value/VMStringChars.h"

// A zero-filled command block of the camera layer with values written at byte offsets, shared by
// the edit operations and the pointer drags.
struct CameraBlock {
    uint8_t bytes[CameraLayerObject::kBlockSize] = {};

    CameraBlock& Int(int offset, int32_t value)
    {
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
    CameraBlock& Double(int offset, double value)
    {
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
    // The name cut to at most 20 bytes on a character boundary, then its terminating zero.
    CameraBlock& Name(const KRString& name)
    {
        const auto* text = reinterpret_cast<const uint8_t*>(name.GetData());
        const int length = text ? name.GetLength() : 0;
        int kept = 0;
        while (kept < length && text[kept] != 0) {
            const int step = VMStringChars::CharLength(text, kept, length);
            if (kept + step > CameraLayerObject::kMaxSetName)
                break;
            kept += step;
        }
        if (kept > 0)
            std::memcpy(bytes, text, static_cast<size_t>(kept));
        return *this;
    }
};
