#include "foundation/value/VMObjectLayer.h"

#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

namespace {

// The words a path step may use in place of a name. Their hashes are the text hash of the word,
// so they match in any letter case, and they win over children of the same name.
constexpr uint32_t kWordRoot = VMClassIdOf("root");
constexpr uint32_t kWordParent = VMClassIdOf("parent");
constexpr uint32_t kWordSelf = VMClassIdOf("self");
constexpr uint32_t kWordUnit = VMClassIdOf("unit");

VMObjectLayer* AsLayer(VMValue* value)
{
    return static_cast<VMObjectLayer*>(value);
}

} // namespace

VMObjectLayer::VMObjectLayer(const VMString* text) : VMObject(nullptr), children(new VMObjectArray)
{
    if (text)
        SetName(text);
}

// Destroy has released everything; the destructor releases nothing of its own.
VMObjectLayer::~VMObjectLayer() = default;

void VMObjectLayer::ReleaseTree()
{
    if (linkTarget) {
        VMObjectLayer* held = linkTarget;
        linkTarget = nullptr;
        held->Release();
    }
    if (children) {
        VMObjectArray* held = children;
        children = nullptr;
        held->Release();
    }
}

void VMObjectLayer::Destroy()
{
    ReleaseTree();
    ReleaseMembers();
    delete this;
}

uint32_t VMObjectLayer::GetClassId() const
{
    return VMClassId::kObjectLayer;
}

bool VMObjectLayer::IsKindOf(uint32_t classId) const
{
    return classId == VMClassId::kObjectLayer || classId == VMClassId::kObject;
}

// A copy takes the other node's name only when that name is empty (keeping a hash read from a file
// as it is), and inserts clones of its children at their indexes among the children this node has.
// The clones are links when this node is itself a link, so a linked copy mirrors its target all
// the way down. A failed clone ends the copy; the clones inserted so far stay.
bool VMObjectLayer::Copy(const VMBase* from)
{
    if (!from || from == this)
        return true;
    if (!from->IsKindOf(VMClassId::kObjectLayer))
        return false;
    const VMObjectLayer* other = static_cast<const VMObjectLayer*>(from);
    if (other->name && other->name->GetLength() == 0) {
        if (!name)
            name = new VMString;
        name->Assign(other->name, 0, -1);
        nameHash = other->nameHash;
    }
    const bool link = IsLinkedNode();
    const int32_t n = other->children ? other->children->GetCount() : 0;
    for (int32_t i = 0; i < n; i++) {
        VMObjectLayer* c = AsLayer(other->children->GetAt(i));
        if (!c)
            continue;
        VMObjectLayer* clone = c->Clone(link);
        if (!clone)
            return false;
        const int32_t placed = InsertChild(i, clone);
        clone->Release();
        if (placed < 0)
            return false;
    }
    return true;
}

// A clone of a linked node links to the same target, never to the link, so chains of links do
// not form.
VMObjectLayer* VMObjectLayer::Clone(bool link)
{
    VMObjectLayer* node = new VMObjectLayer(name);
    const VMObjectLayer* source = this;
    if (linkTarget) {
        node->SetLinkTarget(linkTarget);
        source = linkTarget;
    } else if (link) {
        node->SetLinkTarget(this);
    }
    if (!node->Copy(source)) {
        node->Release();
        return nullptr;
    }
    return node;
}

bool VMObjectLayer::IsLinked() const
{
    return linkTarget != nullptr;
}

VMObjectLayer* VMObjectLayer::GetLinkTarget() const
{
    return linkTarget;
}

bool VMObjectLayer::IsLinkedNode() const
{
    return IsLinked();
}

void VMObjectLayer::SetLinkTarget(VMObjectLayer* target)
{
    if (target)
        target->AddRef();
    VMObjectLayer* old = linkTarget;
    linkTarget = target;
    if (old)
        old->Release();
}

VMObjectLayer* VMObjectLayer::GetLinkTargetOrSelf()
{
    return linkTarget ? linkTarget : this;
}

// The hash goes through GetName, so a subclass that presents another name is hashed by it.
uint32_t VMObjectLayer::SetName(const VMString* text)
{
    if (!name)
        name = new VMString;
    name->Assign(text, 0, -1);
    VMString* shown = GetName();
    nameHash = shown->GetTextHash();
    shown->Release();
    return nameHash;
}

