#pragma once

#include <cstdint>

#include "app/render3d/KRModelRecords.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRFlagArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/value/KRMatrix.h"

class KRModelObject;

// What one track of the current animation last did in this pose: the time it was evaluated at and
// where its key searches start (position, rotation, scale; a visibility or channel track uses the
// first).
struct KRModelTrackState {
    float lastTime = 0.0f;
    int32_t cursor[3] = {};
};

// One pose of a loaded model: the animation and time, the bone matrices, the mesh visibility and the
// morph channel weights. Instances of one model pose independently. Holds a counted reference to
// the model.
class KRModelInstance : public KRObject {
public:
    KRModelInstance(KRModelObject* model, const char* name);
    ~KRModelInstance() override;

    // A new instance of the same model and name in the same pose, or null when memory runs out.
    virtual KRModelInstance* Clone();
    virtual KRModelObject* GetModel();
    virtual bool AttachModel(KRModelObject* newModel);
    // Starts animation index at its start time plus offset; every track is evaluated at the next
    // Update. Ignored without a model or for an index outside the model's animations.
    virtual void SetAnimation(int index, float offset);
    // The pose at the current time.
    virtual void Update();
    // Moves the time on by dt; at or past the end time it starts again at the start time.
    virtual void Advance(float dt);
    // Takes the model with an identity pose, its meshes' initial visibility and channel weights of 0.
    // False when the matrices cannot be allocated: the model is then held without them and Update
    // does nothing.
    virtual bool SetModel(KRModelObject* newModel);
    virtual void ReleaseModel();

    // The key evaluators: the value at time from count keys, searched from the cursor onward; they
    // return the cursor for the next search. Without keys the output is left alone.
    virtual int EvaluateCurve3(double out[3], int count, const KRModelKeyCurve3* keys, float time, int cursor);
    virtual int EvaluateLinear3(double out[3], int count, const KRModelKeyLinear3* keys, float time, int cursor);
    virtual int EvaluateSquad(KRQuaternion* out, int count, const KRModelKeySquad* keys, float time, int cursor);
    virtual int EvaluateSlerp(KRQuaternion* out, int count, const KRModelKeySlerp* keys, float time, int cursor);
    virtual int EvaluateCurve1(float* out, int count, const KRModelKeyCurve1* keys, float time, int cursor);
    virtual int EvaluateLinear1(float* out, int count, const KRModelKeyLinear1* keys, float time, int cursor);
    virtual int EvaluateInteger(int32_t* out, int count, const KRModelKeyInteger* keys, float time, int cursor);

    bool HasMatrices() const { return matrices != nullptr; }
    // Per bone, null without matrices: the skin matrix maps a model-space vertex to its posed place
    // ((p + bind offset) × world); local and world as the pose computed them.
    KRMatrix4* GetSkinMatrices() const { return matrices; }
    KRMatrix4* GetLocalMatrices() const { return matrices ? matrices + boneCount : nullptr; }
    KRMatrix4* GetWorldMatrices() const { return matrices ? matrices + 2 * boneCount : nullptr; }
    int GetBoneCount() const { return matrices ? boneCount : 0; }
    int GetAnimation() const { return animation; }
    float GetTime() const { return time; }

    KRMatrix4 placement;
    KRFlagArray visibility;
    KRArray<float> channelWeights;

private:
    void UpdateBones(const KRModelAnimation& record, float t);
    void UpdateVisibility(const KRModelAnimation& record, float t);
    void UpdateChannels(const KRModelAnimation& record, float t);

    KRModelObject* model = nullptr;
    // Skin, local and world matrices of every bone in one allocation.
    KRMatrix4* matrices = nullptr;
    int32_t boneCount = 0;
    // One state per track of the current animation: bone tracks, then visibility, then channel
    // tracks. Sized for the animation with the most tracks.
    KRArray<KRModelTrackState> tracks;
    int32_t animation = -1;
    float time = -1.0f;
};
