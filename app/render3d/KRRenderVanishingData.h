#pragma once

#include <cstdint>

#include "foundation/value/KRVector.h"

class KRFile;
struct KRRenderCamera;

// The axes whose vanishing points a camera's perspective guide shows, in the order the record numbers
// them: four horizontal ones that follow one another along the horizon, then the two vertical ones.
enum KRRenderAxis : int32_t {
    kAxisMinusZ = 0,
    kAxisPlusX = 1,
    kAxisPlusZ = 2,
    kAxisMinusX = 3,
    kAxisPlusY = 4,
    kAxisMinusY = 5,
    kAxisCount = 6,
};

// Where the world axes of one camera vanish on the canvas, the canvas point of the view centre and
// up to three guide lines through the vanishing points, for one mapping from normalised device
// coordinates to the canvas. A plain record, copied by value.
struct KRRenderVanishingData {
    uint32_t stamp = 0;              // the camera stamp a computation may skip for; each one sets 0
    int32_t primaryAxis = -1;        // the axis most directly ahead, -1 none
    int32_t nextAxis = -1;           // horizontal neighbours of the primary axis
    int32_t previousAxis = -1;
    int32_t firstHorizontalAxis = -1; // the first horizontal axis that gave a point, -1 none
    KRVector3Dbl directions[kAxisCount]; // the axes turned into camera space
    KRVector2Dbl principalPoint;
    int32_t count = 0;               // vanishing points, 0 to 3
    KRVector2Dbl points[3];          // canvas positions in list order
    KRLine2Dbl lines[3];
    KRVector2Dbl segments[3][2];     // for each line the two canvas points it was made from
    uint8_t horizontalFound = 0;
    uint8_t verticalFound = 0;

    // "CPs0", and the size of the stored form.
    static constexpr uint32_t kTag = 0x30735043;
    static constexpr int kStoredSize = 406;

    // Recomputes the record for a target of width x height pixels; canvas = (ndc + view offset) x
    // scale + origin on each axis. Never fails: a degenerate view leaves no point.
    void Update(int width, int height, const double origin[2], const double scale[2], const KRRenderCamera& camera);
    // Zeroes the stamp, directions, principal point, count, points, lines and segments; the axis
    // fields and the two flags stay.
    void Clear();

    // The 406-byte stored form. Read changes nothing and clears the file's ok flag unless the whole
    // form is there with the tag and holds a record every user can index with.
    bool Read(KRFile* file);
    bool Write(KRFile* file) const;
};
