/*
 * Checks the camera, transform and light set records against values worked out in the tests. The
 * camera tests derive angles from eye and target or apply them back, form a projection and a view,
 * then stamp the record with a CRC and store it. Tests that assign fields directly call
 * UpdateStamp before they rely on the stamp. ToView and Apply supply the expected positions. In
 * the transform tests the local matrix is updated before the world matrix, and a parent's world
 * before its child's.
 */
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderTransform.h"
#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Row-vector point transform written out here, so that the checks do not lean on the matrix code
// they check.
KRVector3Dbl Apply(const KRMatrix4& m, const KRVector3Dbl& p)
{
    // Elements 12 to 14 hold the shift and column 3 gives w. For a scale, turn and shift w is 1
    // and the division changes nothing; for a projection it is the perspective divide. A point at
    // the eye has w = 0 there and must not be passed.
    const double* e = m.m;
    const double w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
    return {(p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12]) / w, (p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13]) / w,
            (p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]) / w};
}

void ExpectNear(const KRVector3Dbl& a, const KRVector3Dbl& b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The parameter takes a table of exactly 16 doubles; another length does not compile.
// EXPECT_DOUBLE_EQ treats 0 and -0 as equal.
void ExpectMatrix(const KRMatrix4& m, const double (&expected)[16])
{
    for (int i = 0; i < 16; i++)
        EXPECT_DOUBLE_EQ(m.m[i], expected[i]) << "element " << i;
}

// The CRC checks also read this table as 128 raw bytes, so its element type must stay double.
constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The view transform of a camera as the renderer forms it: a turntable camera turns the scene
// first and then shifts it by the eye; the others shift first and then turn.
KRVector3Dbl ToView(const KRRenderCamera& camera, const KRVector3Dbl& p)
{
    KRMatrix4 rotation;
    // This matrix holds the turn alone, so the eye is taken off separately, on the side the mode
    // asks for.
    camera.GetViewRotation(&rotation);
    if (camera.mode == kCameraTurntable) {
        const KRVector3Dbl turned = Apply(rotation, p);
        return {turned.x - camera.eye.x, turned.y - camera.eye.y, turned.z - camera.eye.z};
    }
    return Apply(rotation, {p.x - camera.eye.x, p.y - camera.eye.y, p.z - camera.eye.z});
}

uint32_t Crc(const KRString& bytes)
{
    return KRCrc32(bytes);
}

// Every field: the stamped image covers all but the stamp.
bool SameCamera(const KRRenderCamera& a, const KRRenderCamera& b)
{
    // Comparing bytes is stricter than comparing doubles: 0 and -0 count as different. The lengths
    // are compared first, so that memcmp does not run past the shorter image.
    const KRString x = a.Serialize(), y = b.Serialize();
    return a.stamp == b.stamp && x.GetLength() == y.GetLength() &&
           std::memcmp(x.GetData(), y.GetData(), size_t(x.GetLength())) == 0;
}

KRRenderCamera LookFrom()
{
    // Init keeps a mode set before it. It also leaves angles that match eye and target, which the
    // angle test reads without a further call.
    KRRenderCamera camera;
    camera.mode = kCameraLookFrom;
    camera.Init();
    return camera;
}

TEST(KRRenderCameraTest, ProjectionFollowsTheTargetSizeAndPlanes)
{
    KRRenderCamera camera = LookFrom();
    KRMatrix4 m;
    camera.GetProjection(&m, 200, 100, 0.0);
    // The target is twice as wide as it is high, so y is scaled twice as much as x: 1.0 * 100 and
    // 2.0 * 50 pixels are both 100, and a square stays square.
    EXPECT_DOUBLE_EQ(m.m[0], 1.0);
    EXPECT_DOUBLE_EQ(m.m[5], 2.0);
    // With near 0.1 and far 1000 the depth terms are -far / (far - near) = -1000 / 999.9 and -near
    // * far / (far - near) = -100 / 999.9. The -1 in element 11 makes w the distance in front of
    // the eye.
    EXPECT_DOUBLE_EQ(m.m[10], -1000.0 / 999.9);
    EXPECT_DOUBLE_EQ(m.m[11], -1.0);
    EXPECT_DOUBLE_EQ(m.m[14], -100.0 / 999.9);
    EXPECT_DOUBLE_EQ(m.m[15], 0.0);
    EXPECT_DOUBLE_EQ(m.m[8], 0.0);

    // The near plane lands at depth 0 and the far plane at depth 1 after the division by w.
    const KRVector3Dbl nearPoint = Apply(m, {0.0, 0.0, -0.1});
    const KRVector3Dbl farPoint = Apply(m, {0.0, 0.0, -1000.0});
    // At z = -0.1 the depth sum is 100 / 999.9 - 100 / 999.9 = 0. At z = -1000 it is 999900 /
    // 999.9 = 1000, which w = 1000 brings to 1.
    EXPECT_NEAR(nearPoint.z, 0.0, 1e-12);
    EXPECT_NEAR(farPoint.z, 1.0, 1e-12);

    // An x offset moves the window sideways: m20 = (left + right) / (right - left).
    camera.GetProjection(&m, 200, 100, 0.05);
    // The offset of 0.05 moves the near window from -0.1..0.1 to -0.05..0.15: the edges add up to
    // 0.1 and the width stays 0.2.
    EXPECT_DOUBLE_EQ(m.m[8], 0.1 / 0.2);

}

TEST(KRRenderCameraTest, AnEmptyTargetGivesTheIdentity)
{
    const KRRenderCamera camera = LookFrom();
    // Each row spoils one side alone, with zero or a negative size, so width and height both have
    // to be checked.
    const int sizes[][2] = {{0, 100}, {200, 0}, {-5, 100}, {200, -1}};
    for (const auto& size : sizes) {
        KRMatrix4 m;
        // A value foreign to the identity is planted first, so a call that returned without
        // writing the matrix would fail.
        m.m[3] = 42.0;
        camera.GetProjection(&m, size[0], size[1], 0.0);
        ExpectMatrix(m, kIdentity);
    }
}

TEST(KRRenderCameraTest, AnglesComeFromEyeAndTarget)
{
    // Looking down -z from the origin: straight ahead, and the yaw is acos 1 negated, -0.
    KRRenderCamera camera = LookFrom();
    EXPECT_EQ(camera.pitch, 0.0);
    EXPECT_EQ(camera.yaw, 0.0);
    // The comparison with 0.0 also accepts -0, so the sign needs its own check. It matters to the
    // stamp, which is taken over bytes.
    EXPECT_TRUE(std::signbit(camera.yaw));

    // Straight above the target the pitch is the single-precision quarter turn and the yaw stays.
    camera.mode = kCameraOrbit;
    camera.yaw = 0.7;
    camera.eye = {0.0, 5.0, 0.0};
    camera.target = {0.0, 0.0, 0.0};
    camera.UpdateAngles();
    // The exact comparison tells the single-precision quarter turn from the double one,
    // 1.5707963267948966. Eye and target share x and z here, so there is no direction to take a
    // yaw from and 0.7 has to survive.
    EXPECT_EQ(camera.pitch, 1.5707963705062866);
    EXPECT_EQ(camera.yaw, 0.7);
    camera.eye = {0.0, -5.0, 0.0};
    camera.UpdateAngles();
    EXPECT_EQ(camera.pitch, -1.5707963705062866);

    // Eye and target closer than the single-precision 0.0001 keep the angles.
    camera.pitch = 0.25;
    camera.eye = {0.0, 0.0, 0.0};
    camera.target = {0.0, 0.0, 9.0e-5};
    camera.UpdateAngles();
    EXPECT_EQ(camera.pitch, 0.25);
    EXPECT_EQ(camera.yaw, 0.7);

    // A turntable camera keeps its angles whatever eye and target are.
    camera.mode = kCameraTurntable;
    // Eye and target are now about 7 apart, far over the limit above, so it is the mode that keeps
    // the pitch at 0.25.
    camera.eye = {3.0, 4.0, 5.0};
    camera.UpdateAngles();
    EXPECT_EQ(camera.pitch, 0.25);
}

TEST(KRRenderCameraTest, ApplyingAnglesMovesTargetOrEyeAndUpdatingAnglesReadsThemBack)
{
    KRRenderCamera orbit;
    orbit.Init();
    orbit.mode = kCameraOrbit;
    orbit.target = {1.0, 2.0, 3.0};
    orbit.eye = {1.0, 2.0, 7.0};
    orbit.pitch = 0.0;
    orbit.yaw = 0.0;
    // With both angles 0 the eye of an orbit camera stands on the +z side of its target at the old
    // distance, 7 - 3 = 4, which is where it already was.
    orbit.ApplyAngles();
    ExpectNear(orbit.eye, {1.0, 2.0, 7.0});

    struct Angles {
        double pitch, yaw;
    };
    // Pitches stay within a quarter turn and yaws within a half turn either way. Beyond that, the
    // same eye and target would be read back as different angles.
    const Angles rows[] = {{0.3, 0.5}, {-0.4, -1.2}, {1.2, 2.9}, {0.0, -3.0}};
    for (int mode : {kCameraLookFrom, kCameraOrbit}) {
        for (const Angles& row : rows) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " pitch " << row.pitch << " yaw " << row.yaw);
            KRRenderCamera camera;
            camera.mode = mode;
            camera.Init();
            // Applying angles keeps the distance, here 3 - (-1) = 4, and moves one end of the line
            // of sight: the target of a look-from camera, the eye of an orbit camera.
            camera.eye = {1.0, 2.0, 3.0};
            camera.target = {1.0, 2.0, -1.0};
            camera.pitch = row.pitch;
            camera.yaw = row.yaw;
            camera.ApplyAngles();
            const KRVector3Dbl fixed =
                mode == kCameraLookFrom ? KRVector3Dbl {1.0, 2.0, 3.0} : KRVector3Dbl {1.0, 2.0, -1.0};
            ExpectNear(mode == kCameraLookFrom ? camera.eye : camera.target, fixed);
            EXPECT_NEAR(camera.eye.GetDistance(camera.target), 4.0, 1e-9);
            // A positive pitch puts the eye above the target.
            EXPECT_EQ(camera.eye.y > camera.target.y, row.pitch > 0.0);
            // Both angles are spoiled, so that the values read back can come from nowhere but eye
            // and target.
            camera.pitch = camera.yaw = 9.0;
            camera.UpdateAngles();
            EXPECT_NEAR(camera.pitch, row.pitch, 1e-9);
            EXPECT_NEAR(camera.yaw, row.yaw, 1e-9);
            // The camera looks at its target: the target lies on the negative z axis of view space.
            const KRVector3Dbl seen = ToView(camera, camera.target);
            EXPECT_NEAR(seen.x, 0.0, 1e-9);
            EXPECT_NEAR(seen.y, 0.0, 1e-9);
            EXPECT_NEAR(seen.z, -4.0, 1e-9);
        }
    }
}