VMString* VMObjectLayer::GetName()
{
    if (!name)
        return new VMString;
    name->AddRef();
    return name;
}

VMString* VMObjectLayer::GetPath()
{
    VMString* path = parent ? parent->GetPath() : new VMString("");
    VMString* own = GetName();
    VMString* joined = new VMString;
    joined->AssignConcat(path, "/");
    VMString* result = new VMString;
    result->AssignConcat(joined, own);
    joined->Release();
    own->Release();
    path->Release();
    return result;
}

// ---- Children -----------------------------------------------------------------------------------

VMObjectLayer* VMObjectLayer::GetChild(int32_t i) const
{
    if (!children || i < 0 || i >= children->GetCount())
        return nullptr;
    return AsLayer(children->GetAt(i));
}

VMObjectLayer* VMObjectLayer::GetFirstChild() const
{
    return GetChild(0);
}

VMObjectLayer* VMObjectLayer::GetLastChild() const
{
    return children ? GetChild(children->GetCount() - 1) : nullptr;
}

bool VMObjectLayer::SetChild(int32_t i, VMObjectLayer* child)
{
    if (!child || !children || !children->SetAt(i, child))
        return false;
    child->parent = this;
    return true;
}

int32_t VMObjectLayer::InsertChild(int32_t i, VMObjectLayer* child)
{
    if (!child || !children)
        return -1;
    const int32_t at = i < 0 ? children->Add(child) : children->InsertAt(i, child);
    if (at < 0)
        return -1;
    child->parent = this;
    return at;
}

bool VMObjectLayer::RemoveChild(int32_t i)
{
    if (!children || i < 0 || i >= children->GetCount())
        return false;
    children->RemoveAt(i, 1);
    return true;
}

// The elements are taken in before the old children go, so a list that shares elements with this
// node's own never drops a child's last reference on the way.
void VMObjectLayer::SetChildren(const VMObjectArray* list)
{
    if (!children || list == children)
        return;
    if (!list) {
        RemoveAllChildren();
        return;
    }
    if (!children->Assign(list, 0, -1))
        return;
    for (int32_t i = 0; i < children->GetCount(); i++) {
        if (VMObjectLayer* c = AsLayer(children->GetAt(i)))
            c->parent = this;
    }
}

void VMObjectLayer::RemoveAllChildren()
{
    if (children)
        children->SetSize(0);
}

int32_t VMObjectLayer::IndexOfChild(const VMObjectLayer* child) const
{
    return children && child ? children->IndexOf(child) : -1;
}

int32_t VMObjectLayer::FindChildByName(const VMString* text, int32_t start) const
{
    return text ? FindChildByHash(text->GetTextHash(), start) : -1;
}

int32_t VMObjectLayer::FindChildByHash(uint32_t hash, int32_t start) const
{
    const int32_t n = children ? children->GetCount() : 0;
    for (int32_t i = start < 0 ? 0 : start; i < n; i++) {
        const VMObjectLayer* c = GetChild(i);
        if (c && c->nameHash == hash)
            return i;
    }
    return -1;
}

VMObjectLayer* VMObjectLayer::GetNextChild(VMObjectLayer* after) const
{
    return after ? after->GetSibling(1) : GetFirstChild();
}

int32_t VMObjectLayer::IndexOfChildOfClass(uint32_t classId, const VMObjectLayer* child) const
{
    const int32_t i = IndexOfChild(child);
    return i >= 0 && child->GetClassId() == classId ? i : -1;
}

int32_t VMObjectLayer::FindChildByNameOfClass(uint32_t classId, const VMString* text, int32_t start) const
{
    return text ? FindChildByHashOfClass(classId, text->GetTextHash(), start) : -1;
}

int32_t VMObjectLayer::FindChildByHashOfClass(uint32_t classId, uint32_t hash, int32_t start) const
{
    const int32_t n = children ? children->GetCount() : 0;
    for (int32_t i = start < 0 ? 0 : start; i < n; i++) {
        const VMObjectLayer* c = GetChild(i);
        if (c && c->nameHash == hash && c->GetClassId() == classId)
            return i;
    }
    return -1;
}

