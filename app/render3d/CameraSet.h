#pragma once

#include <cstdint>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderVanishingData.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/value/KRVector.h"

class DocumentWindow;
class KRFile;
class VMRect;

// The two modes of a camera set.
enum CameraSetMode : int32_t {
    kCameraSetPerspective = 0, // the camera is computed from the guide lines
    kCameraSetFree = 1,        // the camera is edited directly
};

// One named camera preset: a camera, the six guide lines on the canvas whose three pairs give up to
// three vanishing points from which a perspective camera is solved, and a reference grid of up to
// three planes drawn through the camera. Guide points are canvas pixels, y down; grid values are
// world units. Reference counted through KRObject.
class CameraSet : public KRObject {
public:
    // A new set with the default guide lines for the owner's canvas and the default grid, solved.
    CameraSet(DocumentWindow* owner, const char* name);
    // A copy of every field; the reference count starts again at 0.
    CameraSet(const CameraSet& other);
    CameraSet& operator=(const CameraSet&) = delete;

    // Computes the camera from the guide lines for a target of width x height, or for the owner's 3D
    // viewport when either is below 1. An unsolvable configuration leaves the camera at its defaults.
    void Solve(int width, int height);
    // Puts a guide line back (handle 12 to 23, the line of that guide point, or with pair both lines
    // of its pair), or every line with the position and the moved-origins flag for any other handle;
    // a perspective set is solved again.
    void ResetGuideLines(int handle, bool pair);
    // Puts one plane's origin (0 to 2) back to the default, or for -1 every origin and the grid
    // settings; any other plane changes nothing.
    void ResetGrid(int plane);

    // The set record "CSt0". Read takes the record whole or changes nothing and clears the file's ok
    // flag; a perspective set read is solved.
    bool Read(KRFile* file);
    bool Write(KRFile* file) const;
    // The grid record "CSG0" and the guide record "CSP0", the undo snapshots of the two resets.
    bool ReadGrid(KRFile* file);
    bool WriteGrid(KRFile* file) const;
    bool ReadGuides(KRFile* file);
    bool WriteGuides(KRFile* file) const;
    // The set record, or a camera record alone, in a new MainHeap block of its size; null when the
    // record cannot be made or the heap refuses the block.
    void* SaveToBlock() const;
    static void* SaveCameraBlock(const KRRenderCamera& camera);
    // The grid record and the guide record alone, in a new MainHeap block; null as above.
    void* SaveGridBlock() const;
    void* SaveGuideBlock() const;
    // The undo blocks of edits whose solve may put the grid back to its defaults: the guide record
    // or the camera record, followed by the grid record.
    void* SaveGuideAndGridBlock() const;
    void* SaveCameraAndGridBlock() const;
    // Takes the grid fields (planes, linked flag, origins, line counts, spacing) of another set.
    void CopyGrid(const CameraSet& from);

