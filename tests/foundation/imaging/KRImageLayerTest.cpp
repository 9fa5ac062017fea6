/*
 * Composes small layer trees onto a 4 x 1 bitmap and compares the resulting pixels, then checks
 * reference counts, copying and class kinds on single layers and trees. The helpers create layers
 * and hand them to a parent, so releasing the root frees the whole tree with its pictures.
 * Expected pixels are either literal values or the result of replaying the bitmap compositing
 * steps by hand. Tests that count or refuse masks replace the global mask allocator for the length
 * of their scope.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../core/ContainerTestSupport.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRImageLayer.h"
#include "foundation/value/VMObject.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

using Pixels = std::vector<uint32_t>;

// Alpha is the top byte: kHalfRed is red with alpha 0x80, the others are opaque.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kHalfRed = 0x80FF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

KRBitmap* Picture(int32_t w, int32_t h, const Pixels& px)
{
    KRBitmap* b = new KRBitmap(w, h);
    // The copy length comes from px and not from the bitmap, so px must hold exactly w x h values.
    std::memcpy(b->GetPixels(), px.data(), px.size() * 4);
    return b;
}

// A draw layer holding picture (the bitmap object the layer's only holder) at (left, top).
KRImageDrawLayer* Draw(const char* name, KRBitmap* picture, int32_t left, int32_t top, bool clipping = false)
{
    VMString text(name);
    KRImageDrawLayer* layer = new KRImageDrawLayer(&text);
    VMBitmapObject* object = new VMBitmapObject(&text);
    object->SetBitmap(picture);
    layer->SetBitmapObject(object);
    // The layer took its own reference, so the count goes from 2 to 1 here and the object, with
    // its picture, lives as long as the layer holds it.
    object->Release();
    // Left and top alone position the picture. Right and bottom at -1 are also what a layer
    // returns to once its picture is detached.
    layer->placement = VMRect(left, top, -1, -1);
    layer->clipping = clipping ? 1 : 0;
    return layer;
}

KRImageLevelLayer* Level(const char* name, int32_t opacity)
{
    VMString text(name);
    KRImageLevelLayer* layer = new KRImageLevelLayer(&text);
    layer->opacity = opacity;
    return layer;
}

// Appends below the children added before: the first child added is the top layer.
template <class T>
T* Add(KRImageLayer* parent, T* child)
{
    // The list takes its own reference, so the creator's can be dropped next. The returned pointer
    // then stays valid only while the parent keeps the child.
    parent->InsertChild(-1, child);
    child->Release();
    return child;
}

Pixels Content(KRBitmap& b)
{
    const uint32_t* p = b.GetPixels();
    return Pixels(p, p + b.GetWidth() * b.GetHeight());
}

// What the bitmaps' own compositing gives for one step on a 4 x 1 picture: the expected results
// are built from these steps in the order the tree must take them.
void Step(Pixels& into, KRBitmap* picture, int32_t x, int32_t opacity, uint8_t* mask, bool store, bool multiply)
{
    // With store the picture's coverage is written to mask; with multiply the picture is scaled by
    // what mask holds. A base step with store therefore has to precede the steps that multiply.
    picture->Composite(into.data(), 4, 1, x, 0, 0, opacity, mask, store, multiply);
}

// Counts the masks handed out, and can refuse them.
struct MaskMemoryProbe {
    MaskMemoryProbe(bool fail)
    {
        // The real functions must be saved before the swap, because Allocate and Release forward
        // to them. Probes must not be nested: the inner one would save the probe's own functions
        // and forward to itself.
        saved = theImageLayerMaskMemory;
        allocations = 0;
        releases = 0;
        failing = fail;
        theImageLayerMaskMemory = {Allocate, Release};
    }
    ~MaskMemoryProbe() { theImageLayerMaskMemory = saved; }

    static uint8_t* Allocate(size_t bytes)
    {
        // A refused request counts as well, so allocations means requests, not blocks obtained.
        allocations++;
        return failing ? nullptr : saved.allocate(bytes);
    }
    static void Release(uint8_t* block)
    {
        releases++;
        saved.release(block);
    }

    // Static because Allocate and Release have no object to reach; the constructor resets the
    // counters for each probe.
    static inline KRImageLayerMaskMemory saved;
    static inline int allocations;
    static inline int releases;
    static inline bool failing;
};

// Gives each test a new root and a target of the same 4 x 1 size, so a pixel's index is its x
// position.
class ImageTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = new KRImageRootLayer;
        root->width = 4;
        root->height = 1;
        target = new KRBitmap(4, 1);
    }
    void TearDown() override
    {
        // Drops the root's last reference, which frees the layers added to it. The target is not
        // part of the tree and is deleted separately.
        root->Release();
        delete target;
    }
    Pixels Compose()
    {
        // Starts at full opacity with no outer mask. The target is not cleared first, so whatever
        // it already holds remains under the layers.
        root->Composite(target, 0, 0, 100, nullptr, false);
        return Content(*target);
    }

    KRImageRootLayer* root = nullptr;
    KRBitmap* target = nullptr;
};

} // namespace

TEST_F(ImageTree, ARootWithoutChildrenLeavesTheTargetAlone)
{
    // The temporary vector lives until the end of this statement, long enough for the copy of 4
    // pixels of 4 bytes.
    std::memcpy(target->GetPixels(), Pixels{kRed, kGreen, kBlue, kHalfRed}.data(), 16);
    EXPECT_EQ(Compose(), (Pixels{kRed, kGreen, kBlue, kHalfRed}));
}

TEST_F(ImageTree, AClippingLayerShowsOnlyWhereItsBaseCoversScaledByItsAlpha)
{
    KRBitmap* blue = Picture(4, 1, {kBlue, kBlue, kBlue, kBlue});
    KRBitmap* red = Picture(2, 1, {kRed, kHalfRed});
    Add(root, Draw("clip", blue, 0, 0, true));
    Add(root, Draw("base", red, 1, 0));
    MaskMemoryProbe probe(false);
    const Pixels got = Compose();

    Pixels expected(4, 0);
    uint8_t mask[4] = {};
    // The base stores its alpha at x 1 and 2 and leaves 0 at both ends; the blue layer is then
    // scaled by that, giving nothing, full, partial, nothing.
    Step(expected, red, 1, 100, mask, true, false);
    Step(expected, blue, 0, 100, mask, false, true);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got[0], 0u) << "nothing of the clipping layer outside its base";
    EXPECT_EQ(got[3], 0u);
    EXPECT_EQ(got[1], kBlue) << "fully over an opaque base pixel";
    EXPECT_LT(got[2] >> 24, 0xFFu) << "scaled by the base's half alpha";
    EXPECT_EQ(probe.allocations, 1);
    EXPECT_EQ(probe.releases, 1);
}

TEST_F(ImageTree, AClippingLayerAtTheBottomDrawsUnclipped)
{
    KRBitmap* green = Picture(1, 1, {kGreen});
    KRBitmap* blue = Picture(4, 1, {kBlue, kBlue, kBlue, kBlue});
    Add(root, Draw("top", green, 0, 0));
    Add(root, Draw("bottom", blue, 0, 0, true));
    // With no sibling beneath it there is no base to clip to, so blue fills the row before green
    // covers pixel 0.
    EXPECT_EQ(Compose(), (Pixels{kGreen, kBlue, kBlue, kBlue}));
}

TEST_F(ImageTree, AClippingLayerAboveAGroupDrawsNothing)
{
    KRBitmap* blue = Picture(4, 1, {kBlue, kBlue, kBlue, kBlue});
    Add(root, Draw("clip", blue, 0, 0, true));
    KRImageLevelLayer* group = Add(root, Level("group", 100));
    Add(group, Draw("inside", Picture(1, 1, {kRed}), 0, 0));
    // A level layer supplies no picture as a base. Blue is dropped altogether, even over pixel 0
    // where the group's child did draw.
    EXPECT_EQ(Compose(), (Pixels{kRed, 0, 0, 0}));
}

// The group's base still draws; its clipping layers are left out, never drawn unclipped.
TEST_F(ImageTree, AFailedMaskDrawsTheBaseOnlyAndSaysSo)
{
    Add(root, Draw("clip", Picture(4, 1, {kBlue, kBlue, kBlue, kBlue}), 0, 0, true));
    Add(root, Draw("base", Picture(1, 1, {kRed}), 1, 0));
    Add(root, Draw("under", Picture(1, 1, {kGreen}), 3, 0));
    MaskMemoryProbe probe(true);
    container_test::LogCapture log;
    // Red at 1 is the base and green at 3 lies outside the group; blue anywhere would mean the
    // clip was drawn without its mask.
    EXPECT_EQ(Compose(), (Pixels{0, kRed, 0, kGreen}));
    EXPECT_TRUE(log.Contains("[KRImageLayer::Composite]")) << log.Text();
    EXPECT_EQ(probe.releases, 0);
}

// A group inside a draw layer's own list clips with a mask of its own: the outer group's mask
// holds the draw layer's picture only, not what its children drew.
TEST_F(ImageTree, GroupsInsideALayerKeepTheirOwnMask)
{
    KRBitmap* outerClip = Picture(4, 1, {kBlue, kBlue, kBlue, kBlue});
    KRBitmap* green = Picture(1, 1, {kGreen});
    KRBitmap* innerClip = Picture(4, 1, {kWhite, kWhite, kWhite, kWhite});
    KRBitmap* red = Picture(1, 1, {kRed});
    Add(root, Draw("outer clip", outerClip, 0, 0, true));
    KRImageDrawLayer* holder = Add(root, Draw("holder", green, 3, 0));
    Add(holder, Draw("inner clip", innerClip, 0, 0, true));
    Add(holder, Draw("inner base", red, 0, 0));
    MaskMemoryProbe probe(false);
    // Green lands on 3, then inside the holder red lands on 0 and white is clipped to it. The
    // outer mask covers 3 alone, so blue replaces green there; if it included the children, pixel
    // 0 would be blue too.
    EXPECT_EQ(Compose(), (Pixels{kWhite, 0, 0, kBlue}));
    EXPECT_EQ(probe.allocations, 2) << "one mask per child list";
    EXPECT_EQ(probe.releases, 2);
}

TEST_F(ImageTree, TwoGroupsInOneListShareOneMaskClearedBetween)
{
    KRBitmap* blue = Picture(4, 1, {kBlue, kBlue, kBlue, kBlue});
    KRBitmap* white = Picture(4, 1, {kWhite, kWhite, kWhite, kWhite});
    Add(root, Draw("upper clip", blue, 0, 0, true));
    Add(root, Draw("upper base", Picture(1, 1, {kRed}), 2, 0));
    Add(root, Draw("lower clip", white, 0, 0, true));
    Add(root, Draw("lower base", Picture(1, 1, {kGreen}), 0, 0));
    MaskMemoryProbe probe(false);
    // The lower group leaves white at 0, then the upper one puts red and blue at 2. A mask not
    // cleared in between would still cover 0 and let blue replace the white.
    EXPECT_EQ(Compose(), (Pixels{kWhite, 0, kBlue, 0})) << "the upper clip does not reach the lower base";
    EXPECT_EQ(probe.allocations, 1);
}

TEST_F(ImageTree, OpacitiesMultiplyDownTheTree)
{
    KRBitmap* red = Picture(4, 1, {kRed, kRed, kRed, kRed});
    KRImageLevelLayer* half = Add(root, Level("half", 50));
    KRImageDrawLayer* draw = Add(half, Draw("draw", red, 0, 0));
    draw->opacity = 50;
    Pixels expected(4, 0);
    // 50 percent of 50 percent is one step at 25.
    Step(expected, red, 0, 25, nullptr, false, false);
    EXPECT_EQ(Compose(), expected);

    // A separate root keeps the first tree out of this result; it is released by hand because
    // TearDown knows only the fixture's root.
    KRImageRootLayer* faint = new KRImageRootLayer;
    KRImageLevelLayer* outer = Add(faint, Level("outer", 50));
    KRImageLevelLayer* inner = Add(outer, Level("inner", 1));
    Add(inner, Draw("lost", Picture(4, 1, {kRed, kRed, kRed, kRed}), 0, 0));
    KRBitmap fresh(4, 1);
    faint->Composite(&fresh, 0, 0, 100, nullptr, false);
    EXPECT_EQ(Content(fresh), Pixels(4, 0)) << "50 x 1 / 100 truncates to 0";
    faint->Release();
}

TEST_F(ImageTree, HiddenLayersDrawNothingEvenTheirChildren)
{
    KRImageDrawLayer* hidden = Add(root, Draw("hidden", Picture(1, 1, {kRed}), 0, 0));
    Add(hidden, Draw("child", Picture(1, 1, {kGreen}), 1, 0));
    hidden->visible = 0;
    KRImageLevelLayer* group = Add(root, Level("group", 100));
    Add(group, Draw("grouped", Picture(1, 1, {kBlue}), 2, 0));
    group->visible = 0;
    // The children at 1 and 2 were not hidden themselves, so zeros there show that a hidden parent
    // cuts off its whole subtree.
    EXPECT_EQ(Compose(), Pixels(4, 0));
}

TEST_F(ImageTree, ACompressedTargetIsExpandedAndDrawnOn)
{
    Add(root, Draw("dot", Picture(1, 1, {kRed}), 2, 0));
    std::memcpy(target->GetPixels(), Pixels{kGreen, kGreen, kGreen, kGreen}.data(), 16);
    target->Compress();
    // Without this check the test could pass on an ordinary target and prove nothing about
    // expanding.
    ASSERT_TRUE(target->IsCompressed());
    EXPECT_EQ(Compose(), (Pixels{kGreen, kGreen, kRed, kGreen}));
    EXPECT_FALSE(target->IsCompressed()) << "the packed copy no longer matches the pixels";
}

TEST(KRImageDrawLayerTest, DetachingHandsOverThePictureOnce)
{
    VMString name("d");
    KRImageDrawLayer* layer = new KRImageDrawLayer(&name);
    EXPECT_EQ(layer->GetBitmap(true), nullptr);
    KRBitmap* picture = Picture(1, 1, {kRed});
    VMBitmapObject* object = new VMBitmapObject(&name);
    object->SetBitmap(picture);
    layer->SetBitmapObject(object);
    EXPECT_EQ(object->GetRefCount(), 2);
    layer->placement = VMRect(3, 4, 5, 6);

    EXPECT_EQ(layer->GetBitmap(false), picture);
    // Passing true moves the picture to the caller, who must delete it; passing false, as above,
    // merely looks. Detaching also drops the object and resets the placement, so a second call
    // finds nothing.
    EXPECT_EQ(layer->GetBitmap(true), picture);
    EXPECT_EQ(object->GetBitmap(), nullptr) << "taken out, not deleted with the object";
    EXPECT_EQ(object->GetRefCount(), 1) << "the layer let go of the object";
    EXPECT_EQ(layer->GetBitmapObject(), nullptr);
    EXPECT_EQ(layer->GetBitmap(true), nullptr);
    const VMRect& p = layer->placement;
    EXPECT_EQ((std::vector<int32_t>{p.left, p.top, p.right, p.bottom}), (std::vector<int32_t>{0, 0, -1, -1}));
    delete picture;
    object->Release();
    layer->Release();
}

TEST(KRImageLayerTreeTest, ReleasingTheRootReleasesLayersAndPictures)
{
    KRImageRootLayer* root = new KRImageRootLayer;
    VMString name("x");
    VMBitmapObject* object = new VMBitmapObject(&name);
    KRImageDrawLayer* draw = new KRImageDrawLayer(&name);
    draw->SetBitmapObject(object);
    VMObject* attached = new VMObject(&name);
    draw->SetAttachment(attached);
    root->InsertChild(-1, draw);
    draw->Release();
    EXPECT_EQ(draw->GetRefCount(), 1) << "the root's list is the only holder";
    // One reference is the test's and one the layer's; the test's keeps both objects alive for the
    // counts after the root is gone.
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(attached->GetRefCount(), 2);
    root->Release();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(attached->GetRefCount(), 1);
    object->Release();
    attached->Release();
}

TEST(KRImageLayerTreeTest, CopySharesPictureAndAttachmentButCloneIsAPlainNode)
{
    VMString name("src");
    KRImageDrawLayer* source = new KRImageDrawLayer(&name);
    VMBitmapObject* object = new VMBitmapObject(&name);
    source->SetBitmapObject(object);
    VMObject* attached = new VMObject(&name);
    source->SetAttachment(attached);
    source->blendMode = 3;
    source->opacity = 40;
    source->visible = 0;
    source->clipping = 1;
    source->flag15 = 1;
    source->flagsHigh = 0x1234;
    source->reserved = 9;
    source->offset = VMVector2(1.5f, -2.0f);
    source->placement = VMRect(1, 2, 3, 4);
    Add(source, Level("child", 100));

    VMString otherName("dst");
    KRImageDrawLayer* copy = new KRImageDrawLayer(&otherName);
    EXPECT_TRUE(copy->Copy(source));
    EXPECT_EQ(copy->GetHash(), otherName.GetTextHash()) << "a named source leaves the name alone";
    EXPECT_EQ(copy->GetBitmapObject(), object);
    // Held by the test, the source and the copy.
    EXPECT_EQ(object->GetRefCount(), 3);
    EXPECT_EQ(copy->GetAttachment(), attached);
    EXPECT_EQ(attached->GetRefCount(), 3);
    EXPECT_EQ((std::vector<int32_t>{copy->blendMode, copy->opacity, copy->visible, copy->clipping, copy->flag15,
                                    copy->flagsHigh, copy->reserved, copy->placement.left, copy->placement.bottom}),
              (std::vector<int32_t>{3, 40, 0, 1, 1, 0x1234, 9, 1, 4}));
    EXPECT_EQ(copy->offset.x, 1.5f);
    ASSERT_NE(copy->GetChild(0), nullptr);
    // The level layer added to the source comes over as a plain object layer, so it loses its
    // image layer kind.
    EXPECT_EQ(copy->GetChild(0)->GetClassId(), VMClassId::kObjectLayer) << "children arrive as clones";

    // Clone keeps the child list but not the image layer kind, the picture or the attachment,
    // unlike Copy into an existing draw layer.
    VMObjectLayer* clone = source->Clone(false);
    EXPECT_EQ(clone->GetClassId(), VMClassId::kObjectLayer);
    EXPECT_FALSE(clone->IsKindOf(KRImageLayerClassId::kLayer));
    EXPECT_EQ(clone->GetChildList()->GetCount(), 1);
    EXPECT_EQ(object->GetRefCount(), 3) << "a clone holds no picture";
    clone->Release();

    copy->Release();
    source->Release();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(attached->GetRefCount(), 1);
    object->Release();
    attached->Release();
}

TEST(KRImageLayerTreeTest, ClassIdentifiersAndKinds)
{
    using namespace KRImageLayerClassId;
    KRImageRootLayer* root = new KRImageRootLayer;
    KRImageLevelLayer* level = Level("l", 100);
    KRImageDrawLayer* draw = Draw("d", Picture(1, 1, {kRed}), 0, 0);
    // Class identifiers equal the text hash of the lower-case class name.
    EXPECT_EQ(root->GetClassId(), VMString("krimagerootlayer").GetTextHash());
    EXPECT_EQ(level->GetClassId(), VMString("krimagelevellayer").GetTextHash());
    EXPECT_EQ(draw->GetClassId(), VMString("krimagedrawlayer").GetTextHash());
    EXPECT_EQ(kLayer, VMString("krimagelayer").GetTextHash());
    EXPECT_EQ(root->GetHash(), VMString("root").GetTextHash());

    struct Case {
        VMObjectLayer* layer;
        uint32_t id;
        bool kind;
    };
    // Kinds follow the inheritance chain: a draw layer is also a level layer, a layer and an
    // object, while the root branches off at the layer and is no level.
    const Case cases[] = {
        {root, kRoot, true},   {root, kLayer, true},  {root, VMClassId::kObjectLayer, true},
        {root, VMClassId::kObject, true},             {root, kLevel, false},
        {level, kLevel, true}, {level, kLayer, true}, {level, kDraw, false},
        {level, kRoot, false}, {draw, kDraw, true},   {draw, kLevel, true},
        {draw, kLayer, true},  {draw, VMClassId::kObject, true},
        {draw, kRoot, false},  {draw, VMClassId::kBitmapObject, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.layer->GetClassId() << " of " << k.id);
        EXPECT_EQ(k.layer->IsKindOf(k.id), k.kind);
    }
    EXPECT_FALSE(root->IsClipping());
    level->clipping = 1;
    EXPECT_TRUE(level->IsClipping());
    // Asking for the level kind cannot separate these two, since a draw layer answers true to it
    // as well; IsDrawLayer can.
    EXPECT_TRUE(draw->IsDrawLayer());
    EXPECT_FALSE(level->IsDrawLayer());
    // These layers were never added to a parent, so each needs its own release.
    draw->Release();
    level->Release();
    root->Release();
}
