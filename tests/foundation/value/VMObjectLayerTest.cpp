/*
 * Exercises a reference-counted tree of named nodes: lookup by path, name, class and index, walks
 * in pre-order, edits of child lists, and cloning and copying. Many cases start from a five-node
 * tree that the fixture builds anew for each test and frees by releasing its root, because the
 * children are held by their parents' lists alone. Tests that check lifetimes keep extra
 * references and compare counts as these are dropped. Where a call hands out a string with a
 * reference, a helper copies the text and releases it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/value/VMObjectLayer.h"
#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

// A node that counts its deletion.
class WatchedLayer : public VMObjectLayer {
public:
    // The counter is written when the node dies, so it must outlive the node. One counter can
    // serve several nodes, since each deletion adds one.
    WatchedLayer(const char* text, int* deleted) : deleted(deleted)
    {
        VMString s(text);
        SetName(&s);
    }

protected:
    // Being protected, it keeps a test from deleting the node directly; the node has to end
    // through Release.
    ~WatchedLayer() override { ++*deleted; }

private:
    int* deleted;
};

// A node of another class, for the class-restricted searches and indexes.
class OtherLayer : public VMObjectLayer {
public:
    // The id is derived from the class name and is what the class-restricted calls below receive
    // as their filter.
    static constexpr uint32_t kId = VMClassIdOf("OtherLayer");
    using VMObjectLayer::VMObjectLayer;
    uint32_t GetClassId() const override { return kId; }
};

// Returns a node with one reference, owned by the caller. The name string dies at the return, so
// the node has to hold the text in a string of its own.
VMObjectLayer* Node(const char* text)
{
    VMString s(text);
    return new VMObjectLayer(&s);
}

// Adds child at the end of parent's list and drops the creator's reference, as the tree's builders
// do: the list is then the only holder.
VMObjectLayer* Attach(VMObjectLayer* parent, VMObjectLayer* child)
{
    // The insertion must come before the release: the list's reference raises the count to 2 and
    // the release lowers it to 1. In the other order the child would be destroyed before it got
    // into the list. The returned pointer is borrowed and lasts as long as the tree holds the
    // node.
    parent->InsertChild(-1, child);
    child->Release();
    return child;
}

// Uses up one reference, so the caller must own one. The text is copied first because the release
// may destroy the string, and null data becomes "" because std::string must not be built from a
// null pointer.
std::string TakeText(VMString* s)
{
    std::string text(s->GetData() ? s->GetData() : "", size_t(s->GetLength()));
    s->Release();
    return text;
}

std::vector<int32_t> Entries(const VMIndexList& list)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < list.GetCount(); i++)
        v.push_back(list.GetAt(i));
    return v;
}

// Keeps the given order, which matters for index paths: List({1, 0}) means child 1, then child 0
// of that node.
VMIndexList List(std::initializer_list<int32_t> entries)
{
    VMIndexList list;
    for (int32_t e : entries)
        list.Add(e);
    return list;
}

// root
//   x          (child 0)
//   a          (child 1)
//     c        (child 0)
//     b        (child 1)
class NamedTree : public ::testing::Test {
protected:
    // The order of these calls fixes the indexes that the tests spell out. With x before a and c
    // before b, node b has the index path {1, 1} and the pre-order is root, x, a, c, b.
    void SetUp() override
    {
        root = Node("root");
        x = Attach(root, Node("x"));
        a = Attach(root, Node("a"));
        c = Attach(a, Node("c"));
        b = Attach(a, Node("b"));
    }
    // Only the root carries a reference of the fixture; its release takes the rest of the tree
    // along.
    void TearDown() override { root->Release(); }

    VMObjectLayer* Find(VMObjectLayer* from, const char* path, VMIndexList* found = nullptr)
    {
        VMString s(path);
        return from->FindByPath(found, &s);
    }

    // Apart from root these are borrowed pointers. A test that takes one of the nodes out of the
    // tree needs a reference of its own to go on using it.
    VMObjectLayer* root = nullptr;
    VMObjectLayer* x = nullptr;
    VMObjectLayer* a = nullptr;
    VMObjectLayer* c = nullptr;
    VMObjectLayer* b = nullptr;
};

} // namespace

TEST_F(NamedTree, PathsResolveFromAnyNode)
{
    EXPECT_EQ(TakeText(b->GetPath()), "/root/a/b");
    EXPECT_EQ(TakeText(root->GetPath()), "/root");
    struct Case {
        VMObjectLayer* from;
        const char* path;
        VMObjectLayer* expected;
    };
    // A leading slash starts at the root whatever node is asked, while other paths start at the
    // node itself. Case is ignored, an empty path gives the starting node, a trailing slash
    // changes nothing, and "unit" lands on the root here. A step with no match, or "parent" at the
    // root, gives null.
    const Case cases[] = {
        {root, "/root/a/b", b}, {a, "/root/a/b", b},  {b, "/root/a/b", b},    {x, "/root/a/b", b},
        {root, "a/b", b},       {root, "", root},      {b, "", b},            {b, "/", root},
        {c, "//a", a},          {root, "parent", nullptr}, {b, "parent", a},  {root, "Self/A", a},
        {b, "ROOT/x", x},       {c, "unit/a/c", c},    {root, "a/nope", nullptr}, {root, "a/b/", b},
        {b, "parent/parent/x", x},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(Find(k.from, k.path), k.expected);
    }
    // A null path behaves like an empty one, and the list of indexes may be left out.
    EXPECT_EQ(root->FindByPath(nullptr, nullptr), root);
}

// The list records the child steps taken and is not always the index path of the result. In
// "self/a/parent/a/c" the words add nothing and the three child steps give 1, 1 and 0, though c
// itself lies at {1, 0}. A failed path keeps what it had resolved, as "a/missing" leaves {1}, so
// the returned node tells success, not the list.
TEST_F(NamedTree, OnlyChildStepsAppendTheirIndex)
{
    struct Case {
        VMObjectLayer* from;
        const char* path;
        std::vector<int32_t> found;
    };
    const Case cases[] = {
        {root, "/root/a/b", {1, 1}},       {root, "self/a/parent/a/c", {1, 1, 0}},
        {a, "a/b", {1}},                   {b, "/root/unit/x", {0}},
        {root, "a/missing", {1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        VMIndexList found;
        Find(k.from, k.path, &found);
        EXPECT_EQ(Entries(found), k.found);
    }
}

// At the root the word "parent" gives null and does not fall back to the child, so such a child
// has to be reached by name search or index. The new child gets index 2 because x and a come
// before it.
TEST_F(NamedTree, WordsWinOverChildNamesAndANodeAnswersItsOwnName)
{
    VMObjectLayer* named = Attach(root, Node("Parent"));
    EXPECT_EQ(Find(root, "parent"), nullptr) << "the word, not the child of that name";
    VMString text("parent");
    EXPECT_EQ(root->FindChildByName(&text, 0), 2) << "by name the child is there";
    EXPECT_EQ(root->GetChild(2), named);
    EXPECT_EQ(Find(a, "a"), a) << "a node named a without a child a answers with itself";
    EXPECT_EQ(Find(b, "B"), b);
}

// Each node adds a slash and its name, even when the name is empty. The root therefore yields "/"
// and its child "//a", with the empty name still visible between the slashes.
TEST(VMObjectLayerPath, AnEmptyRootNameStillSeparatesItsChildren)
{
    VMObjectLayer* root = new VMObjectLayer;
    VMObjectLayer* a = Attach(root, Node("a"));
    EXPECT_EQ(TakeText(root->GetPath()), "/");
    EXPECT_EQ(TakeText(a->GetPath()), "//a");
    root->Release();
}

TEST_F(NamedTree, TreeIndexesAndCounts)
{
    const std::vector<VMObjectLayer*> preorder = {root, x, a, c, b};
    // Position to node and node to position must be inverses over the whole pre-order, with the
    // root at 0.
    for (size_t i = 0; i < preorder.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(preorder[i]->GetTreeIndex(nullptr), int32_t(i));
        EXPECT_EQ(root->GetNodeByTreeIndex(int32_t(i), nullptr), preorder[i]);
    }
    // A node's index is one more than its parent's plus the sizes of the subtrees of its earlier
    // siblings: for a that is 0 + 1 + 1 = 2.
    EXPECT_EQ(a->GetTreeIndex(nullptr), 1 + x->CountNodes());
    EXPECT_EQ(root->GetNodeByTreeIndex(5, nullptr), nullptr);
    // With a stop, counting begins at the stop's child on the way to the node: a is 0, c is 1, b
    // is 2. When the stop is the direct parent, the node is that child itself and gets 0.
    EXPECT_EQ(b->GetTreeIndex(root), 2) << "position below the stop's child that holds it (a at 0)";
    EXPECT_EQ(b->GetTreeIndex(a), 0);
    EXPECT_EQ(root->CountNodes(), 5);
    EXPECT_EQ(root->CountDescendants(), 4);
    EXPECT_EQ(c->CountNodes(), 1);
    EXPECT_EQ(c->CountDescendants(), 0);
}

// A stop that is not an ancestor walked on past the root and dereferenced its null parent.
TEST_F(NamedTree, TreeIndexWithAStopOutsideTheAncestorsIsMinusOne)
{
    // Three kinds of stop that the climb to the root does not meet: a node in a sibling branch, a
    // descendant, and a node of another tree.
    EXPECT_EQ(b->GetTreeIndex(x), -1);
    EXPECT_EQ(a->GetTreeIndex(c), -1);
    VMObjectLayer* stranger = Node("stranger");
    EXPECT_EQ(root->GetTreeIndex(stranger), -1);
    // No list holds this node, so the fixture's teardown would not free it.
    stranger->Release();
}

TEST(VMObjectLayerCounts, LoneNodeAndRootWithTwoLeaves)
{
    VMObjectLayer* lone = Node("lone");
    EXPECT_EQ(lone->CountNodes(), 1);
    EXPECT_EQ(lone->CountDescendants(), 0);
    EXPECT_EQ(lone->GetTreeIndex(nullptr), 0);
    Attach(lone, Node("p"));
    Attach(lone, Node("q"));
    EXPECT_EQ(lone->CountNodes(), 3);
    EXPECT_EQ(lone->CountDescendants(), 2);
    lone->Release();
}

// Null starts a walk and a null result ends it. The node the walk is called on is left out in both
// directions, so the backward list is the exact reverse of the forward one.
TEST_F(NamedTree, PreOrderWalksForwardAndBack)
{
    std::vector<VMObjectLayer*> forward;
    for (VMObjectLayer* n = root->GetNextInTree(nullptr, true); n; n = root->GetNextInTree(n, true))
        forward.push_back(n);
    EXPECT_EQ(forward, (std::vector<VMObjectLayer*>{x, a, c, b}));

    std::vector<VMObjectLayer*> backward;
    for (VMObjectLayer* n = root->GetPreviousInTree(nullptr); n; n = root->GetPreviousInTree(n))
        backward.push_back(n);
    EXPECT_EQ(backward, (std::vector<VMObjectLayer*>{b, c, a, x}));

    // Skipping a's subtree leaves nothing, because a is the root's last child. For x, a leaf, the
    // flag makes no difference and a follows.
    EXPECT_EQ(root->GetNextInTree(a, false), nullptr) << "descend false skips a's subtree";
    EXPECT_EQ(root->GetNextInTree(x, false), a);
    EXPECT_EQ(a->GetNextInTree(b, true), nullptr) << "the walk stays inside the subtree";
    EXPECT_EQ(a->GetNextInTree(a, true), c);
    EXPECT_EQ(a->GetNextInTree(a, false), nullptr) << "not on to a's sibling outside the subtree";
    EXPECT_EQ(a->GetNextInTree(b, false), nullptr);
    // Here x lies outside b's subtree, so the climb does not meet b and x's next sibling is
    // returned. The walk stays inside the subtree only when the given node belongs to it.
    EXPECT_EQ(b->GetNextInTree(x, false), a) << "misuse: no walk past the root, no crash";
    EXPECT_EQ(b->GetNextInTree(root, false), nullptr);
    // The node before c in pre-order is a itself, which its own walk leaves out.
    EXPECT_EQ(a->GetPreviousInTree(c), nullptr);
    EXPECT_EQ(a->GetPreviousInTree(a), nullptr);
}

TEST_F(NamedTree, SearchesByNameInPreOrder)
{
    // The capital letter shows that the name search ignores case. The pre-order is now root, x, a,
    // c, second, b, so the deeper match comes first.
    VMObjectLayer* second = Attach(c, Node("B"));
    VMString name("b");
    EXPECT_EQ(root->FindNextByName(&name, nullptr), second) << "c's child comes before a's second child";
    EXPECT_EQ(root->FindNextByName(&name, second), b);
    EXPECT_EQ(root->FindNextByName(&name, b), nullptr);
    EXPECT_EQ(root->FindPreviousByName(&name, nullptr), b);
    EXPECT_EQ(root->FindPreviousByName(&name, b), second);
    EXPECT_EQ(root->FindNextByName(nullptr, nullptr), nullptr);

    VMString rootName("ROOT");
    EXPECT_EQ(root->FindNextByName(&rootName, nullptr), nullptr) << "the node itself is not after anything";
    // The InTree searches include the node they are called on, unlike the Next searches. A start
    // node, as in the last check below, makes the search go on behind it.
    EXPECT_EQ(root->FindInTreeByName(&rootName, nullptr), root);
    EXPECT_EQ(root->FindInTreeByName(&name, nullptr), second);
    EXPECT_EQ(root->FindInTreeByNameOfClass(OtherLayer::kId, &name, nullptr), nullptr);
    EXPECT_EQ(root->FindInTreeByNameOfClass(VMClassId::kObjectLayer, &name, second), b);
}

TEST_F(NamedTree, SiblingsAtTheEnds)
{
    struct Case {
        VMObjectLayer* node;
        int32_t where;
        VMObjectLayer* expected;
    };
    // With two children, 0 and 1 give the sibling before and 2 and 3 the one after. At the ends,
    // for other values of where, and for a node without a parent the answer is null.
    const Case cases[] = {{x, 0, nullptr}, {x, 1, nullptr}, {x, 2, a},       {x, 3, a},       {a, 0, x},
                          {a, 1, x},       {a, 2, nullptr}, {a, 3, nullptr}, {a, 4, nullptr}, {a, -1, nullptr},
                          {root, 0, nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        EXPECT_EQ(k.node->GetSiblingAt(k.where), k.expected);
    }
    // GetSibling takes an offset from the node, so 0 is the node itself and -1 the one before. The
    // root gets null even for 0, as it has no parent's list to look in.
    EXPECT_EQ(a->GetSibling(0), a);
    EXPECT_EQ(a->GetSibling(-1), x);
    EXPECT_EQ(a->GetSibling(1), nullptr);
    EXPECT_EQ(root->GetSibling(0), nullptr);
    // The count includes the node itself: c and b make 2.
    EXPECT_EQ(c->GetSiblingCount(), 2);
    EXPECT_EQ(root->GetSiblingCount(), 0);
}

TEST(VMObjectLayerChildren, ListsHoldOneReferenceAndReleaseTheirChildren)
{
    int deleted = 0;
    VMObjectLayer* root = Node("root");
    WatchedLayer* p = new WatchedLayer("p", &deleted);
    WatchedLayer* q = new WatchedLayer("q", &deleted);
    EXPECT_EQ(root->InsertChild(-1, p), 0);
    EXPECT_EQ(p->GetRefCount(), 2) << "the creator's and the list's";
    EXPECT_EQ(p->GetParent(), root);
    // Inserting at 0 moves p to index 1. The null child in the next calls is refused and leaves
    // the list alone.
    EXPECT_EQ(root->InsertChild(0, q), 0);
    EXPECT_EQ(root->GetChild(1), p);
    EXPECT_EQ(root->InsertChild(0, nullptr), -1);
    EXPECT_FALSE(root->SetChild(0, nullptr));
    // From here the list alone holds q, while p keeps its creator's reference so that it survives
    // its removal below.
    q->Release();

    EXPECT_FALSE(root->RemoveChild(5));
    EXPECT_EQ(root->GetChild(0), q);
    EXPECT_TRUE(root->RemoveChild(1));
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(p->GetParent(), root) << "removal leaves the parent field as it was";
    EXPECT_EQ(deleted, 0);

    // The list holds only q at this point, so setting index 3 leaves slots 1 and 2 empty. Code
    // that goes through children must therefore expect null entries.
    EXPECT_TRUE(root->SetChild(3, p));
    EXPECT_EQ(root->GetChild(1), nullptr) << "the list grew with empty slots up to 3";
    EXPECT_EQ(root->GetLastChild(), p);
    EXPECT_EQ(p->GetRefCount(), 2);
    p->Release();

    root->Release();
    EXPECT_EQ(deleted, 2) << "releasing the root destroys the children the lists held alone";
}

TEST(VMObjectLayerChildren, SetChildrenTakesAListAndParentsItsElements)
{
    VMObjectLayer* root = Node("root");
    VMObjectLayer* old = Attach(root, Node("old"));
    // The extra reference keeps the old child alive after SetChildren drops it, so that its count
    // can still be read.
    old->AddRef();
    VMObjectArray* list = new VMObjectArray;
    VMObjectLayer* p = Node("p");
    list->Add(p);
    list->Add(nullptr);
    // The elements go into the node's own list and the given one stays with the caller, hence the
    // count of 3 for p. The null element keeps its slot and counts towards the 2.
    root->SetChildren(list);
    EXPECT_EQ(root->GetChildList()->GetCount(), 2);
    EXPECT_EQ(root->GetChild(0), p);
    EXPECT_EQ(p->GetParent(), root);
    EXPECT_EQ(p->GetRefCount(), 3) << "creator, list and children";
    EXPECT_EQ(old->GetRefCount(), 1) << "the old child was dropped";
    // Emptying the child list before reading the argument would lose the children here, since both
    // are the same list.
    root->SetChildren(root->GetChildList());
    EXPECT_EQ(root->GetChild(0), p) << "its own list changes nothing";
    list->Release();
    p->Release();
    old->Release();
    root->Release();
}

// The number is one more than the largest that follows the base name in any node below, at any
// depth. A name without a number, such as "Layer" or "Layerx", adds nothing, and here case
// matters: "layer40" is ignored, so 2 and 10 give "Layer11".
TEST(VMObjectLayerUniqueName, OneMoreThanTheLargestNumberBelow)
{
    VMObjectLayer* root = Node("Layer7");
    VMString* fresh = root->MakeUniqueName("Layer");
    EXPECT_EQ(TakeText(fresh), "Layer1") << "the node's own name does not count";
    Attach(root, Node("Layer2"));
    VMObjectLayer* group = Attach(root, Node("Layer"));
    Attach(group, Node("Layer10"));
    Attach(root, Node("Layerx"));
    Attach(root, Node("layer40"));
    EXPECT_EQ(TakeText(root->MakeUniqueName("Layer")), "Layer11");
    // This is the largest 32-bit signed value, so adding one needs a wider type.
    Attach(root, Node("Layer2147483647"));
    EXPECT_EQ(TakeText(root->MakeUniqueName("Layer")), "Layer2147483648") << "no wrap to a negative number";
    root->Release();
}

TEST(VMObjectLayerClone, LinksFollowTheFirstTargetAndClonesOwnOneReference)
{
    VMObjectLayer* source = Node("source");
    VMObjectLayer* child = Attach(source, Node("child"));

    // Cloning with true makes each copy refer to the node it came from and hold a reference to it,
    // at every level. The names are copied too, which is why the linked child's path reads like
    // the original's.
    VMObjectLayer* linked = source->Clone(true);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetRefCount(), 1);
    EXPECT_EQ(linked->GetLinkTarget(), source);
    EXPECT_EQ(source->GetRefCount(), 2) << "the link holds one reference";
    ASSERT_NE(linked->GetChild(0), nullptr);
    EXPECT_EQ(linked->GetChild(0)->GetLinkTarget(), child) << "children of a link are links";
    EXPECT_EQ(linked->GetChild(0)->GetParent(), linked);
    EXPECT_EQ(TakeText(linked->GetChild(0)->GetPath()), "/source/child");

    // The flag makes no difference once the source is itself a link: the copy takes over the
    // link's target, so no chains form. Each pass releases its clone, which also gives back the
    // references to the targets.
    for (bool link : {false, true}) {
        SCOPED_TRACE(link);
        VMObjectLayer* again = linked->Clone(link);
        EXPECT_EQ(again->GetLinkTarget(), source) << "never a link to a link";
        EXPECT_EQ(again->GetChild(0)->GetLinkTarget(), child);
        again->Release();
    }

    // Without the flag the copy is deep and independent: its child is a new node and neither is
    // linked.
    VMObjectLayer* plain = source->Clone(false);
    EXPECT_FALSE(plain->IsLinked());
    EXPECT_FALSE(plain->GetChild(0)->IsLinked());
    EXPECT_NE(plain->GetChild(0), child);

    VMObjectArray* list = new VMObjectArray;
    // Each clone ends up with the list's reference alone, so releasing the list destroys the
    // clones and leaves the source's children untouched.
    EXPECT_TRUE(source->CloneChildrenInto(list));
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NE(list->GetAt(0), child);
    EXPECT_EQ(static_cast<VMObjectLayer*>(list->GetAt(0))->GetRefCount(), 1) << "the list's reference only";
    list->Release();

    plain->Release();
    linked->Release();
    // What remains is the test's own reference to source and, for child, the one in source's list.
    EXPECT_EQ(source->GetRefCount(), 1) << "releasing the link let go of its target";
    EXPECT_EQ(child->GetRefCount(), 1);
    source->Release();
}

TEST(VMObjectLayerCopy, TakesANameOnlyWhenItIsEmptyAndInsertsClonesAtTheirIndexes)
{
    VMObjectLayer* to = Node("to");
    Attach(to, Node("kept"));
    VMObjectLayer* from = Node("from");
    Attach(from, Node("first"));
    Attach(from, Node("second"));
    // The clones go in at the indexes they had in the source, 0 and 1, which pushes the existing
    // child to 2. The target keeps its name because the source's name is not empty.
    EXPECT_TRUE(to->Copy(from));
    EXPECT_EQ(to->GetHash(), VMString("to").GetTextHash());
    ASSERT_EQ(to->GetChildList()->GetCount(), 3);
    EXPECT_EQ(TakeText(to->GetChild(0)->GetName()), "first");
    EXPECT_EQ(TakeText(to->GetChild(1)->GetName()), "second");
    EXPECT_EQ(TakeText(to->GetChild(2)->GetName()), "kept");

    VMObjectLayer* unnamed = new VMObjectLayer;
    VMString empty("");
    // Stores a hash that does not come from the text, so the checks below can tell a copied hash
    // from a recomputed one.
    unnamed->SetNameHash(&empty, 0x12345678u);
    EXPECT_TRUE(to->Copy(unnamed));
    EXPECT_EQ(to->GetHash(), 0x12345678u) << "the stored hash of an empty name is taken as it is";
    EXPECT_EQ(TakeText(to->GetName()), "");
    EXPECT_FALSE(to->Copy(&empty)) << "a string is no tree";
    unnamed->Release();
    from->Release();
    to->Release();
}

TEST_F(NamedTree, IndexPathsNameNodesFromTheRootDown)
{
    VMIndexList path;
    // An index path lists child indexes from the root down, and the return value is its length: b
    // is child 1 of child 1, so 2. The root empties the list and gives 0, and so does a null list,
    // whatever the depth.
    EXPECT_EQ(b->GetIndexPath(&path), 2);
    EXPECT_EQ(Entries(path), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(root->GetIndexPath(&path), 0);
    EXPECT_EQ(path.GetCount(), 0);
    EXPECT_EQ(b->GetIndexPath(nullptr), 0);

    const VMIndexList toB = List({1, 1}), missing = List({1, 7}), empty, toC = List({1, 0});
    // The second argument is the index of the last entry to follow, with -1 for the whole path; 0
    // stops after the first step, at a. The third decides whether an empty or null path means the
    // node itself or null.
    EXPECT_EQ(root->FindByIndexPath(&toB, -1, false), b);
    EXPECT_EQ(root->FindByIndexPath(&toB, 0, false), a);
    EXPECT_EQ(root->FindByIndexPath(&missing, -1, false), nullptr);
    EXPECT_EQ(root->FindByIndexPath(&empty, -1, true), root);
    EXPECT_EQ(root->FindByIndexPath(&empty, -1, false), nullptr);
    EXPECT_EQ(root->FindByIndexPath(nullptr, -1, true), root);
    EXPECT_EQ(root->FindParentByIndexPath(&toC), a);

    path.SetCount(0);
    EXPECT_TRUE(root->FindIndexPathTo(&path, b));
    EXPECT_EQ(Entries(path), (std::vector<int32_t>{1, 1}));
    EXPECT_FALSE(a->FindIndexPathTo(nullptr, x));

    struct Valid {
        std::vector<int32_t> entries;
        bool forInsert;
        bool expected;
    };
    // For an insertion the last entry may equal the number of children: a has two, so {1, 2} is
    // valid and {1, 3} is not. The parent must exist, which rules out {5, 0}, but it may be a
    // leaf, as in {0, 0}. Here -1 does not mean the end of the list, unlike in InsertChild.
    const Valid valid[] = {{{1, 1}, false, true}, {{1, 2}, false, false}, {{1, 2}, true, true},
                           {{1, 3}, true, false}, {{}, true, false},      {{2}, true, true},
                           {{0, 0}, true, true},  {{5, 0}, true, false},  {{-1}, true, false}};
    for (const Valid& v : valid) {
        SCOPED_TRACE(::testing::PrintToString(v.entries) + (v.forInsert ? " insert" : ""));
        VMIndexList list;
        for (int32_t e : v.entries)
            list.Add(e);
        EXPECT_EQ(root->IsValidIndexPath(&list, v.forInsert), v.expected);
    }
}

TEST_F(NamedTree, EditsByIndexPath)
{
    // These paths rely on the order of the edits: a holds d or e, then c and b when past is used,
    // so {1, 3} is exactly one behind the last child.
    const VMIndexList first = List({1, 0}), empty, noParent = List({4, 0}), past = List({1, 3}), far = List({1, 9});
    VMObjectLayer* d = Node("d");
    EXPECT_EQ(root->InsertChildByIndexPath(&first, d), 0);
    EXPECT_EQ(a->GetChild(0), d);
    EXPECT_EQ(d->GetParent(), a);
    EXPECT_EQ(root->InsertChildByIndexPath(&empty, d), -1);
    EXPECT_EQ(root->InsertChildByIndexPath(&noParent, d), -1);
    VMObjectLayer* e = Node("e");
    EXPECT_TRUE(root->SetChildByIndexPath(&first, e));
    EXPECT_EQ(a->GetChild(0), e);
    EXPECT_EQ(d->GetRefCount(), 1) << "the replaced child lost the list's reference";
    // Unlike SetChild, which grows the list with empty slots, the variant by path refuses an index
    // without a child.
    EXPECT_FALSE(root->SetChildByIndexPath(&past, d)) << "replacing needs an existing child";
    EXPECT_TRUE(root->RemoveChildByIndexPath(&first));
    EXPECT_EQ(a->GetChild(0), c);
    EXPECT_EQ(e->GetRefCount(), 1);
    EXPECT_FALSE(root->RemoveChildByIndexPath(&far));
    e->Release();
    d->Release();
}

TEST_F(NamedTree, PathsBeforeAndAfterARemoval)
{
    struct After {
        VMObjectLayer* node;
        bool result;
        std::vector<int32_t> path;
    };
    // The result is the path, counted after the removal, of the node that takes over: the next
    // sibling, which moves into the freed index, else the previous one. Removing c brings b to {1,
    // 0}; removing b leaves c there. The root has no successor and gives false. Nothing is removed
    // by the call, so all rows share one tree.
    const After after[] = {{c, true, {1, 0}}, {b, true, {1, 0}}, {x, true, {0}}, {a, true, {0}}, {root, false, {}}};
    for (const After& k : after) {
        SCOPED_TRACE(k.node->GetTreeIndex(nullptr));
        VMIndexList path;
        EXPECT_EQ(k.node->GetIndexPathAfterRemoval(&path), k.result);
        EXPECT_EQ(Entries(path), k.path);
        EXPECT_EQ(k.node->GetIndexPathAfterRemoval(nullptr), k.result);
    }
    VMObjectLayer* only = Attach(x, Node("only"));
    VMIndexList parentPath;
    EXPECT_TRUE(only->GetIndexPathAfterRemoval(&parentPath));
    EXPECT_EQ(Entries(parentPath), (std::vector<int32_t>{0})) << "an only child hands over to its parent";

    struct Adjust {
        VMObjectLayer* node;
        std::vector<int32_t> removed;
        std::vector<int32_t> path;
    };
    // An entry drops by one only when the removed node is an earlier sibling of the node or of one
    // of its ancestors. For b at {1, 1}, removing {1, 0} gives {1, 0} and removing {0} gives {0,
    // 1}. Later siblings, other branches, nodes below b and an empty path change nothing.
    const Adjust adjust[] = {{b, {1, 0}, {1, 0}}, {b, {0}, {0, 1}}, {c, {1, 1}, {1, 0}},
                             {b, {0, 0}, {1, 1}}, {b, {1, 1, 0}, {1, 1}}, {b, {}, {1, 1}}};
    for (const Adjust& k : adjust) {
        SCOPED_TRACE(::testing::PrintToString(k.removed));
        VMIndexList removed;
        for (int32_t e : k.removed)
            removed.Add(e);
        VMIndexList path;
        EXPECT_TRUE(k.node->AdjustIndexPathForRemoval(&path, &removed));
        EXPECT_EQ(Entries(path), k.path);
    }
}

// The root has children p, plain and q; p has one child of the class and plain hides another. As
// all but plain share a name, class and position alone decide the results.
TEST(VMObjectLayerClass, IndexesOverOneClassStopAtAForeignAncestor)
{
    const uint32_t id = OtherLayer::kId;
    VMString n("n");
    VMObjectLayer* root = new OtherLayer(&n);
    VMObjectLayer* p = Attach(root, new OtherLayer(&n));
    VMObjectLayer* plain = Attach(root, Node("plain"));
    VMObjectLayer* q = Attach(root, new OtherLayer(&n));
    VMObjectLayer* hidden = Attach(plain, new OtherLayer(&n));
    Attach(p, new OtherLayer(&n));

    // The count runs through nodes of the class only, so it takes root, p, p's child and q but
    // does not look below plain.
    EXPECT_EQ(root->CountNodesOfClass(id), 4);
    EXPECT_EQ(plain->CountNodesOfClass(id), 0);
    EXPECT_EQ(q->GetTreeIndexOfClass(id), 3) << "root, p, p's child, then q";
    EXPECT_EQ(hidden->GetTreeIndexOfClass(id), -1) << "below a node of another class";
    EXPECT_EQ(plain->GetTreeIndexOfClass(id), -1);
    EXPECT_EQ(root->GetNodeByTreeIndexOfClass(id, 3, nullptr), q);
    EXPECT_EQ(root->GetNodeByTreeIndexOfClass(id, 4, nullptr), nullptr);
    // The index is the place in the full child list, where plain counts too, so q is 2 and not 1.
    EXPECT_EQ(root->IndexOfChildOfClass(id, q), 2);
    EXPECT_EQ(root->IndexOfChildOfClass(id, plain), -1);
    // Starting at 1 passes over p, and plain at 1 is of another class, so q is found.
    EXPECT_EQ(root->FindChildByNameOfClass(id, &n, 1), 2);
    EXPECT_EQ(root->FindChildByHashOfClass(VMClassId::kObjectLayer, VMString("PLAIN").GetTextHash(), 0), 1);
    // An OtherLayer still counts as its base class, although GetClassId answers with its own id.
    EXPECT_TRUE(root->IsKindOf(VMClassId::kObjectLayer));
    EXPECT_TRUE(hidden->IsDescendantOf(root));
    EXPECT_FALSE(root->IsDescendantOf(root));
    root->Release();
}
