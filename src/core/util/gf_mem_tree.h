#pragma once
// An ordered tree of nodes held in memory, used to hand hierarchical data
// (locations and their objects, for instance) to reports. Every tree has one
// hidden root; the nodes a user of the tree sees at the top are its children.
//
// Ownership: the tree owns the hidden root, every node owns its children
// through its child list, deleting a node deletes its whole subtree. `Data`
// is the user's and is never freed by the tree.

#include "core/base/u_exception.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TMemTree;
class TMemTreeNode;

// Programming errors of the tree (wrong node, index out of range ...).
class EMemTreeError : public EqorError {
public:
    using EqorError::EqorError;
};

// How a node is attached relative to a target node.
enum TMemNodeAttachMode {
    namAddFirst,       // first sibling of the target
    namAdd,            // last sibling of the target
    namAddChild,       // last child of the target
    namAddChildFirst,  // first child of the target
    namInsert,         // sibling directly before the target
};

enum TMemTreeListNotification { lnAdded, lnExtracted, lnDeleted };

// Negative, zero or positive, as a comes before, with or after b.
using TMemTreeCompare = std::function<int(TMemTreeNode* a, TMemTreeNode* b)>;

// The ordered child list of a node; owns the nodes in it.
class TMemTreeNodeList {
public:
    static constexpr int MaxListSize = 134217727;

    TMemTreeNodeList() = default;
    TMemTreeNodeList(const TMemTreeNodeList&) = delete;
    TMemTreeNodeList& operator=(const TMemTreeNodeList&) = delete;
    virtual ~TMemTreeNodeList();

    int Add(TMemTreeNode* node);
    void Insert(int index, TMemTreeNode* node);
    // Frees the node unless it is being destroyed already.
    void Delete(int index);
    // Index of the node (-1 when absent); the node is freed.
    int Remove(TMemTreeNode* node);
    // Takes the node out without freeing it; the node, or null when absent.
    TMemTreeNode* Extract(TMemTreeNode* node);
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);
    // Drops empty entries.
    void Pack();
    int IndexOf(const TMemTreeNode* node) const;
    TMemTreeNode* First() const;
    TMemTreeNode* Last() const;
    TMemTreeNode* Get(int index) const;
    // Count and capacity to 0, the nodes freed.
    void Clear();
    // Grows when full.
    TMemTreeNodeList* Expand();
    void Sort(const TMemTreeCompare& compare);

    int Count() const { return FCount; }
    // Fewer entries free the ones dropped; more add empty entries.
    void SetCount(int count);
    int Capacity() const { return FCapacity; }
    void SetCapacity(int capacity);
    // The entries in order (Count of them).
    TMemTreeNode* const* List() const { return FList.data(); }

protected:
    virtual void Grow();
    virtual void Notify(TMemTreeNode* node, TMemTreeListNotification action);

private:
    void CheckIndex(int index, int upper) const;
    void QuickSort(int left, int right, const TMemTreeCompare& compare);

    std::vector<TMemTreeNode*> FList;  // storage follows FCapacity when filled
    int FCount = 0;
    int FCapacity = 64;
};

class TMemTreeNode {
public:
    TMemTreeNode() = default;
    TMemTreeNode(const TMemTreeNode&) = delete;
    TMemTreeNode& operator=(const TMemTreeNode&) = delete;
    virtual ~TMemTreeNode();

    // Free for the user.
    int Tag = 0;
    // The user's object; not owned.
    void* Data = nullptr;

    bool Deleting() const { return FDeleting; }
    // The parent node; null for a top-level node (its real parent is the
    // hidden root) and for a detached node.
    TMemTreeNode* Parent() const;
    // The tree the node belongs to; null when detached.
    TMemTree* Tree() const { return FTree; }
    TMemTreeNodeList& Children() { return FChildren; }

    int ChildCount() const { return FChildren.Count(); }
    bool HasChildren() const { return FChildren.Count() > 0; }
    // Number of all descendants.
    int AbsoluteCount() const;
    // Position among its siblings; 0 without parent.
    int Index() const;
    // Position in the depth-first pre-order of all nodes below the hidden root.
    int AbsoluteIndex() const;
    // 0 for a top-level node and without parent; parent's level + 1 below.
    int Level() const;