    // Handles and picking on the canvas (CameraSetGrid.cpp). Points and radii are canvas pixels.
    // The guide point under the point in perspective mode: 12 + k for guide point k, -1 for none.
    int HitGuideHandle(const KRVector2Dbl& point, double radius) const;
    // The free-mode handle under the point: 12 principal point, 13 + i vanishing line i, 16 the
    // vertical vanishing point, 17 + i horizontal vanishing point i, -1 none.
    int HitFreeHandle(const KRVector2Dbl& point, double radius) const;
    // The grid plane (0 XZ, 1 YZ, 2 XY) whose node or line is nearest to the point, snapping the
    // outputs to it within the radius; -1 when no plane has a node there.
    int PickGridPoint(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius);
    // As PickGridPoint, skipping one plane, with grid codes: 0 to 2 a node of that plane, 3 + 2 x plane
    // + axis a grid line, 9 + plane (with snap, when nothing is within the radius) the plane itself.
    int PickGridHandle(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius,
                       int excludedPlane, bool snap);
    // The point on the plane through planePoint spanned by u and v, snapped to the nodes and lines of
    // grid plane planeRow when that one is shown; false when the ray misses the plane.
    bool PickOnPlane(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius,
                     int planeRow, const KRVector3Dbl& planePoint, const KRVector3Dbl& u, const KRVector3Dbl& v);
    // Draws the shown grid planes into the owner's frame buffer, keeping the world ends of the lines
    // in the twelve arrays (plane x 4 + direction x 2, starts then ends).
    void DrawGrid(const VMRect* clip, KRArray<KRVector3Dbl> (&lines)[12]);
    // The eye and the direction of the view ray through a canvas point; false without a camera to
    // follow. Whether a world point lies in front of the camera.
    bool GetViewRay(const KRVector2Dbl& point, KRVector3Dbl& eye, KRVector3Dbl& direction) const;
    bool IsInFront(const KRVector3Dbl& point) const;
    // Toggles one plane's grid around the origin and the line along its normal axis through it (from
    // -count to +count spacings) in the owner's frame buffer, each pixel's colour bytes plus -128.
    void TogglePlanePreview(int plane, const KRVector3Dbl& origin);
    // A line of the vanishing data that is none: all three coefficients zero.
    static bool IsNullLine(const KRLine2Dbl& line);
    // Whether the grid and picking have a camera: a free set always, a perspective set once solved.
    bool HasCameraToFollow() const;
    // The camera's view times its projection for the owner's canvas, as the grid is drawn with;
    // false without an owner, a camera to follow or a usable viewport.
    bool GetViewProjection(KRMatrix4& matrix) const;

    // The default ends of guide line 0 to 5 for a canvas of width x height.
    static void GetDefaultGuideLine(int line, int width, int height, KRVector2Dbl ends[2]);

    static constexpr uint32_t kTag = 0x30745343;      // "CSt0"
    static constexpr uint32_t kGridTag = 0x30475343;  // "CSG0"
    static constexpr uint32_t kGuideTag = 0x30505343; // "CSP0"
    static constexpr int kMaxNameLength = 255;
    static constexpr int32_t kMinLineCount = 1;
    static constexpr int32_t kMaxLineCount = 100;
    static constexpr double kMinSpacing = 0.0001;
    static constexpr double kMaxSpacing = 100.0;
    static constexpr int kGuidePointCount = 12;
    // The first guide-point handle: handle 12 + k is guide point k.
    static constexpr int kFirstGuideHandle = 12;

    DocumentWindow* owner = nullptr; // the canvas the guide points live on; not owned
    int32_t mode = kCameraSetPerspective;
    KRRenderCamera camera;           // look-from (mode 1)
    KRRenderVanishingData vanishing; // of camera
    int32_t gridPlanes = 1;          // bit 0 XZ, bit 1 YZ, bit 2 XY
    uint8_t gridLinked = 1;          // moving one plane's origin moves all three
    KRVector3Dbl gridOrigins[3];     // XZ, YZ, XY
    int32_t gridLineCounts[3] = {5, 5, 5}; // lines run from -n to +n along X, Y, Z
    double gridSpacing = 1.0;
    KRVector2Dbl guidePoints[kGuidePointCount]; // point k belongs to line k / 2; lines 2p, 2p + 1 form pair p
    KRVector3Dbl position;           // the eye in perspective mode
    uint8_t originsMoved = 0;        // the user placed a grid origin; solving keeps the grid
    uint8_t freeEdited = 0;          // the free camera was edited
    uint8_t vpValid[3] = {0, 0, 0};  // pair p gave a vanishing point
    KRVector2Dbl vanishingPoints[3]; // (0, 0) where not valid
    int32_t axisMatch[3] = {-1, -1, -1}; // for each point of vanishing, the nearest valid guide point

private:
    // Centre C, scale S and target size of a solve; false when there is no usable view.
    bool GetView(int width, int height, double centre[2], double scale[2], int& targetWidth, int& targetHeight) const;
    void ResetGuideLine(int line);
    // The camera from the valid guide vanishing points; false when unsolved.
    bool SolveCamera(const double centre[2], const double scale[2]);
    bool SolveTwoPoints(int first, int second, const double centre[2], const double scale[2]);
    bool SolveThreePoints(const KRVector2Dbl& principal, const double centre[2], const double scale[2]);
    void MatchAxes();
};
