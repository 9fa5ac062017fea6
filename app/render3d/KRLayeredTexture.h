#pragma once

#include <cstdint>

class KRBitmap;
class KRFile;
class KRInflate;
class KRImageLayer;

// The layered texture stream (krt) that a model file may embed: one bitmap, or a small tree of
// layers with blend modes, opacity and clipping that is flattened into one 32-bit bitmap on reading.
// The stream is a container with the texture signature, or the same bytes plain. Every failure gives
// null without a message; a partly read tree is released.

// Largest side of the picture and of any layer's rectangle.
constexpr int32_t kTextureMaxSide = 8192;
// Deepest nesting of layers (a top-level layer is at level 1) and most layers in one stream.
constexpr int32_t kTextureMaxDepth = 64;
constexpr int32_t kTextureMaxLayers = 65536;

// Reads the stream at file's position; the container reader takes the file over.
KRBitmap* KRLoadLayeredTexture(KRFile* file);
// Reads head and body from an open reader and closes it: a stream whose container check fails at the
// close gives null.
KRBitmap* KRReadLayeredTexture(KRInflate* reader);
// One layer record with its name, pixels and children, the caller holding the one reference; null
// when the record is refused or a child fails.
KRImageLayer* KRReadTextureLayer(KRInflate* reader);
