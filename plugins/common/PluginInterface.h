#pragma once

// The functions a plug-in library exports and the program binds by name, the records and buffers
// that cross between them, and the table through which a library reaches the program's own
// services. Both sides compile against this one header, so a change here changes both.
//
// Conventions every function follows:
// - Exported with C linkage under its plain name; a name found only in a compiler-decorated form
//   counts as absent.
// - The first argument is the selector, the text behind the first ';' of the library's line in
//   "plugin.ini" (null when the line has none), so that one library serves several commands.
// - "Bool" results are one byte: 0 false, anything else true. The program reads only that byte.
// - Handles are opaque pointers made and destroyed inside the library. A Prepare that returns null
//   sets *cancelled (preset to 0) above 0 when the user cancelled.
// - Strings a library returns stay the library's; the program copies them at once.
// - Nothing allocated on one side is freed on the other, except the PluginHostBuffer records the
//   program's functions hand out, which go back through PluginHostFreeBuffer.

#include <cstddef>
#include <cstdint>

#include <windows.h>

struct KRPixel64; // four u16 R, G, B, A; full scale 0xFF00

using PluginBool = uint8_t;

// One path brush of a document's path-brush table. Brush names do not cross.
struct PluginPathBrushRecord {
    float minSize;
    float size;
    int32_t sizeJitter;
    int32_t minDensity;
    int32_t density;
    int32_t interval;
    int32_t pressureSize;    // the four flags of the brush, each 0 or 1
    int32_t pressureDensity;
    int32_t buildUp;
    int32_t smooth;
    int32_t blur;
    int32_t angle;
    int32_t angleJitter;
    int32_t followDirection; // 0 or 1
    int32_t kind;
    uint32_t textureId;
    int32_t textureScale;
};

// One control point of a path: the point, its two handles and the point's attributes.
struct PluginPathCpRecord {
    float x;
    float y;
    float inX;
    float inY;
    float outX;
    float outY;
    int32_t seed;
    uint32_t colour;
    int32_t handleMode;    // 0 .. 3
    int32_t inTaperShape;  // 0 .. 3
    int32_t inTaperRange;  // 0 .. 2
    int32_t outTaperShape; // 0 .. 3
    int32_t outTaperRange; // 0 .. 2
    int32_t straight;      // 0 or 1
    int32_t hidden;        // 0 or 1
    int32_t brush;         // 1-based index into the path-brush table, 0 none
};

// The fill settings of a path.
struct PluginPathFillRecord {
    int32_t mode; // 0 .. 3
    int32_t area; // -1 .. 5
    int32_t seed;
    uint32_t colour;
    int32_t gradationType; // 0 .. 4
    float gradationStartX; // the 16 bytes of gradation geometry
    float gradationStartY;
    float gradationEndX;
    float gradationEndY;
    float gradationOffset;
    float gradationScale;
    int32_t firstOpacity; // 0 .. 100
    uint32_t secondColour;
    int32_t secondOpacity; // 0 .. 100
    int32_t reverse;       // 0 or 1
    int32_t brush;         // 1-based index into the path-brush table, 0 none
};

static_assert(sizeof(PluginPathBrushRecord) == 68, "seventeen four-byte values");
static_assert(sizeof(PluginPathCpRecord) == 64, "sixteen four-byte values");
static_assert(sizeof(PluginPathFillRecord) == 64, "sixteen four-byte values");

// What the program's functions hand a library: two numbers whose meaning depends on the function and
// a zero-filled block of global memory (GlobalAlloc). The library gives the record back to
// PluginHostFreeBuffer, which frees the block and the record.
struct PluginHostBuffer {
    int32_t a = 0;
    int32_t b = 0;
    void* data = nullptr;
};

// The program's services a library may call.
// {width, height, width x height composite pixels} of an image file or an open document; null when
// none can be had.
using PluginHostGetImageFunction = PluginHostBuffer* (*)(const char* path);
// Frees a buffer and its block; null is ignored.
using PluginHostFreeBufferFunction = void (*)(PluginHostBuffer* buffer);
// {count, -1, the chosen paths each zero-terminated and one more zero byte}; null when cancelled.
using PluginHostOpenDialogFunction = PluginHostBuffer* (*)(HWND owner, PluginBool multiple);
// {1, -1, the chosen path zero-terminated}; null when cancelled.
using PluginHostSaveDialogFunction = PluginHostBuffer* (*)(HWND owner);
// {document count, position of the active one (0 without one), each document's path ("無題" without
// one) zero-terminated in window order and one more zero byte}.
using PluginHostListDocumentsFunction = PluginHostBuffer* (*)();
// The work folder into buffer with its terminator; false when it needs size bytes or more.
using PluginHostGetTempDirectoryFunction = PluginBool (*)(char* buffer, int32_t size);