TEST(KRRenderCameraTest, ATurntableCameraBecomesAnOrbitCameraShowingTheSamePicture)
{
    KRRenderCamera turntable;
    turntable.Init();
    turntable.eye = {1.0, 2.0, 10.0};
    turntable.target = {0.0, 0.0, 0.0};
    turntable.pitch = 0.3;
    turntable.yaw = -0.5;
    turntable.roll = 0.2;
    turntable.UpdateStamp();
    KRRenderCamera orbit = turntable;
    // A turntable view is the turned point minus the eye; an orbit view turns the point minus the
    // eye. They agree for every point when the new eye, once turned, equals the old one, so the
    // conversion has to carry the eye back through the rotation.
    orbit.ConvertToOrbit();
    EXPECT_EQ(orbit.mode, kCameraOrbit);
    EXPECT_NEAR(orbit.eye.GetDistance(orbit.target), turntable.eye.GetDistance(turntable.target), 1e-9);
    EXPECT_EQ(orbit.roll, 0.2);
    // These points are not on one line. Two views that keep lengths and handedness and agree on
    // three such points agree everywhere.
    const KRVector3Dbl points[] = {{0.0, 0.0, 0.0}, {1.0, -2.0, 3.0}, {-4.0, 0.5, -7.0}};
    for (const KRVector3Dbl& p : points)
        ExpectNear(ToView(orbit, p), ToView(turntable, p));
    EXPECT_EQ(orbit.stamp, Crc(orbit.Serialize()));

    // A look-from camera just changes its mode; an orbit camera stays as it is.
    KRRenderCamera look = LookFrom();
    look.ConvertToOrbit();
    EXPECT_EQ(look.mode, kCameraOrbit);
    EXPECT_EQ(look.stamp, Crc(look.Serialize()));
    const KRRenderCamera before = orbit;
    orbit.ConvertToOrbit();
    EXPECT_TRUE(SameCamera(orbit, before));
}