bool VMObjectLayer::CloneChildrenInto(VMObjectArray* list) const
{
    if (!list || !children)
        return false;
    return list->AssignClones(children, false, 0, -1);
}

int32_t VMObjectLayer::CountDescendants() const
{
    const int32_t n = children ? children->GetCount() : 0;
    int32_t total = n;
    for (int32_t i = 0; i < n; i++) {
        if (const VMObjectLayer* c = GetChild(i))
            total += c->CountDescendants();
    }
    return total;
}

VMObjectLayer* VMObjectLayer::GetLastDescendant()
{
    VMObjectLayer* node = this;
    while (VMObjectLayer* last = node->GetLastChild())
        node = last;
    return node;
}

// ---- Ancestors and paths ------------------------------------------------------------------------

bool VMObjectLayer::IsRoot() const
{
    return parent == nullptr;
}

VMObjectLayer* VMObjectLayer::GetRoot()
{
    VMObjectLayer* node = this;
    while (node->parent)
        node = node->parent;
    return node;
}

VMObjectLayer* VMObjectLayer::GetUnit()
{
    return GetRoot();
}

VMObjectLayer* VMObjectLayer::GetParent() const
{
    return parent;
}

// "/name/..." starts at the unit, "//name/..." at the root; anything else at this node. Every
// step is resolved by hash, so names match in any ASCII letter case.
VMObjectLayer* VMObjectLayer::FindByPath(VMIndexList* found, const VMString* path)
{
    VMStringArray* steps = new VMStringArray;
    steps->SplitPath(path);
    const int32_t n = steps->GetCount();
    VMObjectLayer* node = this;
    if (n > 0) {
        auto step = [steps](int32_t i) { return static_cast<const VMString*>(steps->GetAt(i)); };
        int32_t first = 0;
        if (step(0)->GetLength() == 0) {
            if (n > 1 && step(1)->GetLength() == 0) {
                node = GetRoot();
                first = 2;
            } else {
                node = GetUnit();
                first = 1;
            }
        }
        for (int32_t i = first; i < n && node; i++)
            node = node->ResolvePathName(found, step(i)->GetTextHash());
    }
    steps->Release();
    return node;
}

VMObjectLayer* VMObjectLayer::ResolvePathName(VMIndexList* found, uint32_t hash)
{
    if (hash == kWordRoot)
        return GetRoot();
    if (hash == kWordParent)
        return GetParent();
    if (hash == kWordSelf)
        return this;
    if (hash == kWordUnit)
        return GetUnit();
    if (hash == nameHash)
        return this;
    const int32_t i = FindChildByHash(hash, 0);
    if (i < 0)
        return nullptr;
    if (found)
        found->Add(i);
    return GetChild(i);
}

bool VMObjectLayer::IsDescendantOf(const VMObjectLayer* ancestor) const
{
    for (const VMObjectLayer* p = parent; p; p = p->parent) {
        if (p == ancestor)
            return true;
    }
    return false;
}

// ---- Siblings -----------------------------------------------------------------------------------

int32_t VMObjectLayer::GetSiblingCount() const
{
    return parent && parent->children ? parent->children->GetCount() : 0;
}

VMObjectLayer* VMObjectLayer::GetSibling(int32_t offset)
{
    if (!parent)
        return nullptr;
    const int32_t own = parent->IndexOfChild(this);
    if (own < 0)
        return nullptr;
    const int64_t at = int64_t(own) + offset;
    return at < 0 || at > INT32_MAX ? nullptr : parent->GetChild(int32_t(at));
}

VMObjectLayer* VMObjectLayer::GetSiblingAt(int32_t where)
{
    if (!parent || where < 0 || where > 3)
        return nullptr;
    const int32_t own = parent->IndexOfChild(this);
    const int32_t last = GetSiblingCount() - 1;
    if (own < 0)
        return nullptr;
    switch (where) {
    case 0: return own > 0 ? parent->GetChild(0) : nullptr;
    case 1: return own > 0 ? parent->GetChild(own - 1) : nullptr;
    case 2: return own < last ? parent->GetChild(own + 1) : nullptr;
    default: return own < last ? parent->GetChild(last) : nullptr;
    }
}