// The library's table that the program fills with its services. size says how much of it the
// library has: the program fills entries 1 and 2 from 24 bytes on and the rest from 64, and refuses
// the library for a size above 64. An entry 1 already set means the table was filled before.
struct PluginUtilityTable {
    uint64_t size;
    PluginHostGetImageFunction getImage;                 // entry 1, offset 8
    PluginHostFreeBufferFunction freeBuffer;             // entry 2, offset 16
    PluginHostOpenDialogFunction openDialog;             // entry 3, offset 24
    PluginHostSaveDialogFunction saveDialog;             // entry 4, offset 32
    PluginHostListDocumentsFunction listDocuments;       // entry 5, offset 40
    PluginHostFreeBufferFunction freeBufferAgain;        // entry 6, offset 48: the same function as entry 2
    PluginHostGetTempDirectoryFunction getTempDirectory; // entry 7, offset 56
};

static_assert(sizeof(PluginHostBuffer) == 16, "two i32 and a pointer");
static_assert(offsetof(PluginUtilityTable, getImage) == 8 && offsetof(PluginUtilityTable, getTempDirectory) == 56,
              "entries at 8, 16, ... 56");
static_assert(sizeof(PluginUtilityTable) == 64, "the whole table");

// The utility table's sizes: entries 1 and 2 need the first, all seven the second, which is also
// the largest a library may give.
constexpr uint64_t kPluginUtilityBasicSize = 24;
constexpr uint64_t kPluginUtilityFullSize = 64;

// The longest display name and extension list a library may give, in bytes.
constexpr int32_t kPluginNameMax = 40;
constexpr int32_t kPluginExtensionMax = 8;
// Phases an image process may have.
constexpr int32_t kPluginPhaseMax = 10;
// The name buffer of the layer functions; at most 60 bytes of it are used.
constexpr int32_t kPluginLayerNameSize = 64;

// The callbacks a Dialog function receives, valid during that call only. Apply applies the process
// with the object's current settings and says whether that succeeded; store keeps a filter's
// parameter block for the repeat command (false in a batch run).
using PluginApplyCallback = bool (*)();
using PluginStoreCallback = bool (*)(int32_t length, const void* data);

// Rectangles cross as four i32: left, top, right, bottom, right and bottom exclusive.

// Every library.
using PluginGetNameFunction = const char* (*)(const char* selector);
using PluginGetUtilityFunction = PluginUtilityTable* (*)();

// File formats: pixels are 32-bit 0xAARRGGBB, the whole canvas, rows from the top.
using FilePluginGetExtFunction = const char* (*)(const char* selector);
using LoaderPluginPrepareFunction = void* (*)(const char* selector, const char* path, HWND owner, int32_t* cancelled,
                                              PluginBool internal);
using LoaderPluginPrepareMemoryFunction = void* (*)(const char* selector, const void* data, int32_t size, HWND owner,
                                                    int32_t* cancelled, PluginBool internal);
using LoaderPluginGetInfo2Function = PluginBool (*)(const char* selector, void* handle, int32_t* width, int32_t* height,
                                                    int32_t* layerCount, uint32_t* canvasColour,
                                                    int32_t* pathBrushCount);
// grid: a 16-byte block.
using LoaderPluginGetInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t* width, int32_t* height,
                                                   int32_t* layerCount, uint32_t* canvasColour, void* grid,
                                                   int32_t* pathBrushCount);
using LoaderPluginGetPathBrushFunction = PluginBool (*)(const char* selector, void* handle, int32_t index,
                                                        PluginPathBrushRecord* record);
using LoaderPluginGetLayerInfo2Function = PluginBool (*)(const char* selector, void* handle, int32_t layer, char* name,
                                                         int32_t* blend, int32_t* opacity, int32_t* visible,
                                                         int32_t* mask, int32_t* protect, int32_t* group,
                                                         int32_t* subLayerCount);
using LoaderPluginGetLayerInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer, char* name,
                                                        int32_t* blend, int32_t* opacity, int32_t* visible,
                                                        int32_t* mask, int32_t* protect, int32_t* editDisabled,
                                                        int32_t* group, int32_t* subLayerCount);
using LoaderPluginGetSubLayerInfo3Function = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                            int32_t subLayer, char* name, int32_t* blend,
                                                            int32_t* opacity, int32_t* visible, int32_t* mask,
                                                            int32_t* protect, int32_t* group, int32_t* pointCount,
                                                            int32_t* hasPixels);
