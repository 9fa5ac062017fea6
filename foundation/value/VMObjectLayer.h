#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/value/VMObject.h"

class VMObjectArray;
class VMString;

// A list of child indexes naming a node by the way down to it, root side first.
class VMIndexList {
public:
    int32_t GetCount() const { return entries.GetCount(); }
    // No bounds test: the caller keeps 0 <= i < GetCount().
    int32_t GetAt(int32_t i) const { return entries[i]; }
    void SetAt(int32_t i, int32_t value) { entries[i] = value; }
    void AddAt(int32_t i, int32_t delta) { entries[i] += delta; }
    // New entries are 0; false when memory fails, the list left as it was.
    bool SetCount(int32_t n);
    bool InsertFront(int32_t value);
    bool Add(int32_t value);

private:
    KRArray<int32_t> entries;
};

// A named node of a tree: an ordered list of children, a plain back pointer to its parent and an
// optional link to another node whose contents it mirrors. Nodes are found by index, by name
// hash, by class, by pre-order position, by an index list or by a '/'-separated path.
// Ownership: a node starts with one reference held by its creator; every child list that holds it
// adds one, and the parent pointer holds none. A linked node holds one reference to its target.
class VMObjectLayer : public VMObject {
public:
    explicit VMObjectLayer(const VMString* name = nullptr);

    bool Copy(const VMBase* from) override;
    uint32_t GetClassId() const override;
    bool IsKindOf(uint32_t classId) const override;
    // Always a plain VMObjectLayer, whatever the class of this node; the caller owns it.
    VMObjectLayer* Clone(bool link) override;
    bool IsLinked() const override;
    VMObjectLayer* GetLinkTarget() const override;
    void Destroy() override;
    uint32_t SetName(const VMString* text) override;

    // The name with one more reference; the caller releases it. Hides VMObject's borrowed form.
    virtual VMString* GetName();
    // A new string "/root/.../name"; the caller releases it.
    virtual VMString* GetPath();
    virtual bool IsLinkedNode() const;
    // Null unlinks.
    virtual void SetLinkTarget(VMObjectLayer* target);
    virtual VMObjectLayer* GetLinkTargetOrSelf();

    // Children. The list holds one reference per child; storing sets the child's parent, removing
    // leaves it. A null child is refused.
    virtual VMObjectLayer* GetChild(int32_t i) const;
    virtual VMObjectLayer* GetFirstChild() const;
    virtual VMObjectLayer* GetLastChild() const;
    // i < 0 appends; past the end the list grows with empty slots up to i.
    virtual bool SetChild(int32_t i, VMObjectLayer* child);
    // The index used (i < 0 appends), or -1.
    virtual int32_t InsertChild(int32_t i, VMObjectLayer* child);
    virtual bool RemoveChild(int32_t i);
    virtual void SetChildren(const VMObjectArray* list);
    virtual void RemoveAllChildren();
    virtual int32_t IndexOfChild(const VMObjectLayer* child) const;
    virtual int32_t FindChildByName(const VMString* name, int32_t start) const;
    virtual int32_t FindChildByHash(uint32_t hash, int32_t start) const;
    virtual VMObjectLayer* GetNextChild(VMObjectLayer* after) const;
    virtual int32_t IndexOfChildOfClass(uint32_t classId, const VMObjectLayer* child) const;
    virtual int32_t FindChildByNameOfClass(uint32_t classId, const VMString* name, int32_t start) const;
    virtual int32_t FindChildByHashOfClass(uint32_t classId, uint32_t hash, int32_t start) const;
    // The list gets one unlinked clone per child, each with the list's reference only.
    virtual bool CloneChildrenInto(VMObjectArray* list) const;
    virtual int32_t CountDescendants() const;
    virtual VMObjectLayer* GetLastDescendant();

    // Ancestors and paths.
    virtual bool IsRoot() const;
    virtual VMObjectLayer* GetRoot();
    virtual VMObjectLayer* GetUnit();
    virtual VMObjectLayer* GetParent() const;
    // Names separated by '/'; the words root, parent, self and unit (any letter case) come before
    // children of those names. found, when given, receives the index of every child step.
    virtual VMObjectLayer* FindByPath(VMIndexList* found, const VMString* path);
    virtual VMObjectLayer* ResolvePathName(VMIndexList* found, uint32_t hash);
    virtual bool IsDescendantOf(const VMObjectLayer* ancestor) const;

    // Siblings.
    virtual int32_t GetSiblingCount() const;
    virtual VMObjectLayer* GetSibling(int32_t offset);
    // 0 the first, 1 the previous, 2 the next, 3 the last sibling; null at that end already.
    virtual VMObjectLayer* GetSiblingAt(int32_t where);

