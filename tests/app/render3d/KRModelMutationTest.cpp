#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "KrmTestSupport.h"
#include "app/render3d/KRModelInstance.h"
#include "app/render3d/KRModelObject.h"

namespace {

class KrmMutationTest : public KrmFileTest {
protected:
    // Loads the file and, when it loads, uses the model as the program does: bone numbers resolved,
    // every animation posed at times in and out of its range, a copy of the pose, objects looked up,
    // geometry released. A failed load leaves the object empty; either way nothing stays allocated.
    bool Exercise()
    {
        const int64_t before = LiveAllocations();
        auto* model = new KRModelObject();
        model->AddRef();
        const bool loaded = model->Load(path.c_str(), nullptr);
        if (loaded) {
            model->ResolveBoneIndices();
            auto* pose = new KRModelInstance(model, "pose");
            for (int a = 0; a < model->GetAnimationCount(); a++) {
                pose->SetAnimation(a, -1.0f);
                for (float dt : {0.0f, 0.5f, 3.0f, 7.0f, -2.0f, 1e30f}) {
                    pose->Advance(dt);
                    pose->Update();
                }
            }
            KRModelInstance* copy = pose->Clone();
            if (copy) {
                copy->Advance(1.0f);
                copy->Update();
                delete copy;
            }
            model->FindObject("camera", 0);
            model->FindObjectByType(1, 0);
            model->ReleaseGeometry(false);
            model->ResolveBoneIndices();
            delete pose;
        } else {
            ExpectEmpty(*model);
        }
        model->Release();
        EXPECT_EQ(LiveAllocations(), before);
        return loaded;
    }
};

// A plain file cut anywhere lacks bytes its header promises. A container cut anywhere fails too,
// unless what is left still decodes to every plain byte (the cut took only the stream's empty
// closing block).
TEST_F(KrmMutationTest, EveryTruncationFails)
{
    const std::string plain = krm::Write(krm::Sample()).plain;
    const std::string container = Compressed(plain);
    for (const std::string* whole : {&plain, &container}) {
        ASSERT_TRUE(Write(*whole));
        ASSERT_TRUE(Exercise());
        for (size_t length = whole->size(); length-- > 0;) {
            ASSERT_TRUE(Cut(length));
            const bool complete = whole == &container && Plain(container.substr(0, length)) == plain;
            ASSERT_EQ(Exercise(), complete) << "cut at " << length << " of " << whole->size();
            if (HasFailure())
                return;
        }
    }
}

// Every 4-byte field (counts, indexes, sizes, offsets, times, values) takes edge values and random
// ones in turn.
TEST_F(KrmMutationTest, EdgeAndRandomFieldValuesLoadOrFailCleanly)
{
    const krm::Written written = krm::Write(krm::Sample());
    ASSERT_TRUE(Write(written.plain));
    std::mt19937 random(0x6b726d);
    int loaded = 0, refused = 0;
    for (size_t at : written.fields) {
        const std::string original = written.plain.substr(at, 4);
        int32_t value0 = 0;
        std::memcpy(&value0, original.data(), 4);
        const int32_t values[] = {0,
                                  1,
                                  -1,
                                  2,
                                  INT_MAX,
                                  INT_MIN,
                                  0x7F800000, // an infinite float
                                  value0 + 1,
                                  value0 - 1,
                                  int32_t(uint32_t(value0) * 2u),
                                  int32_t(random())};
        for (int32_t value : values) {
            ASSERT_TRUE(Patch(at, std::string(reinterpret_cast<const char*>(&value), 4)));
            (Exercise() ? loaded : refused)++;
            if (HasFailure()) {
                ADD_FAILURE() << "field at " << at << " set to " << value;
                return;
            }
        }
        ASSERT_TRUE(Patch(at, original));
    }
    // Both outcomes occur: the fields are really read.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(KrmMutationTest, FlippedBytesLoadOrFailCleanly)
{
    const std::string plain = krm::Write(krm::Sample()).plain;
    const std::string container = Compressed(plain);
    std::mt19937 random(0x666c6970);
    for (const std::string* whole : {&plain, &container}) {
        ASSERT_TRUE(Write(*whole));
        for (int round = 0; round < 300; round++) {
            std::vector<size_t> places;
            const int flips = 1 + int(random() % 3);
            for (int f = 0; f < flips; f++) {
                const size_t at = random() % whole->size();
                places.push_back(at);
                ASSERT_TRUE(Patch(at, std::string(1, char((*whole)[at] ^ char(1 << (random() % 8))))));
            }
            Exercise();
            if (HasFailure()) {
                ADD_FAILURE() << "round " << round;
                return;
            }
            for (size_t at : places)
                ASSERT_TRUE(Patch(at, whole->substr(at, 1)));
        }
    }
}

} // namespace