using LoaderPluginGetSubLayerInfo2Function = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                            int32_t subLayer, char* name, int32_t* blend,
                                                            int32_t* opacity, int32_t* visible, int32_t* mask,
                                                            int32_t* protect, int32_t* group, int32_t* pointCount);
using LoaderPluginGetSubLayerInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                           int32_t subLayer, char* name, int32_t* blend,
                                                           int32_t* opacity, int32_t* visible, int32_t* mask,
                                                           int32_t* protect, int32_t* group);
using LoaderPluginGetLayerPixel2Function = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                          int32_t subLayer, uint32_t* pixels);
using LoaderPluginGetLayerPixelFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                         uint32_t* pixels);
using LoaderPluginGetPathCpFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                     int32_t subLayer, int32_t point, PluginPathCpRecord* record);
using LoaderPluginGetPathFillFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                       int32_t subLayer, PluginPathFillRecord* record);
using LoaderPluginDisposeFunction = PluginBool (*)(const char* selector, void* handle);

using SaverPluginBatchPrepareFunction = void* (*)(const char* selector, HWND owner, int32_t* cancelled);
using SaverPluginBatchDisposeFunction = PluginBool (*)(const char* selector, void* batch);
using SaverPluginPrepare2Function = void* (*)(const char* selector, const char* path, int32_t* layerMode,
                                              int32_t* keepAlpha, int32_t* alphaThreshold, HWND owner,
                                              int32_t* cancelled, void* batch, const char* optionText);
using SaverPluginPrepareFunction = void* (*)(const char* selector, const char* path, int32_t* layerMode,
                                             int32_t* keepAlpha, int32_t* alphaThreshold, HWND owner,
                                             int32_t* cancelled, void* batch);
// SaverPluginSetInfo and SaverPluginSetInfo2 take the same arguments.
using SaverPluginSetInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t width, int32_t height,
                                                  int32_t layerCount, uint32_t canvasColour, int32_t pathBrushCount);
using SaverPluginSetPathBrushFunction = PluginBool (*)(const char* selector, void* handle, int32_t index,
                                                       const PluginPathBrushRecord* record);
using SaverPluginSetLayerInfo2Function = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                        const char* name, int32_t blend, int32_t opacity,
                                                        int32_t visible, int32_t mask, int32_t protect, int32_t group,
                                                        int32_t subLayerCount);
using SaverPluginSetLayerInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                       const char* name, int32_t blend, int32_t opacity,
                                                       int32_t visible, int32_t mask, int32_t protect);
// All three versions of the sub-layer function take this list; the older ones ignore what they do
// not know.
using SaverPluginSetSubLayerInfoFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                          int32_t subLayer, const char* name, int32_t blend,
                                                          int32_t opacity, int32_t visible, int32_t mask,
                                                          int32_t protect, int32_t group, int32_t pointCount,
                                                          int32_t* writePixels);
using SaverPluginSetLayerPixel2Function = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                         int32_t subLayer, const uint32_t* pixels);
using SaverPluginSetLayerPixelFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                        const uint32_t* pixels);
using SaverPluginSetPathCpFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                    int32_t subLayer, int32_t point, const PluginPathCpRecord* record);
using SaverPluginSetPathFillFunction = PluginBool (*)(const char* selector, void* handle, int32_t layer,
                                                      int32_t subLayer, const PluginPathFillRecord* record);
using SaverPluginDisposeFunction = PluginBool (*)(const char* selector, void* handle, PluginBool commit);

// Image processes: pixels are canvas-sized KRPixel64 buffers, rows from the top.
using ImagePluginGetPhaseFunction = int32_t (*)(const char* selector);
using ImagePluginIsSizeChangeFunction = PluginBool (*)(const char* selector);
using ImagePluginIsBatchEnableFunction = PluginBool (*)(const char* selector);
using ImagePluginBatchPrepareFunction = void* (*)(const char* selector, HWND owner, int32_t* cancelled);
using ImagePluginBatchDisposeFunction = PluginBool (*)(const char* selector, void* batch);
// Colours are 0x00RRGGBB.
using ImagePluginPrepare2Function = void* (*)(const char* selector, int32_t width, int32_t height, int32_t layerCount,
                                              int32_t currentLayer, int32_t currentSubLayer, uint32_t colour1,
                                              uint32_t colour2, PluginBool interactive, HWND owner,
                                              int32_t* cancelled, void* batch);
using ImagePluginPrepareFunction = void* (*)(const char* selector, int32_t width, int32_t height, int32_t layerCount,
                                             int32_t currentLayer, HWND owner, int32_t* cancelled, void* batch);
