#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "KrmTestSupport.h"
#include "app/render3d/KRModelInstance.h"
#include "app/render3d/KRModelObject.h"

namespace {

KRVector3Dbl Apply(const KRMatrix4& m, const KRVector3Dbl& p)
{
    const double* e = m.m;
    return {p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
            p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]};
}

void ExpectNear(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

bool SameMatrix(const KRMatrix4& a, const KRMatrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// A model that lives as long as its instances do, with one reference of the test's own.
class KrmPoseTest : public KrmFileTest {
protected:
    KRModelObject* Loaded(const krm::Model& description)
    {
        auto* model = new KRModelObject();
        model->AddRef();
        held.push_back(model);
        EXPECT_TRUE(LoadModel(*model, description));
        return model;
    }

    void TearDown() override
    {
        for (KRModelObject* model : held)
            model->Release();
    }

    std::vector<KRModelObject*> held;
};

using KrmEvaluateTest = testing::Test;

TEST(KrmEvaluateTest, KeysAreFoundFromTheCursorAndInterpolatedAtTheRealTime)
{
    KRModelInstance pose(nullptr, "pose");
    const KRModelKeyLinear3 keys[2] = {{0, {0.0f, 0.0f, 0.0f}}, {10, {10.0f, 20.0f, 30.0f}}};
    struct Row {
        float time;
        int cursor;
        double x;
        int next;
    };
    const Row rows[] = {
        {4.5f, 0, 4.5, 0},   // s = 0.45: the truncated time 4 only selects the keys
        {0.0f, 0, 0.0, 0},   // on the first key
        {-3.0f, 0, 0.0, 0},  // before the first key: its value
        {10.0f, 0, 10.0, 1}, // on the last key
        {25.0f, 0, 10.0, 1}, // after the last key: its value
        {9.99f, 0, 9.99, 0},
        {4.5f, 1, 10.0, 1},  // searched from key 1: no key before, so the next one's value
        {25.0f, 2, 0.0, 0},  // a cursor at the key count gives key 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "time " << row.time << " cursor " << row.cursor);
        double out[3] = {-1.0, -1.0, -1.0};
        EXPECT_EQ(pose.EvaluateLinear3(out, 2, keys, row.time, row.cursor), row.next);
        EXPECT_NEAR(out[0], row.x, 1e-5);
        EXPECT_NEAR(out[1], 2.0 * row.x, 1e-5);
    }

    const KRModelKeyLinear1 scalar[2] = {{0, 0.0f}, {10, 1.0f}};
    float weight = -1.0f;
    EXPECT_EQ(pose.EvaluateLinear1(&weight, 2, scalar, 4.5f, 0), 0);
    EXPECT_FLOAT_EQ(weight, 0.45f);

    // No keys: the output stays.
    double untouched[3] = {7.0, 7.0, 7.0};
    EXPECT_EQ(pose.EvaluateLinear3(untouched, 0, keys, 4.5f, 0), 0);
    EXPECT_EQ(untouched[0], 7.0);
}

TEST(KrmEvaluateTest, CurvesUseTheTangentsOfTheSegmentsFirstKey)
{
    KRModelInstance pose(nullptr, "pose");
    // The second key's tangents belong to the segment after it and must not count.
    const KRModelKeyCurve3 keys[2] = {{0, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}},
                                      {10, {5.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}}};
    const double s = 0.45, s2 = s * s, s3 = s2 * s;
    const double expected = 1.0 * (2 * s3 - 3 * s2 + 1) + 5.0 * (3 * s2 - 2 * s3) + 2.0 * (s3 - 2 * s2 + s) +
                            3.0 * (s3 - s2);
    double out[3];
    pose.EvaluateCurve3(out, 2, keys, 4.5f, 0);
    EXPECT_NEAR(out[0], expected, 1e-12);
    pose.EvaluateCurve3(out, 2, keys, 10.0f, 0);
    EXPECT_EQ(out[0], 5.0);

    const KRModelKeyCurve1 scalar[2] = {{0, 1.0f, 2.0f, 3.0f}, {10, 5.0f, 100.0f, 100.0f}};
    float value = 0.0f;
    pose.EvaluateCurve1(&value, 2, scalar, 4.5f, 0);
    EXPECT_FLOAT_EQ(value, float(expected));
}

TEST(KrmEvaluateTest, IntegerKeysAreTruncatedTowardZero)
{
    KRModelInstance pose(nullptr, "pose");
    const KRModelKeyInteger onOff[2] = {{0, 0}, {10, 1}};
    const KRModelKeyInteger down[2] = {{0, 0}, {10, -10}};
    struct Row {
        const KRModelKeyInteger* keys;
        float time;
        int32_t value;
    };
    const Row rows[] = {{onOff, 0.0f, 0}, {onOff, 9.9f, 0}, {onOff, 10.0f, 1}, {onOff, 30.0f, 1},
                        {down, 4.5f, -4}, {down, 9.9f, -9}};
    for (const Row& row : rows) {
        int32_t value = 99;
        pose.EvaluateInteger(&value, 2, row.keys, row.time, 0);
        EXPECT_EQ(value, row.value) << "time " << row.time;
    }
}

// The second key holds the quarter turn about z with its sign flipped. The spherical blend turns the
// short way round (an eighth turn at s = 0.5); the spline does not flip, and turns three eighths the
// other way.
TEST(KrmEvaluateTest, SlerpTakesTheShortWayAndSquadDoesNot)
{
    KRModelInstance pose(nullptr, "pose");
    const float h = float(std::sqrt(0.5));
    const KRModelKeySlerp slerpKeys[2] = {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {10, {0.0f, 0.0f, -h, -h}}};
    KRQuaternion q;
    EXPECT_EQ(pose.EvaluateSlerp(&q, 2, slerpKeys, 5.0f, 0), 0);
    EXPECT_NEAR(q.z, std::sin(M_PI / 8), 1e-6);
    EXPECT_NEAR(q.w, std::cos(M_PI / 8), 1e-6);

    const KRModelKeySquad squadKeys[2] = {
        {0, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -h, -h}},
        {10, {0.0f, 0.0f, -h, -h}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    EXPECT_EQ(pose.EvaluateSquad(&q, 2, squadKeys, 5.0f, 0), 0);
    EXPECT_NEAR(q.z, -std::sin(3 * M_PI / 8), 1e-6);
    EXPECT_NEAR(q.w, std::cos(3 * M_PI / 8), 1e-6);
    pose.EvaluateSquad(&q, 2, squadKeys, 12.0f, 0);
    EXPECT_NEAR(q.w, -h, 1e-7);
}

TEST_F(KrmPoseTest, ANewPoseIsTheIdentityWithTheMeshesStartingVisibility)
{
    KRModelObject* model = Loaded(krm::Sample());
    {
        KRModelInstance pose(model, "pose");
        EXPECT_EQ(model->refCount, 2);
        EXPECT_EQ(pose.GetModel(), model);
        ASSERT_TRUE(pose.HasMatrices());
        ASSERT_EQ(pose.GetBoneCount(), 2);
        const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (int b = 0; b < 2; b++) {
            EXPECT_EQ(std::memcmp(pose.GetSkinMatrices()[b].m, identity, 128), 0);
            EXPECT_EQ(std::memcmp(pose.GetWorldMatrices()[b].m, identity, 128), 0);
        }
        EXPECT_EQ(std::memcmp(pose.placement.m, identity, 128), 0);
        EXPECT_TRUE(pose.visibility.Get(0));
        EXPECT_FALSE(pose.visibility.Get(1));
        ASSERT_EQ(pose.channelWeights.GetCount(), 1);
        EXPECT_EQ(pose.channelWeights[0], 0.0f);
        EXPECT_EQ(pose.GetAnimation(), -1);
        EXPECT_EQ(pose.GetTime(), -1.0f);

        // Without an animation the pose stays; an index outside the animations changes nothing.
        pose.Update();
        pose.SetAnimation(1, 0.0f);
        pose.SetAnimation(-1, 0.0f);
        pose.Advance(1.0f);
        EXPECT_EQ(pose.GetAnimation(), -1);
        EXPECT_EQ(pose.GetTime(), -1.0f);
        pose.SetAnimation(0, 2.0f);
        pose.SetAnimation(1, 5.0f);
        EXPECT_EQ(pose.GetAnimation(), 0);
        EXPECT_EQ(pose.GetTime(), 2.0f);
    }
    EXPECT_EQ(model->refCount, 1);
}

TEST_F(KrmPoseTest, TheLastHolderDisposesTheModel)
{
    struct Watched : KRModelObject {
        explicit Watched(bool* gone) : gone(gone) {}
        ~Watched() override { *gone = true; }
        bool* gone;
    };
    bool gone = false;
    auto* model = new Watched(&gone);
    auto* pose = new KRModelInstance(model, "pose");
    KRModelInstance* copy = pose->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(model->refCount, 2);
    delete pose;
    EXPECT_FALSE(gone);
    copy->ReleaseModel();
    EXPECT_TRUE(gone);
    EXPECT_EQ(copy->GetModel(), nullptr);
    EXPECT_EQ(copy->GetTime(), -1.0f);
    delete copy;
}

TEST_F(KrmPoseTest, TheTimeRunsFromStartToEndAndStartsAgainExactly)
{
    krm::Model description = krm::Sample();
    description.animations[0].start = 2.0f;
    KRModelObject* model = Loaded(description);
    KRModelInstance pose(model, "pose");
    pose.SetAnimation(0, 0.5f);
    EXPECT_EQ(pose.GetTime(), 2.5f);
    pose.Advance(7.0f);
    EXPECT_EQ(pose.GetTime(), 9.5f);
    pose.Advance(5.25f);
    EXPECT_EQ(pose.GetTime(), 2.0f);
    pose.Advance(8.0f);
    EXPECT_EQ(pose.GetTime(), 2.0f);
}

TEST_F(KrmPoseTest, TracksSetPositionsVisibilityAndWeightsAndSkipAnUnchangedTime)
{
    KRModelObject* model = Loaded(krm::Sample());
    KRModelInstance pose(model, "pose");
    struct Row {
        float offset;
        double x;
        bool hatVisible;
        float weight;
    };
    const Row rows[] = {{4.5f, 4.5, false, 0.45f}, {-5.0f, 0.0, false, 0.0f}, {9.5f, 9.5, false, 0.95f},
                        {10.0f, 10.0, true, 1.0f},  {15.0f, 10.0, true, 1.0f}, {0.0f, 0.0, false, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "time " << row.offset);
        pose.SetAnimation(0, row.offset);
        pose.Update();
        // Root: T(position) then the identity turn then T(joint (0, 1, 0)).
        EXPECT_NEAR(pose.GetLocalMatrices()[0].m[12], row.x, 1e-6);
        EXPECT_NEAR(pose.GetLocalMatrices()[0].m[13], 1.0, 1e-12);
        EXPECT_EQ(pose.visibility.Get(1), row.hatVisible);
        EXPECT_FLOAT_EQ(pose.channelWeights[0], row.weight);
    }

    // An Update at the time already evaluated leaves every matrix alone; a new time recomputes.
    pose.SetAnimation(0, 3.0f);
    pose.Update();
    const KRMatrix4 world = pose.GetWorldMatrices()[1];
    pose.GetWorldMatrices()[1].m[12] = 99.0;
    pose.Update();
    EXPECT_EQ(pose.GetWorldMatrices()[1].m[12], 99.0);
    pose.Advance(1.0f);
    pose.Update();
    EXPECT_NE(pose.GetWorldMatrices()[1].m[12], 99.0);
    pose.Advance(-1.0f);
    pose.Update();
    EXPECT_TRUE(SameMatrix(pose.GetWorldMatrices()[1], world));
}

// Root: bind (0.5, 0, 0), joint (0, 1, 0), keys position (2, 0, 0), a quarter turn about z and scale 2.
// Arm under it: bind (0, -1, 0), joint (1, 0, 0), key position (0, 0, 1).
TEST_F(KrmPoseTest, AChainOfBonesMovesAVertexByItsBindOffsetAndTheWorldMatrix)
{
    krm::Model description;
    description.bones = {{"Root", -1, {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
                         {"Arm", 0, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
    const float h = float(std::sqrt(0.5));
    krm::Animation animation;
    animation.bones = {{0, {{0, {2.0f, 0.0f, 0.0f}}}, {{0, {0.0f, 0.0f, h, h}}}, {{0, {2.0f, 2.0f, 2.0f}}}},
                       {1, {{0, {0.0f, 0.0f, 1.0f}}}, {}, {}}};
    description.animations = {animation};
    KRModelObject* model = Loaded(description);
    KRModelInstance pose(model, "pose");
    pose.SetAnimation(0, 0.0f);
    pose.Update();

    // (1, 2, 3) on the root: + bind (1.5, 2, 3), + position (3.5, 2, 3), turned (-2, 3.5, 3), scaled
    // (-4, 7, 6), + joint (-4, 8, 6).
    ExpectNear(Apply(pose.GetSkinMatrices()[0], {1.0, 2.0, 3.0}), {-4.0, 8.0, 6.0});
    // On the arm: + bind (1, 1, 3), + position and joint (2, 1, 4), then the root's world matrix:
    // (4, 1, 4), (-1, 4, 4), (-2, 8, 8), (-2, 9, 8).
    ExpectNear(Apply(pose.GetSkinMatrices()[1], {1.0, 2.0, 3.0}), {-2.0, 9.0, 8.0});
    // The arm's own origin: (1, 0, 1), (3, 0, 1), (0, 3, 1), (0, 6, 2), (0, 7, 2).
    ExpectNear(Apply(pose.GetWorldMatrices()[1], {0.0, 0.0, 0.0}), {0.0, 7.0, 2.0});
}

// Two poses of one model (as a deep copy of a render mesh makes) at different times: each keeps its
// own. With the tracks' evaluation state in the shared file image, the second pose's evaluation at
// time 5 made the first one skip its own evaluation at 5 and keep its pose from time 0.
TEST_F(KrmPoseTest, PosesOfOneModelKeepTheirOwnTimes)
{
    KRModelObject* model = Loaded(krm::Sample());
    KRModelInstance first(model, "first");
    first.SetAnimation(0, 0.0f);
    first.Update();
    KRModelInstance* clone = first.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTime(), 0.0f);
    EXPECT_TRUE(SameMatrix(clone->GetWorldMatrices()[0], first.GetWorldMatrices()[0]));
    KRModelInstance second(model, "second");
    second.SetAnimation(0, 5.0f);
    second.Update();
    EXPECT_NEAR(second.GetWorldMatrices()[0].m[12], 5.0, 1e-6);

    first.Advance(5.0f);
    first.Update();
    EXPECT_NEAR(first.GetWorldMatrices()[0].m[12], 5.0, 1e-6);
    EXPECT_FLOAT_EQ(first.channelWeights[0], 0.5f);

    clone->Advance(8.0f);
    clone->Update();
    EXPECT_NEAR(clone->GetWorldMatrices()[0].m[12], 8.0, 1e-6);
    EXPECT_NEAR(first.GetWorldMatrices()[0].m[12], 5.0, 1e-6);
    EXPECT_STREQ(clone->GetName().Terminate().GetData(), "first");
    delete clone;
}

// A pose that played to the last key and is started again from a start time above 0 (so the time does
// not go backwards from the tracks' point of view) begins at the first key again.
TEST_F(KrmPoseTest, StartingAnAnimationAgainSearchesItsKeysFromTheFirst)
{
    krm::Model description = krm::Sample();
    description.animations[0].start = 2.0f;
    description.animations[0].end = 20.0f;
    description.animations[0].bones[0].position = {{2, {2.0f, 0.0f, 0.0f}}, {10, {10.0f, 0.0f, 0.0f}}};
    KRModelObject* model = Loaded(description);
    KRModelInstance pose(model, "pose");
    pose.SetAnimation(0, 10.0f);
    pose.Update();
    EXPECT_NEAR(pose.GetLocalMatrices()[0].m[12], 10.0, 1e-6);
    pose.SetAnimation(0, 0.0f);
    pose.Update();
    EXPECT_NEAR(pose.GetLocalMatrices()[0].m[12], 2.0, 1e-6);
}

} // namespace