TEST(KRRenderCameraTest, LookAtRollsTheCameraToTheUpVector)
{
    KRRenderCamera camera;
    camera.Init();
    // The line of sight is -z and the up vector leans 0.3 radians to the left, which asks for a
    // roll of -0.3. The mirrored lean further down gives +0.3.
    camera.SetLookAt({0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}, {-std::sin(0.3), std::cos(0.3), 0.0});
    EXPECT_EQ(camera.mode, kCameraLookFrom);
    EXPECT_NEAR(camera.roll, -0.3, 1e-12);
    const uint32_t rolledLeft = camera.stamp;
    EXPECT_EQ(camera.stamp, Crc(camera.Serialize()));

    // Only the up vector differs: the roll, and with it the stamp, follow.
    camera.SetLookAt({0.0, 0.0, 0.0}, {0.0, 0.0, -1.0}, {std::sin(0.3), std::cos(0.3), 0.0});
    EXPECT_NEAR(camera.roll, 0.3, 1e-12);
    EXPECT_NE(camera.stamp, rolledLeft);
    EXPECT_EQ(camera.stamp, Crc(camera.Serialize()));

    // From above and to the side, with an up vector square to the line of sight and turned about it:
    // that up vector ends up straight up in view space.
    const KRVector3Dbl eye = {10.0, 3.0, 2.0};
    KRVector3Dbl forward = {-eye.x, -eye.y, -eye.z};
    forward.Normalize();
    KRVector3Dbl right, up;
    // Forward cross world up gives right, and right cross forward gives an up vector square to
    // both. This needs an eye that is not straight above or below the target, where the first
    // product would be zero.
    right.SetCross(forward, {0.0, 1.0, 0.0});
    up.SetCross(right, forward);
    const double c = std::cos(0.4), s = std::sin(0.4);
    const KRVector3Dbl turned = {up.x * c + right.x * s, up.y * c + right.y * s, up.z * c + right.z * s};
    camera.SetLookAt(eye, {0.0, 0.0, 0.0}, turned);
    // Here the size of the roll is checked without its sign. The view of the up vector below
    // settles the sign: a roll the wrong way would leave it 0.8 radians off vertical.
    EXPECT_NEAR(std::fabs(camera.roll), 0.4, 1e-9);
    const KRVector3Dbl seen = ToView(camera, {eye.x + turned.x, eye.y + turned.y, eye.z + turned.z});
    ExpectNear(seen, {0.0, 1.0, 0.0});
}

