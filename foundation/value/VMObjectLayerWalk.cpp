// The pre-order walks, tree indexes and index paths of VMObjectLayer.

#include "foundation/value/VMObjectLayer.h"

#include "foundation/value/VMString.h"
#include "foundation/value/VMValueArray.h"

bool VMIndexList::SetCount(int32_t n)
{
    return n >= 0 && entries.SetSize(n);
}

bool VMIndexList::InsertFront(int32_t value)
{
    return entries.InsertAt(0, value) >= 0;
}

bool VMIndexList::Add(int32_t value)
{
    return entries.Add(value) >= 0;
}

// ---- Pre-order walks ----------------------------------------------------------------------------

// current must lie below this node. This node itself ends the walk instead of stepping to its own
// sibling, and a node outside the subtree climbs at most to its root instead of past it.
VMObjectLayer* VMObjectLayer::GetNextInTree(VMObjectLayer* current, bool descend)
{
    if (!current)
        return descend ? GetFirstChild() : nullptr;
    if (descend) {
        if (VMObjectLayer* first = current->GetFirstChild())
            return first;
    }
    while (current && current != this) {
        if (VMObjectLayer* next = current->GetSibling(1))
            return next;
        current = current->parent;
    }
    return nullptr;
}

VMObjectLayer* VMObjectLayer::GetPreviousInTree(VMObjectLayer* current)
{
    if (current == this)
        return nullptr;
    VMObjectLayer* r = nullptr;
    if (!current)
        r = GetLastDescendant();
    else if (VMObjectLayer* previous = current->GetSibling(-1))
        r = previous->GetLastDescendant();
    else
        r = current->parent;
    return r == this ? nullptr : r;
}

VMObjectLayer* VMObjectLayer::FindNextByName(const VMString* text, VMObjectLayer* from)
{
    return text ? FindNextByHash(text->GetTextHash(), from) : nullptr;
}

VMObjectLayer* VMObjectLayer::FindPreviousByName(const VMString* text, VMObjectLayer* from)
{
    return text ? FindPreviousByHash(text->GetTextHash(), from) : nullptr;
}

VMObjectLayer* VMObjectLayer::FindNextByHash(uint32_t hash, VMObjectLayer* from)
{
    for (VMObjectLayer* n = GetNextInTree(from, true); n; n = GetNextInTree(n, true)) {
        if (n->nameHash == hash)
            return n;
    }
    return nullptr;
}

VMObjectLayer* VMObjectLayer::FindPreviousByHash(uint32_t hash, VMObjectLayer* from)
{
    for (VMObjectLayer* n = GetPreviousInTree(from); n; n = GetPreviousInTree(n)) {
        if (n->nameHash == hash)
            return n;
    }
    return nullptr;
}

VMObjectLayer* VMObjectLayer::FindInTreeByName(const VMString* text, VMObjectLayer* from)
{
    return text ? FindInTreeByHash(text->GetTextHash(), from) : nullptr;
}

VMObjectLayer* VMObjectLayer::FindInTreeByHash(uint32_t hash, VMObjectLayer* from)
{
    if (!from && nameHash == hash)
        return this;
    return FindNextByHash(hash, from);
}

VMObjectLayer* VMObjectLayer::FindInTreeByNameOfClass(uint32_t classId, const VMString* text, VMObjectLayer* from)
{
    return text ? FindInTreeByHashOfClass(classId, text->GetTextHash(), from) : nullptr;
}

VMObjectLayer* VMObjectLayer::FindInTreeByHashOfClass(uint32_t classId, uint32_t hash, VMObjectLayer* from)
{
    if (!from && nameHash == hash && GetClassId() == classId)
        return this;
    for (VMObjectLayer* n = GetNextInTree(from, true); n; n = GetNextInTree(n, true)) {
        if (n->nameHash == hash && n->GetClassId() == classId)
            return n;
    }
    return nullptr;
}