    // Pre-order walks within this node's subtree, this node excluded.
    virtual VMObjectLayer* GetNextInTree(VMObjectLayer* current, bool descend);
    virtual VMObjectLayer* GetPreviousInTree(VMObjectLayer* current);
    virtual VMObjectLayer* FindNextByName(const VMString* name, VMObjectLayer* from);
    virtual VMObjectLayer* FindPreviousByName(const VMString* name, VMObjectLayer* from);
    virtual VMObjectLayer* FindNextByHash(uint32_t hash, VMObjectLayer* from);
    virtual VMObjectLayer* FindPreviousByHash(uint32_t hash, VMObjectLayer* from);
    // As the Next searches, but from null tests this node first.
    virtual VMObjectLayer* FindInTreeByName(const VMString* name, VMObjectLayer* from);
    virtual VMObjectLayer* FindInTreeByHash(uint32_t hash, VMObjectLayer* from);
    virtual VMObjectLayer* FindInTreeByNameOfClass(uint32_t classId, const VMString* name, VMObjectLayer* from);
    virtual VMObjectLayer* FindInTreeByHashOfClass(uint32_t classId, uint32_t hash, VMObjectLayer* from);

    // Tree indexes: pre-order positions, recounted on every call.
    virtual int32_t CountNodes();
    virtual int32_t GetTreeIndex(const VMObjectLayer* stop);
    virtual VMObjectLayer* GetNodeByTreeIndex(int32_t index, int32_t* counter);
    virtual int32_t GetIndexPath(VMIndexList* path);
    virtual int32_t CountNodesOfClass(uint32_t classId);
    virtual int32_t GetTreeIndexOfClass(uint32_t classId);
    virtual VMObjectLayer* GetNodeByTreeIndexOfClass(uint32_t classId, int32_t index, int32_t* counter);

    // Mapped child indexes: the identity here; a subclass may map them.
    virtual int32_t ToMappedIndex(int32_t i) const;
    virtual int32_t FromMappedIndex(int32_t i) const;
    virtual int32_t GetMappedChildCount() const;
    virtual VMObjectLayer* GetMappedChild(int32_t i) const;
    virtual bool SetMappedChild(int32_t i, VMObjectLayer* child);
    virtual int32_t InsertMappedChild(int32_t i, VMObjectLayer* child);
    virtual bool RemoveMappedChild(int32_t i);
    virtual int32_t IndexOfMappedChild(const VMObjectLayer* child) const;
    virtual int32_t GetMappedIndexPath(VMIndexList* path);

    // Index paths: child indexes from this node down.
    virtual VMObjectLayer* FindByIndexPath(const VMIndexList* path, int32_t last, bool allowEmpty);
    virtual VMObjectLayer* FindParentByIndexPath(const VMIndexList* path);
    virtual bool SetChildByIndexPath(const VMIndexList* path, VMObjectLayer* child);
    virtual int32_t InsertChildByIndexPath(const VMIndexList* path, VMObjectLayer* child);
    virtual bool RemoveChildByIndexPath(const VMIndexList* path);
    virtual bool IsValidIndexPath(const VMIndexList* path, bool forInsert);
    virtual int32_t GetMappedSiblingCount() const;
    // The path of the node that takes the focus once this node is removed: the next sibling, else
    // the previous one, else the parent. False for a root.
    virtual bool GetIndexPathAfterRemoval(VMIndexList* path);
    // This node's path as it reads after the node at removed has left the tree.
    virtual bool AdjustIndexPathForRemoval(VMIndexList* path, const VMIndexList* removed);
    virtual bool FindIndexPathTo(VMIndexList* path, const VMObjectLayer* target);
    // prefix followed by one more than the largest number any descendant's name carries after
    // prefix; a new string the caller releases.
    virtual VMString* MakeUniqueName(const char* prefix);

    // The children as the tree indexes see them.
    virtual int32_t GetTreeChildCount() const;
    virtual VMObjectLayer* GetTreeChild(int32_t i) const;
    virtual VMObjectLayer* GetTreeChildOfClass(uint32_t classId, int32_t i) const;

    // The child list itself, without a reference.
    const VMObjectArray* GetChildList() const { return children; }

protected:
    ~VMObjectLayer() override;
    // Releases the link target and the child list; Destroy then releases the name and deletes.
    void ReleaseTree();
    int32_t FillIndexPath(VMIndexList* path, bool mapped);
    int32_t WalkTreeIndex(const VMObjectLayer* stop, bool ofClass, uint32_t classId);
    VMObjectLayer* WalkToTreeIndex(int32_t index, int32_t* counter, bool ofClass, uint32_t classId);

    VMObjectLayer* parent = nullptr;
    VMObjectLayer* linkTarget = nullptr;
    VMObjectArray* children = nullptr;
};