    // Appends / inserts a child and binds it (parent and tree of its subtree).
    void Add(TMemTreeNode* node);
    void Insert(int index, TMemTreeNode* node);

    TMemTreeNode* GetChild(int index) const { return FChildren.Get(index); }
    TMemTreeNode* GetFirstChild() const;
    TMemTreeNode* GetLastChild() const;
    // The last child of the last child ..., down to a leaf; null without children.
    TMemTreeNode* GetLastAbsoluteChild() const;
    // Depth-first pre-order neighbours; null at the ends.
    TMemTreeNode* GetNext() const;
    TMemTreeNode* GetPrev() const;
    TMemTreeNode* GetNextSibling() const;
    TMemTreeNode* GetPrevSibling() const;
    int IndexOfChild(const TMemTreeNode* node) const { return FChildren.IndexOf(node); }
    // True when node is a proper ancestor.
    bool IsChildOf(const TMemTreeNode* node) const;
    bool IsSiblingOf(const TMemTreeNode* node) const;

    // Removes the node from its parent and frees it (the node is gone after
    // the call); nothing while it is being destroyed already.
    void Delete();
    void DeleteChild(TMemTreeNode* node);
    void DeleteChildren() { FChildren.Clear(); }
    void Clear() { FChildren.Clear(); }
    // Takes the node out of its parent without freeing it.
    void Detach();
    void DetachNode(TMemTreeNode* node);
    void Sort(const TMemTreeCompare& compare, bool recurse);

protected:
    virtual void ChildAdded(TMemTreeNode* node);
    virtual void SetTree(TMemTree* tree);
    virtual void SetParent(TMemTreeNode* parent);
    [[noreturn]] virtual void Error(const QString& text) const;

private:
    friend class TMemTree;
    bool IsHiddenRoot() const;

    TMemTreeNodeList FChildren;
    bool FDeleting = false;
    TMemTreeNode* FParent = nullptr;  // the real parent (the hidden root for top-level nodes)
    TMemTree* FTree = nullptr;
};

// Gives the node a tree creates, or null for a plain TMemTreeNode.
using TCreateMemTreeNodeEvent = std::function<TMemTreeNode*(TMemTree& tree)>;

class TMemTree {
public:
    TMemTree();
    TMemTree(const TMemTree&) = delete;
    TMemTree& operator=(const TMemTree&) = delete;
    virtual ~TMemTree();

    TCreateMemTreeNodeEvent OnCreateNode;

    // Deletes every top-level node with its subtree.
    void Clear();
    // New nodes relative to DestNode (may be null: the hidden root's level).
    TMemTreeNode* Add(TMemTreeNode* DestNode);
    TMemTreeNode* AddFirst(TMemTreeNode* DestNode);
    TMemTreeNode* AddChild(TMemTreeNode* DestNode);
    TMemTreeNode* AddChildFirst(TMemTreeNode* DestNode);
    TMemTreeNode* Insert(TMemTreeNode* DestNode);

    TMemTreeNode* GetFirstNode() const;
    TMemTreeNode* GetRootNode(int index) const;
    // Attaches a node (with its subtree) that does not belong to this tree.
    void Attach(TMemTreeNode* DestNode, TMemTreeNode* Node, TMemNodeAttachMode Mode);
    // Takes the node with its subtree out of the tree without freeing it.
    void Detach(TMemTreeNode* Node);
    // Removes and frees the node with its subtree.
    void Delete(TMemTreeNode* Node);
    // True for the hidden root and every node below it.
    bool IsOwnedNode(const TMemTreeNode* Node) const;
    void Sort(const TMemTreeCompare& compare);

    int RootNodeCount() const { return FRoot->ChildCount(); }
    int AbsoluteCount() const { return FRoot->AbsoluteCount(); }
    TMemTreeNode* RootNode() const { return FRoot.get(); }

protected:
    virtual TMemTreeNode* CreateNode();
    virtual TMemTreeNode* internalAddNewNode(TMemTreeNode* DestNode, TMemNodeAttachMode Mode);
    [[noreturn]] virtual void Error(const QString& text) const;
    void internalAttachNode(TMemTreeNode* DestNode, TMemTreeNode* Node, TMemNodeAttachMode Mode);

private:
    std::unique_ptr<TMemTreeNode> FRoot;
};