// ---- Tree indexes -------------------------------------------------------------------------------

int32_t VMObjectLayer::CountNodes()
{
    int32_t total = 1;
    const int32_t n = GetTreeChildCount();
    for (int32_t i = 0; i < n; i++) {
        if (VMObjectLayer* c = GetTreeChild(i))
            total += c->CountNodes();
    }
    return total;
}

// With stop null the node's pre-order position in the whole tree (the root at 0); with a stop
// node its position below the stop node's child that holds it. A stop that is not an ancestor
// gives -1 at the root instead of walking on past it.
int32_t VMObjectLayer::GetTreeIndex(const VMObjectLayer* stop)
{
    return WalkTreeIndex(stop, false, 0);
}

VMObjectLayer* VMObjectLayer::GetNodeByTreeIndex(int32_t index, int32_t* counter)
{
    return WalkToTreeIndex(index, counter, false, 0);
}

// Shared by the tree indexes over every node and over the nodes of one class (ofClass): the
// latter count only children of the class and give -1 below an ancestor of another class.
int32_t VMObjectLayer::WalkTreeIndex(const VMObjectLayer* stop, bool ofClass, uint32_t classId)
{
    int32_t sum = 0;
    VMObjectLayer* node = this;
    for (;;) {
        if (node != this)
            sum++;
        VMObjectLayer* p = node->parent;
        if (p == stop)
            return sum;
        if (!p)
            return -1;
        const int32_t k = p->IndexOfChild(node);
        if (k < 0)
            return -1;
        for (int32_t i = 0; i < k; i++) {
            VMObjectLayer* c = ofClass ? p->GetTreeChildOfClass(classId, i) : p->GetTreeChild(i);
            if (c)
                sum += ofClass ? c->CountNodesOfClass(classId) : c->CountNodes();
        }
        if (ofClass && p->GetClassId() != classId)
            return -1;
        node = p;
    }
}

// A null counter starts from 0. Each child is asked through the public operation, so a subclass
// that overrides it takes part.
VMObjectLayer* VMObjectLayer::WalkToTreeIndex(int32_t index, int32_t* counter, bool ofClass, uint32_t classId)
{
    int32_t own = 0;
    int32_t& at = counter ? *counter : own;
    if (index == at)
        return this;
    at++;
    const int32_t n = GetTreeChildCount();
    for (int32_t i = 0; i < n; i++) {
        VMObjectLayer* c = ofClass ? GetTreeChildOfClass(classId, i) : GetTreeChild(i);
        if (!c)
            continue;
        VMObjectLayer* found =
            ofClass ? c->GetNodeByTreeIndexOfClass(classId, index, &at) : c->GetNodeByTreeIndex(index, &at);
        if (found)
            return found;
    }
    return nullptr;
}

int32_t VMObjectLayer::GetIndexPath(VMIndexList* path)
{
    return FillIndexPath(path, false);
}

// One entry per ancestor, filled from this node upward into the entries root side first.
int32_t VMObjectLayer::FillIndexPath(VMIndexList* path, bool mapped)
{
    if (!path)
        return 0;
    int32_t depth = 0;
    for (const VMObjectLayer* p = parent; p; p = p->parent)
        depth++;
    if (!path->SetCount(depth))
        return 0;
    int32_t k = depth;
    for (VMObjectLayer* node = this; node->parent; node = node->parent)
        path->SetAt(--k, mapped ? node->parent->IndexOfMappedChild(node) : node->parent->IndexOfChild(node));
    return depth;
}

int32_t VMObjectLayer::CountNodesOfClass(uint32_t classId)
{
    if (GetClassId() != classId)
        return 0;
    int32_t total = 1;
    const int32_t n = GetTreeChildCount();
    for (int32_t i = 0; i < n; i++) {
        if (VMObjectLayer* c = GetTreeChildOfClass(classId, i))
            total += c->CountNodesOfClass(classId);
    }
    return total;
}