TEST(KRRenderCameraTest, TheStampIsTheCrcOfTheImageAndFollowsEveryField)
{
    KRRenderCamera camera;
    camera.mode = kCameraOrbit;
    camera.Init();
    const KRString image = camera.Serialize();
    // The image is a 4-byte tag, the mode in 4 bytes and 15 doubles: 8 + 15 * 8 = 128. The stamp
    // is left out, since it cannot cover itself.
    ASSERT_EQ(image.GetLength(), 128);
    EXPECT_EQ(std::string(image.GetData(), 4), "CAi0");
    EXPECT_EQ(camera.stamp, Crc(image));

    struct Change {
        const char* name;
        void (*apply)(KRRenderCamera&);
    };
    // Each value must differ from what Init left, or its row proves nothing. An eye x of 1e-300
    // would vanish in single precision, and -0.0 equals 0 as a number, yet both have to reach the
    // stamp.
    const Change changes[] = {
        {"mode", [](KRRenderCamera& c) { c.mode = kCameraLookFrom; }},
        {"eye x", [](KRRenderCamera& c) { c.eye.x = 1e-300; }},
        {"eye z", [](KRRenderCamera& c) { c.eye.z = -0.0; }},
        {"target y", [](KRRenderCamera& c) { c.target.y = 2.0; }},
        {"pitch", [](KRRenderCamera& c) { c.pitch = 0.1; }},
        {"yaw", [](KRRenderCamera& c) { c.yaw = 0.1; }},
        {"roll", [](KRRenderCamera& c) { c.roll = 0.1; }},
        {"view width", [](KRRenderCamera& c) { c.viewWidth = 3.0; }},
        {"view height", [](KRRenderCamera& c) { c.viewHeight = 3.0; }},
        {"offset x", [](KRRenderCamera& c) { c.viewOffsetX = 0.5; }},
        {"offset y", [](KRRenderCamera& c) { c.viewOffsetY = 0.5; }},
        {"near", [](KRRenderCamera& c) { c.nearPlane = 0.2; }},
        {"far", [](KRRenderCamera& c) { c.farPlane = 999.0; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        KRRenderCamera changed = camera;
        change.apply(changed);
        changed.UpdateStamp();
        EXPECT_NE(changed.stamp, camera.stamp);
        EXPECT_EQ(changed.stamp, Crc(changed.Serialize()));
    }
}

TEST(KRRenderCameraTest, TheStoredFormRoundTripsAndABadOneChangesNothing)
{
    KRRenderCamera camera;
    camera.Init();
    camera.SetLookAt({1.0, 2.0, 3.0}, {-1.0, 0.5, 0.0}, {0.1, 1.0, 0.0});
    // These direct assignments leave the stamp made by SetLookAt out of date until UpdateStamp
    // runs.
    camera.viewOffsetX = 0.25;
    camera.nearPlane = 0.5;
    camera.farPlane = 50.0;
    camera.UpdateStamp();
    KRMemoryFile* file = KRCreateMemoryFile(256);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(camera.Write(file));
    // The 128 bytes of the image and 4 of the stamp.
    ASSERT_EQ(file->Tell(), 132);
    std::string stored(reinterpret_cast<const char*>(file->GetBuffer()), 132);
    delete file;
    EXPECT_EQ(stored.substr(0, 4), "CAi0");

    auto readFrom = [](const std::string& bytes, KRRenderCamera& into, uint8_t& ok) {
        KRMemoryFile* in = KROpenMemoryFile(const_cast<char*>(bytes.data()), uint32_t(bytes.size()));
        const bool read = into.Read(in);
        // The file's state has to be fetched before the file is deleted.
        ok = in->ok;
        delete in;
        return read;
    };
    KRRenderCamera copy;
    uint8_t ok = 0;
    ASSERT_TRUE(readFrom(stored, copy, ok));
    EXPECT_TRUE(SameCamera(copy, camera));

    // A wrong tag, a cut record, or values no camera can project with: nothing changes and the
    // file's good state is cleared.
    auto withDouble = [&](int index, double value) {
        // The doubles begin at byte 8, after tag and mode. Index 0 is eye x, 6 the pitch, 13 the
        // near plane and 14 the far plane, which lies at 8 + 8 * 14 = 120.
        std::string bytes = stored;
        std::memcpy(&bytes[8 + 8 * index], &value, 8);
        return bytes;
    };
    auto withMode = [&](int32_t mode) {
        std::string bytes = stored;
        std::memcpy(&bytes[4], &mode, 4);
        return bytes;
    };
    struct Bad {
        const char* name;
        std::string bytes;
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // The stored near plane is 0.5, so a far plane of 0.5 would make the projection divide by zero
    // and 0.25 would reverse the depth range. The cut at 131 bytes lacks just the last byte.
    const Bad rows[] = {
        {"wrong tag", "CAi1" + stored.substr(4)},
        {"cut short", stored.substr(0, 131)},
        {"tag only", stored.substr(0, 4)},
        {"mode 3", withMode(3)},
        {"mode -1", withMode(-1)},
        {"eye not a number", withDouble(0, nan)},
        {"pitch infinite", withDouble(6, inf)},
        {"far infinite", withDouble(14, inf)},
        {"offset not a number", withDouble(12, nan)},
        {"near 0", withDouble(13, 0.0)},
        {"near negative", withDouble(13, -1.0)},
        {"far equal to near", withDouble(14, 0.5)},
        {"far below near", withDouble(14, 0.25)},
    };
    for (const Bad& row : rows) {
        SCOPED_TRACE(row.name);
        // The target is a complete camera with another eye than the stored one, so a field taken
        // over before the refusal would show.
        KRRenderCamera target = LookFrom();
        const KRRenderCamera before = target;
        EXPECT_FALSE(readFrom(row.bytes, target, ok));
        EXPECT_EQ(ok, 0);
        EXPECT_TRUE(SameCamera(target, before));
    }
    EXPECT_FALSE(copy.Read(nullptr));
    EXPECT_FALSE(copy.Write(nullptr));
}

TEST(KRRenderTransformTest, ResetGivesIdentitiesAndTheLocalMatrixComposesScaleTurnsAndPosition)
{
    KRRenderTransform transform;
    // Construction alone has to give this state; Reset is not called until the end of the test.
    ExpectMatrix(transform.local, kIdentity);
    ExpectMatrix(transform.world, kIdentity);
    ExpectMatrix(transform.inverse, kIdentity);
    // The CRC starts from all ones, runs over the 16 doubles of the local matrix and is inverted
    // at the end.
    EXPECT_EQ(transform.stamp, ~KRCrc32Update(0xFFFFFFFFu, kIdentity, 128));

    transform.scale = {2.0, 2.0, 2.0};
    transform.UpdateLocal();
    const double doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ExpectMatrix(transform.local, doubled);
    // This is stricter than the element check: a -0 in place of a 0 would pass ExpectMatrix but
    // change the CRC.
    EXPECT_EQ(transform.stamp, ~KRCrc32Update(0xFFFFFFFFu, doubled, 128));

    // Scale first, then the turns about Y, X and Z, then the position.
    transform.scale = {2.0, 1.0, 1.0};
    transform.angles = {0.0, M_PI / 2, 0.0};
    transform.position = {10.0, 20.0, 30.0};
    // The uneven scale makes the order visible. If the turn came first, (1, 0, 0) would become (0,
    // 0, -1), the x scale would miss it, and z would end at 29 instead of 28.
    transform.UpdateLocal();
    // (1, 0, 0) -> (2, 0, 0) -> about Y by a quarter turn: (0, 0, -2) -> + position.
    ExpectNear(Apply(transform.local, {1.0, 0.0, 0.0}), {10.0, 20.0, 28.0});
    transform.angles = {M_PI / 2, 0.0, M_PI / 2};
    transform.scale = {1.0, 1.0, 1.0};
    transform.position = {0.0, 0.0, 0.0};
    // With Z before X, (1, 0, 0) would go to (0, 1, 0) and on to (0, 0, 1), so the last check
    // below tells the two orders apart.
    transform.UpdateLocal();
    // (0, 1, 0) -> about X: (0, 0, 1) -> about Z leaves it.
    ExpectNear(Apply(transform.local, {0.0, 1.0, 0.0}), {0.0, 0.0, 1.0});
    // (1, 0, 0) -> about X leaves it -> about Z: (0, 1, 0).
    ExpectNear(Apply(transform.local, {1.0, 0.0, 0.0}), {0.0, 1.0, 0.0});

    transform.Reset();
    ExpectMatrix(transform.local, kIdentity);
    EXPECT_EQ(transform.scale.x, 1.0);
    EXPECT_EQ(transform.angles.y, 0.0);
}

TEST(KRRenderTransformTest, TheWorldMatrixFollowsTheParentAndItsInverseUndoesIt)
{
    KRRenderTransform parent;
    parent.position = {5.0, 0.0, 0.0};
    parent.angles = {0.0, 0.0, M_PI / 2};
    parent.UpdateLocal();
    parent.UpdateWorld(nullptr);
    KRRenderTransform child;
    child.position = {1.0, 0.0, 0.0};
    child.scale = {3.0, 3.0, 3.0};
    child.UpdateLocal();
    child.UpdateWorld(&parent);
    // The child's local applies first: (1, 0, 0) -> (3, 0, 0) + (1, 0, 0) = (4, 0, 0); then the parent
    // turns it to (0, 4, 0) and moves it to (5, 4, 0).
    const KRVector3Dbl placed = Apply(child.world, {1.0, 0.0, 0.0});
    ExpectNear(placed, {5.0, 4.0, 0.0});
    ExpectNear(Apply(child.inverse, placed), {1.0, 0.0, 0.0});

    // Without a parent the world matrix is the local one, with nothing left of the parent used
    // before: 3 + 1 = 4 along x.
    child.UpdateWorld(nullptr);
    ExpectNear(Apply(child.world, {1.0, 0.0, 0.0}), {4.0, 0.0, 0.0});

    // A flat world matrix has no inverse: the identity stands in.
    child.scale = {0.0, 1.0, 1.0};
    // A zero x scale presses space onto a plane, so the determinant is 0 and there is nothing to
    // divide by.
    child.UpdateLocal();
    child.UpdateWorld(nullptr);
    ExpectMatrix(child.inverse, kIdentity);
}

TEST(KRRenderLightSetTest, TheDefaultSetIsOneWhiteLightAndADimAmbientAndCopiesAreDeep)
{
    KRRenderLightSet lights;
    ASSERT_EQ(lights.dirLights.GetCount(), 1);
    ASSERT_EQ(lights.ambLights.GetCount(), 1);
    EXPECT_EQ(lights.pointLights.GetCount(), 0);
    EXPECT_EQ(lights.lineLights.GetCount(), 0);
    const KRRenderDirLight& sun = lights.dirLights[0];
    EXPECT_EQ(sun.direction.x, -0.4082);
    EXPECT_EQ(sun.direction.y, 0.8165);
    EXPECT_EQ(sun.direction.z, 0.4082);
    EXPECT_EQ(sun.red, 1.0);
    EXPECT_EQ(sun.green, 1.0);
    EXPECT_EQ(sun.blue, 1.0);
    EXPECT_EQ(lights.ambLights[0].red, 0.25);
    EXPECT_EQ(lights.ambLights[0].blue, 0.25);

    KRRenderLightSet copy;
    // The copy gets a light of its own first, so the assignment has to replace its lists and not
    // add to them.
    copy.pointLights.Add(KRRenderPointLight{});
    copy = lights;
    EXPECT_EQ(copy.pointLights.GetCount(), 0);
    // One light is changed and another added in the copy; the source would show either if the two
    // shared their lists.
    copy.dirLights[0].red = 0.5;
    copy.lineLights.Add(KRRenderLineLight{});
    EXPECT_EQ(lights.dirLights[0].red, 1.0);
    EXPECT_EQ(lights.lineLights.GetCount(), 0);

    // The default replaces what is there: the added line light goes and the red of 0.5 is back at
    // 1.
    copy.SetDefault();
    EXPECT_EQ(copy.lineLights.GetCount(), 0);
    EXPECT_EQ(copy.dirLights.GetCount(), 1);
    EXPECT_EQ(copy.dirLights[0].red, 1.0);
    copy.Clear();
    EXPECT_EQ(copy.dirLights.GetCount() + copy.ambLights.GetCount(), 0);
}

} // namespace