using ImagePluginDialogFunction = int32_t (*)(const char* selector, void* handle, PluginApplyCallback apply);
using ImagePluginPhase2Function = int32_t (*)(const char* selector, void* handle, int32_t phase, int32_t* width,
                                              int32_t* height, const KRPixel64* composite, const uint8_t* mask,
                                              const int32_t* selection, int32_t* inspectOnly);
using ImagePluginPhaseFunction = int32_t (*)(const char* selector, void* handle, int32_t phase, int32_t* width,
                                             int32_t* height, const KRPixel64* composite, const uint8_t* mask,
                                             const int32_t* selection);
using ImagePluginExecute4Function = PluginBool (*)(const char* selector, void* handle, int32_t phase, int32_t layer,
                                                   int32_t subLayer, int32_t group, KRPixel64* destination,
                                                   int32_t* outRect, const KRPixel64* source,
                                                   const int32_t* sourceBounds, PluginBool isVector,
                                                   int32_t* action, int32_t* visible, int32_t* blend,
                                                   int32_t* opacity, int32_t* mask, char* name);
using ImagePluginExecute3Function = PluginBool (*)(const char* selector, void* handle, int32_t phase, int32_t layer,
                                                   int32_t subLayer, int32_t group, KRPixel64* destination,
                                                   int32_t* outRect, const KRPixel64* source,
                                                   const int32_t* sourceBounds, PluginBool isVector,
                                                   int32_t* action, int32_t* visible, int32_t* opacity,
                                                   int32_t* mask, char* name);
using ImagePluginExecute2Function = PluginBool (*)(const char* selector, void* handle, int32_t phase, int32_t layer,
                                                   int32_t group, KRPixel64* destination, int32_t* outRect,
                                                   const KRPixel64* source, const int32_t* sourceBounds,
                                                   PluginBool isVector, int32_t* action, int32_t* visible);
using ImagePluginExecuteFunction = PluginBool (*)(const char* selector, void* handle, int32_t phase, int32_t layer,
                                                  int32_t group, KRPixel64* destination, int32_t* outRect,
                                                  const KRPixel64* source, const int32_t* sourceBounds,
                                                  PluginBool isVector, int32_t* action);
using ImagePluginAdjustScaleFunction = void (*)(const char* selector, void* handle, int32_t phase, int32_t layer,
                                                double* scaleX, double* scaleY);
using ImagePluginAdjustLocate2Function = PluginBool (*)(const char* selector, void* handle, int32_t phase,
                                                        int32_t layer, int32_t subLayer, double* x, double* y);
using ImagePluginAdjustLocateFunction = PluginBool (*)(const char* selector, void* handle, int32_t phase,
                                                       int32_t layer, double* x, double* y);
using ImagePluginDisposeFunction = PluginBool (*)(const char* selector, void* handle);

// Filters: the same buffers as image processes. A filter may also export the loader's reader
// functions, called with its own handle, to hand whole layers or a new image back.
using FilterPluginBatchPrepareFunction = void* (*)(const char* selector, HWND owner, int32_t* cancelled);
using FilterPluginBatchDisposeFunction = PluginBool (*)(const char* selector, void* batch);
// parameterLength -1 and a null block unless the repeat command hands back a stored block.
using FilterPluginPrepareFunction = void* (*)(const char* selector, int32_t width, int32_t height, int32_t layerCount,
                                              int32_t parameterLength, const void* parameters, HWND owner,
                                              int32_t* cancelled, void* batch);
using FilterPluginDialogFunction = int32_t (*)(const char* selector, void* handle, PluginApplyCallback apply,
                                               PluginStoreCallback store);
using FilterPluginExecute2Function = PluginBool (*)(const char* selector, void* handle, KRPixel64* destination,
                                                    int32_t* outRect, const KRPixel64* source,
                                                    const int32_t* sourceBounds, const KRPixel64* composite,
                                                    int32_t* newLayer, int32_t* insertPosition,
                                                    int32_t* imageSource, PluginBool isVector);
using FilterPluginExecuteFunction = PluginBool (*)(const char* selector, void* handle, KRPixel64* destination,
                                                   int32_t* outRect, const KRPixel64* source,
                                                   const int32_t* sourceBounds, const KRPixel64* composite,
                                                   int32_t* newLayer, int32_t* insertPosition);
using FilterPluginAdjustScaleFunction = void (*)(const char* selector, void* handle, double* scaleX, double* scaleY);
using FilterPluginAdjustLocateFunction = PluginBool (*)(const char* selector, void* handle, double* x, double* y);
using FilterPluginDisposeFunction = PluginBool (*)(const char* selector, void* handle);