// -1 unless every node from this one up to the root is of the class: a node below a foreign one
// has no place in the class's own pre-order.
int32_t VMObjectLayer::GetTreeIndexOfClass(uint32_t classId)
{
    return GetClassId() == classId ? WalkTreeIndex(nullptr, true, classId) : -1;
}

VMObjectLayer* VMObjectLayer::GetNodeByTreeIndexOfClass(uint32_t classId, int32_t index, int32_t* counter)
{
    return GetClassId() == classId ? WalkToTreeIndex(index, counter, true, classId) : nullptr;
}

int32_t VMObjectLayer::GetTreeChildCount() const
{
    return children ? children->GetCount() : 0;
}

VMObjectLayer* VMObjectLayer::GetTreeChild(int32_t i) const
{
    return GetChild(i);
}

VMObjectLayer* VMObjectLayer::GetTreeChildOfClass(uint32_t classId, int32_t i) const
{
    VMObjectLayer* c = GetChild(i);
    return c && c->GetClassId() == classId ? c : nullptr;
}

// ---- Mapped child indexes -----------------------------------------------------------------------

int32_t VMObjectLayer::ToMappedIndex(int32_t i) const
{
    return i;
}

int32_t VMObjectLayer::FromMappedIndex(int32_t i) const
{
    return i;
}

int32_t VMObjectLayer::GetMappedChildCount() const
{
    return children ? children->GetCount() : 0;
}

VMObjectLayer* VMObjectLayer::GetMappedChild(int32_t i) const
{
    return GetChild(FromMappedIndex(i));
}

bool VMObjectLayer::SetMappedChild(int32_t i, VMObjectLayer* child)
{
    const int32_t at = FromMappedIndex(i);
    if (!child || !children || at < 0 || at >= children->GetCount() || !children->SetAt(at, child))
        return false;
    child->parent = this;
    return true;
}

int32_t VMObjectLayer::InsertMappedChild(int32_t i, VMObjectLayer* child)
{
    const int32_t at = InsertChild(i < 0 ? -1 : FromMappedIndex(i), child);
    return at < 0 ? -1 : ToMappedIndex(at);
}

bool VMObjectLayer::RemoveMappedChild(int32_t i)
{
    return RemoveChild(FromMappedIndex(i));
}

int32_t VMObjectLayer::IndexOfMappedChild(const VMObjectLayer* child) const
{
    const int32_t i = IndexOfChild(child);
    return i < 0 ? -1 : ToMappedIndex(i);
}

int32_t VMObjectLayer::GetMappedIndexPath(VMIndexList* path)
{
    return FillIndexPath(path, true);
}

int32_t VMObjectLayer::GetMappedSiblingCount() const
{
    return parent ? parent->GetMappedChildCount() : 0;
}

// ---- Index paths --------------------------------------------------------------------------------

// last is the index of the final entry to follow; below 0 the whole path.
VMObjectLayer* VMObjectLayer::FindByIndexPath(const VMIndexList* path, int32_t last, bool allowEmpty)
{
    if (!path)
        return last < 0 && allowEmpty ? this : nullptr;
    if (last < 0) {
        last = path->GetCount() - 1;
        if (last < 0)
            return allowEmpty ? this : nullptr;
    }
    if (last >= path->GetCount())
        return nullptr;
    VMObjectLayer* node = this;
    for (int32_t i = 0; i <= last && node; i++)
        node = node->GetMappedChild(path->GetAt(i));
    return node;
}

VMObjectLayer* VMObjectLayer::FindParentByIndexPath(const VMIndexList* path)
{
    if (!path)
        return this;
    VMObjectLayer* node = this;
    for (int32_t i = 0; i + 1 < path->GetCount() && node; i++)
        node = node->GetMappedChild(path->GetAt(i));
    return node;
}

