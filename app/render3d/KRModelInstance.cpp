/*
 * Plays the keyframe animations of a shared model and holds the resulting pose: bone matrices,
 * mesh visibility and channel weights. SetModel takes a reference and sizes the arrays,
 * SetAnimation selects an animation and resets its track states, Advance moves the time, and
 * Update evaluates the tracks at that time. Call them in that order; Update does nothing until a
 * model with matrices and an animation are set. The three Update passes share one array of track
 * states, laid out as bone, visibility and then channel tracks. Each state remembers the last
 * evaluated time and the key cursors that FindSpan resumes from.
 */
#include "app/render3d/KRModelInstance.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "app/render3d/KRModelObject.h"
#include "app/render3d/KRRenderMath.h"

namespace {

// The keys around a time: the value of first alone (second < 0), or the segment from first to
// second at s.
struct KeySpan {
    int first = 0;
    int second = -1;
    double s = 0.0;
    // Where the next search may start; it equals first, and the evaluators return it for the
    // caller to keep.
    int cursor = 0;
};

// From the cursor onward, the previous key is the last whose time is at most the truncated time n
// and the next the first at n + 1 or later; the truncated time only selects the keys, the real time
// places the value between them. Times are whole numbers, so every key is one or the other and the
// segment is at least one unit long. The comparisons run in double precision, so a time beyond the
// int range, or not a number, still selects keys.
template <class Key>
KeySpan FindSpan(const Key* keys, int count, float time, int cursor)
{
    // With keys at 0, 10 and 20 and time 12.5, n is 12, so the key at 10 is previous, the key at
    // 20 is next, and s is 2.5 / 10 = 0.25.
    KeySpan span;
    if (cursor < 0)
        cursor = 0;
    // A cursor past the list falls back to the defaults: key 0 alone, with the cursor back at 0.
    if (cursor >= count)
        return span;
    const double t = time;
    const double n = std::trunc(t);
    int previous = -1, next = -1;
    // Stopping at the first later key relies on keys in ascending time. Among keys of equal time
    // the last one becomes previous, which keeps the divisor below from being zero.
    for (int i = cursor; i < count; i++) {
        const double keyTime = keys[i].time;
        if (keyTime <= n) {
            previous = i;
        } else if (keyTime >= n + 1.0) {
            next = i;
            break;
        }
    }
    // Before the first searched key its value is held. A time that is not a number satisfies
    // neither comparison, so next is unset too and key 0 is used.
    if (previous < 0) {
        span.first = span.cursor = next >= 0 ? next : 0;
        return span;
    }
    span.first = span.cursor = previous;
    // After the last key its value is held, with no extrapolation.
    if (next < 0 || next == previous)
        return span;
    const double from = keys[previous].time, to = keys[next].time;
    span.second = next;
    // Truncation makes s slightly negative for a negative fractional time: with keys at 0 and 10
    // and time -0.5, n is 0, so the key at 0 counts as previous and s is -0.05.
    span.s = (t - from) / (to - from);
    return span;
}

KRQuaternion Quaternion(const float q[4])
{
    KRQuaternion out;
    out.x = q[0];
    out.y = q[1];
    out.z = q[2];
    out.w = q[3];
    return out;
}

// Truncation toward zero, held to the int range: a segment is extrapolated slightly for times just
// below a key's, which may carry it past the stored values.
int32_t TruncateToInt(double v)
{
    // The negated comparison also catches a value that is not a number, which becomes 0. Both
    // bounds are tested before the cast because converting a double outside the int range is
    // undefined in C++.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// For float, min() is the smallest positive normal number, about 1.18e-38, not the most negative
// one. It marks a track as not yet evaluated, so that a first update at an ordinary time such as 0
// is not skipped as already done.
constexpr float kUnevaluated = std::numeric_limits<float>::min();

} // namespace

KRModelInstance::KRModelInstance(KRModelObject* newModel, const char* text) : KRObject(text)
{
    placement = KRRenderIdentity();
    // The result is dropped here; a failed allocation shows later as a model without matrices,
    // which Update tests for.
    SetModel(newModel);
}

KRModelInstance::~KRModelInstance()
{
    ReleaseModel();
}

KRModelInstance* KRModelInstance::Clone()
{
    auto* copy = new (std::nothrow) KRModelInstance(nullptr, "");
    if (!copy)
        return nullptr;
    copy->SetName(name);
    copy->SetModel(model);
    // SetModel can fail for lack of memory. The copy is refused if it has no matrices where the
    // source has them; a source that never got its own may still be cloned.
    if (matrices && !copy->matrices) {
        delete copy;
        return nullptr;
    }
    copy->placement = placement;
    if (matrices)
        std::memcpy(copy->matrices, matrices, sizeof(KRMatrix4) * 3 * static_cast<size_t>(boneCount));
    copy->visibility = visibility;
    copy->channelWeights = channelWeights;
    copy->tracks = tracks;
    copy->animation = animation;
    copy->time = time;
    return copy;
}

KRModelObject* KRModelInstance::GetModel()
{
    return model;
}

bool KRModelInstance::AttachModel(KRModelObject* newModel)
{
    return SetModel(newModel);
}

bool KRModelInstance::SetModel(KRModelObject* newModel)
{
    // Setting the same model again keeps the pose and the playback state. The result tells whether
    // the earlier attempt got its matrices; a failed one is not retried.
    if (newModel == model)
        return !model || matrices;
    ReleaseModel();
    if (!newModel)
        return true;
    // This reference is given back in ReleaseModel. If a later step fails, the model stays
    // attached and the reference stays held, but matrices remains null.
    newModel->AddRef();
    model = newModel;

    bool ok = visibility.SetSize(model->GetMeshCount()) && channelWeights.SetSize(model->GetChannelCount());
    for (int m = 0; ok && m < model->GetMeshCount(); m++)
        visibility.Set(m, (model->GetMesh(m)->flags & kModelMeshVisible) != 0);
    for (int c = 0; ok && c < channelWeights.GetCount(); c++)
        channelWeights[c] = 0.0f;

    // The states are sized for the animation with the most tracks, so changing animation needs no
    // allocation. Animations of 40 + 2 + 3 and 30 + 0 + 20 tracks give max(45, 50) = 50 states.
    int maxTracks = 0;
    for (int a = 0; a < model->GetAnimationCount(); a++) {
        const KRModelAnimation* record = model->GetAnimation(a);
        const int count = record->boneTrackCount + record->visibilityTrackCount + record->channelTrackCount;
        maxTracks = count > maxTracks ? count : maxTracks;
    }
    ok = ok && tracks.SetSize(maxTracks);

    const int bones = model->GetBoneCount();
    // Three matrices per bone, for skin, local and world, in one block. A model without bones
    // still gets a non-null pointer from the zero-length new, so null here means failure.
    KRMatrix4* block = ok ? new (std::nothrow) KRMatrix4[3 * static_cast<size_t>(bones)] : nullptr;
    if (!block)
        return false;
    for (int i = 0; i < 3 * bones; i++)
        block[i] = KRRenderIdentity();
    matrices = block;
    boneCount = bones;
    return true;
}

void KRModelInstance::ReleaseModel()
{
    delete[] matrices;
    matrices = nullptr;
    boneCount = 0;
    tracks.RemoveAll();
    visibility.SetSize(0);
    channelWeights.RemoveAll();
    if (model) {
        // The member is cleared before the release, so the pose no longer points at the model
        // while Release runs.
        KRModelObject* old = model;
        model = nullptr;
        old->Release(this);
    }
    animation = -1;
    time = -1.0f;
}

// Every track of the animation starts unevaluated and searches its keys from the first: the state
// the tracks were left in belongs to whatever this pose played before.
void KRModelInstance::SetAnimation(int index, float offset)
{
    // An index without a record leaves the current animation and time untouched.
    const KRModelAnimation* record = model ? model->GetAnimation(index) : nullptr;
    if (!record)
        return;
    const int count = record->boneTrackCount + record->visibilityTrackCount + record->channelTrackCount;
    // The states were sized in SetModel from the tables the model had then; an animation needing
    // more is refused, since the loop below would write past them.
    if (count > tracks.GetCount())
        return;
    animation = index;
    time = record->startTime + offset;
    for (int i = 0; i < count; i++)
        tracks[i] = KRModelTrackState{kUnevaluated, {0, 0, 0}};
}

// The overshoot is not carried into the next round.
void KRModelInstance::Advance(float dt)
{
    const KRModelAnimation* record = model ? model->GetAnimation(animation) : nullptr;
    if (!record)
        return;
    // With a start of 0, an end of 100, a time of 98 and dt 5, the sum 103 becomes 0, not 3. The
    // time then lies before each track's last one, which makes Update restart the key searches.
    time += dt;
    if (time >= record->endTime)
        time = record->startTime;
}

void KRModelInstance::Update()
{
    const KRModelAnimation* record = model && matrices ? model->GetAnimation(animation) : nullptr;
    // The model's tables may have been unloaded or replaced under this pose: it then stays as it is.
    if (!record || model->GetBoneCount() != boneCount ||
        record->boneTrackCount + record->visibilityTrackCount + record->channelTrackCount > tracks.GetCount())
        return;
    UpdateBones(*record, time);
    UpdateVisibility(*record, time);
    UpdateChannels(*record, time);
}

// local = T(position) × R(rotation) × S(scale) × T(joint offset), applied in that order; a bone's
// world matrix follows its parent's as this pass or an earlier one left it, and its skin matrix
// moves a model-space vertex by the bind offset first.
void KRModelInstance::UpdateBones(const KRModelAnimation& record, float t)
{
    KRMatrix4* skin = GetSkinMatrices();
    KRMatrix4* local = GetLocalMatrices();
    KRMatrix4* world = GetWorldMatrices();
    const bool curvePosition = record.positionForm == kModelKeyCurve;
    const bool squad = record.rotationForm == kModelKeyCurve;
    const bool curveScale = record.scaleForm == kModelKeyCurve;
    // Bones without a track in this animation are not visited and keep the matrices they had.
    for (int i = 0; i < record.boneTrackCount; i++) {
        const KRModelBoneTrack* track = model->GetBoneTrack(animation, i);
        KRModelTrackState& state = tracks[i];
        if (state.lastTime == t)
            continue;
        // FindSpan searches forward only, so when time has gone back, as after a loop, all three
        // key lists must be searched from the start again.
        if (state.lastTime > t)
            state.cursor[0] = state.cursor[1] = state.cursor[2] = 0;
        const int b = track->bone;
        const KRModelBone* bone = model->GetBone(b);
        // The local matrix is rebuilt from identity each time; an empty key list adds no factor,
        // rather than keeping the part from an earlier pass.
        KRMatrix4 m = KRRenderIdentity();
        if (track->positionKeyCount > 0) {
            double p[3] = {};
            const uint8_t* keys = model->GetDescriptionData(track->positionKeyOffset);
            // The form recorded for the whole animation decides which key struct the raw bytes are
            // read as, so the form and the stored layout must agree.
            state.cursor[0] =
                curvePosition
                    ? EvaluateCurve3(p, track->positionKeyCount, reinterpret_cast<const KRModelKeyCurve3*>(keys), t,
                                     state.cursor[0])
                    : EvaluateLinear3(p, track->positionKeyCount, reinterpret_cast<const KRModelKeyLinear3*>(keys), t,
                                      state.cursor[0]);
            m = KRRenderProduct(m, KRRenderTranslation(p[0], p[1], p[2]));
        }
        if (track->rotationKeyCount > 0) {
            KRQuaternion q;
            const uint8_t* keys = model->GetDescriptionData(track->rotationKeyOffset);
            state.cursor[1] =
                squad ? EvaluateSquad(&q, track->rotationKeyCount, reinterpret_cast<const KRModelKeySquad*>(keys), t,
                                      state.cursor[1])
                      : EvaluateSlerp(&q, track->rotationKeyCount, reinterpret_cast<const KRModelKeySlerp*>(keys), t,
                                      state.cursor[1]);
            KRMatrix4 rotation;
            rotation.SetQuaternion(q);
            m = KRRenderProduct(m, rotation);
        }
        if (track->scaleKeyCount > 0) {
            double s[3] = {1.0, 1.0, 1.0};
            const uint8_t* keys = model->GetDescriptionData(track->scaleKeyOffset);
            state.cursor[2] =
                curveScale
                    ? EvaluateCurve3(s, track->scaleKeyCount, reinterpret_cast<const KRModelKeyCurve3*>(keys), t,
                                     state.cursor[2])
                    : EvaluateLinear3(s, track->scaleKeyCount, reinterpret_cast<const KRModelKeyLinear3*>(keys), t,
                                      state.cursor[2]);
            m = KRRenderProduct(m, KRRenderScaling(s[0], s[1], s[2]));
        }
        m = KRRenderProduct(m, KRRenderTranslation(bone->jointOffset[0], bone->jointOffset[1], bone->jointOffset[2]));
        local[b] = m;
        // The parent's matrix is of this same time only if its track comes earlier in the list or
        // it was already evaluated at t.
        world[b] = bone->parent >= 0 ? KRRenderProduct(m, world[bone->parent]) : m;
        skin[b] = KRRenderProduct(
            KRRenderTranslation(bone->bindOffset[0], bone->bindOffset[1], bone->bindOffset[2]), world[b]);
        state.lastTime = t;
    }
}

void KRModelInstance::UpdateVisibility(const KRModelAnimation& record, float t)
{
    for (int i = 0; i < record.visibilityTrackCount; i++) {
        const KRModelKeyTrack* track = model->GetVisibilityTrack(animation, i);
        // Visibility states follow the bone states: with 40 bone tracks and 2 visibility tracks
        // they are 40 and 41, and channel states begin at 42.
        KRModelTrackState& state = tracks[record.boneTrackCount + i];
        if (state.lastTime == t)
            continue;
        if (state.lastTime > t)
            state.cursor[0] = 0;
        // A track without keys leaves the mesh's flag as it was, though its time is still recorded
        // below.
        if (track->keyCount > 0) {
            int32_t value = 0;
            const auto* keys = reinterpret_cast<const KRModelKeyInteger*>(model->GetDescriptionData(track->keyOffset));
            state.cursor[0] = EvaluateInteger(&value, track->keyCount, keys, t, state.cursor[0]);
            visibility.Set(track->target, value != 0);
        }
        state.lastTime = t;
    }
}

void KRModelInstance::UpdateChannels(const KRModelAnimation& record, float t)
{
    const bool curve = record.channelForm == kModelKeyCurve;
    for (int i = 0; i < record.channelTrackCount; i++) {
        const KRModelKeyTrack* track = model->GetChannelTrack(animation, i);
        KRModelTrackState& state = tracks[record.boneTrackCount + record.visibilityTrackCount + i];
        if (state.lastTime == t)
            continue;
        if (state.lastTime > t)
            state.cursor[0] = 0;
        // A target at or past the end of the weight list is passed over, and so is a track without
        // keys.
        if (track->keyCount > 0 && track->target < channelWeights.GetCount()) {
            float& weight = channelWeights[track->target];
            const uint8_t* keys = model->GetDescriptionData(track->keyOffset);
            state.cursor[0] =
                curve ? EvaluateCurve1(&weight, track->keyCount, reinterpret_cast<const KRModelKeyCurve1*>(keys), t,
                                       state.cursor[0])
                      : EvaluateLinear1(&weight, track->keyCount, reinterpret_cast<const KRModelKeyLinear1*>(keys), t,
                                        state.cursor[0]);
        }
        state.lastTime = t;
    }
}

// Cubic Hermite: the values at both ends with the segment's two tangents, in double precision.
int KRModelInstance::EvaluateCurve3(double out[3], int count, const KRModelKeyCurve3* keys, float t, int cursor)
{
    // Nothing is written to out in this case, so the caller's initial value stands: 0 for a
    // position, 1 for a scale.
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    const KRModelKeyCurve3& a = keys[span.first];
    if (span.second < 0) {
        for (int i = 0; i < 3; i++)
            out[i] = a.value[i];
        return span.cursor;
    }
    // Both tangents come from the earlier key and apply to the whole segment, not to a unit of
    // time. At s = 0.5 the four weights are 0.5, 0.5, 0.125 and -0.125, so values 0 and 10 with
    // tangents 4 and 0 give 5.5.
    const KRModelKeyCurve3& b = keys[span.second];
    const double s = span.s, s2 = s * s, s3 = s2 * s;
    for (int i = 0; i < 3; i++) {
        out[i] = a.value[i] * (2.0 * s3 - 3.0 * s2 + 1.0) + b.value[i] * (3.0 * s2 - 2.0 * s3) +
                 a.tangentA[i] * (s3 - 2.0 * s2 + s) + a.tangentB[i] * (s3 - s2);
    }
    return span.cursor;
}

int KRModelInstance::EvaluateLinear3(double out[3], int count, const KRModelKeyLinear3* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    const KRModelKeyLinear3& a = keys[span.first];
    for (int i = 0; i < 3; i++) {
        const double from = a.value[i];
        // Values 10 and 20 at s = 0.25 give 12.5; without a second key the first value is held.
        out[i] = span.second < 0 ? from : from + span.s * (keys[span.second].value[i] - from);
    }
    return span.cursor;
}

// Two spherical blends, between the keys and between the segment's control quaternions, blended by
// 2s(1 - s); none of them turns to the shorter way round.
int KRModelInstance::EvaluateSquad(KRQuaternion* out, int count, const KRModelKeySquad* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    const KRModelKeySquad& a = keys[span.first];
    if (span.second < 0) {
        *out = Quaternion(a.q);
        return span.cursor;
    }
    // The later key supplies only its rotation; both control quaternions come from the earlier
    // one. The final blend factor is 0 at either end, so the curve passes through the keys, and
    // peaks at 0.5 for s = 0.5.
    const KRModelKeySquad& b = keys[span.second];
    const double s = span.s;
    KRQuaternion outer, inner;
    KRQuaternion::Slerp(&outer, Quaternion(a.q), Quaternion(b.q), s, false);
    KRQuaternion::Slerp(&inner, Quaternion(a.a), Quaternion(a.b), s, false);
    KRQuaternion::Slerp(out, outer, inner, 2.0 * s * (1.0 - s), false);
    return span.cursor;
}

int KRModelInstance::EvaluateSlerp(KRQuaternion* out, int count, const KRModelKeySlerp* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    const KRModelKeySlerp& a = keys[span.first];
    // Unlike the squad form, this asks for the shorter way round: q and -q are the same rotation,
    // so neighbouring keys of opposite sign would otherwise turn the long way.
    if (span.second < 0)
        *out = Quaternion(a.q);
    else
        KRQuaternion::Slerp(out, Quaternion(a.q), Quaternion(keys[span.second].q), span.s, true);
    return span.cursor;
}

int KRModelInstance::EvaluateCurve1(float* out, int count, const KRModelKeyCurve1* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    const KRModelKeyCurve1& a = keys[span.first];
    if (span.second < 0) {
        *out = a.value;
        return span.cursor;
    }
    // The same polynomial as EvaluateCurve3 for one value, narrowed to float only at the end.
    // Values 0 and 1 with zero tangents at s = 0.25 give 0.1875 - 0.03125 = 0.15625.
    const double s = span.s, s2 = s * s, s3 = s2 * s;
    const double value = a.value * (2.0 * s3 - 3.0 * s2 + 1.0) + keys[span.second].value * (3.0 * s2 - 2.0 * s3) +
                         a.tangentA * (s3 - 2.0 * s2 + s) + a.tangentB * (s3 - s2);
    *out = static_cast<float>(value);
    return span.cursor;
}

int KRModelInstance::EvaluateLinear1(float* out, int count, const KRModelKeyLinear1* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    // Held in double so that the difference and the blend are not rounded to float before the
    // final cast.
    const double from = keys[span.first].value;
    *out = static_cast<float>(span.second < 0 ? from : from + span.s * (keys[span.second].value - from));
    return span.cursor;
}

// Interpolated in double precision and truncated toward zero, so values 0 and 1 give 0 until the
// second key.
int KRModelInstance::EvaluateInteger(int32_t* out, int count, const KRModelKeyInteger* keys, float t, int cursor)
{
    if (!out || !keys || count <= 0)
        return 0;
    const KeySpan span = FindSpan(keys, count, t, cursor);
    // The difference is taken in double, so distant int values cannot overflow. Falling values
    // change at once: from 1 at time 0 to 0 at time 10, time 1 gives 0.9, truncated to 0, so a
    // mesh is hidden right after the first key.
    const double from = keys[span.first].value;
    if (span.second < 0) {
        *out = keys[span.first].value;
        return span.cursor;
    }
    *out = TruncateToInt(from + span.s * (double(keys[span.second].value) - from));
    return span.cursor;
}