bool VMObjectLayer::SetChildByIndexPath(const VMIndexList* path, VMObjectLayer* child)
{
    if (!path || path->GetCount() == 0)
        return false;
    VMObjectLayer* p = FindParentByIndexPath(path);
    return p && p->SetMappedChild(path->GetAt(path->GetCount() - 1), child);
}

int32_t VMObjectLayer::InsertChildByIndexPath(const VMIndexList* path, VMObjectLayer* child)
{
    if (!path || path->GetCount() == 0)
        return -1;
    VMObjectLayer* p = FindParentByIndexPath(path);
    return p ? p->InsertMappedChild(path->GetAt(path->GetCount() - 1), child) : -1;
}

bool VMObjectLayer::RemoveChildByIndexPath(const VMIndexList* path)
{
    if (!path || path->GetCount() == 0)
        return false;
    VMObjectLayer* p = FindParentByIndexPath(path);
    return p && p->RemoveMappedChild(path->GetAt(path->GetCount() - 1));
}

// For an insertion the last entry may name the place one past the parent's last child.
bool VMObjectLayer::IsValidIndexPath(const VMIndexList* path, bool forInsert)
{
    if (!path)
        return false;
    if (!forInsert)
        return FindByIndexPath(path, -1, false) != nullptr;
    const int32_t n = path->GetCount();
    if (n == 0)
        return false;
    VMObjectLayer* p = n == 1 ? this : FindByIndexPath(path, n - 2, true);
    const int32_t e = path->GetAt(n - 1);
    return p && e >= 0 && e <= p->GetMappedChildCount();
}

// A caller that holds no list still learns whether there is a place to go.
bool VMObjectLayer::GetIndexPathAfterRemoval(VMIndexList* path)
{
    VMIndexList scratch;
    VMIndexList& list = path ? *path : scratch;
    const int32_t n = GetMappedIndexPath(&list);
    if (n == 0)
        return false;
    const int32_t e = list.GetAt(n - 1);
    const int32_t c = GetMappedSiblingCount();
    if (e < c - 1)
        return true;
    if (e > 0)
        list.SetAt(n - 1, e - 1);
    else
        list.SetCount(n - 1);
    return true;
}

bool VMObjectLayer::AdjustIndexPathForRemoval(VMIndexList* path, const VMIndexList* removed)
{
    if (!removed || !path)
        return true;
    const int32_t n = GetMappedIndexPath(path);
    if (n == 0)
        return true;
    const int32_t k = removed->GetCount() - 1;
    if (k < 0 || n - 1 < k)
        return true;
    for (int32_t i = 0; i < k; i++) {
        if (path->GetAt(i) != removed->GetAt(i))
            return true;
    }
    if (path->GetAt(k) >= removed->GetAt(k))
        path->AddAt(k, -1);
    return true;
}

bool VMObjectLayer::FindIndexPathTo(VMIndexList* path, const VMObjectLayer* target)
{
    if (target == this)
        return true;
    for (int32_t i = 0;; i++) {
        VMObjectLayer* c = GetMappedChild(i);
        if (!c)
            return false;
        if (c->FindIndexPathTo(path, target)) {
            if (path)
                path->InsertFront(i);
            return true;
        }
    }
}

// The largest number is kept in 64 bits, so a descendant already at the int32 limit yields a name
// one past it rather than a wrapped negative one.
VMString* VMObjectLayer::MakeUniqueName(const char* prefix)
{
    const char* text = prefix ? prefix : "";
    int64_t m = 0;
    for (VMObjectLayer* n = GetNextInTree(nullptr, true); n; n = GetNextInTree(n, true)) {
        const VMString* own = static_cast<const VMObject*>(n)->GetName();
        const int32_t v = own ? own->ParseIntAfterPrefix(text) : 0;
        if (v > m)
            m = v;
    }
    VMString* result = new VMString;
    result->Format("%s%lld", text, static_cast<long long>(m + 1));
    return result;
}
