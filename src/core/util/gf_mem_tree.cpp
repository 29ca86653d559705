/*
 * Implements the ordered tree: TMemTree checks ownership and finds the place for a node,
 * TMemTreeNode keeps the links to parent and tree, and TMemTreeNodeList stores the children and
 * frees them. A new node goes from internalAddNewNode through internalAttachNode to the parent's
 * Add or Insert, which lists it and then lets ChildAdded set its links. On removal the list drops
 * the entry first, then Notify deletes the node, whose destructor clears its own children.
 * Ownership tests rely on the tree pointer in each node, so links must be changed through these
 * methods. Misuse throws EMemTreeError.
 */
#include "core/util/gf_mem_tree.h"

namespace {

[[noreturn]] void Fail(const QString& text) { throw EMemTreeError(text); }

}  // namespace

// ---------------------------------------------------------------------------
// TMemTreeNodeList

TMemTreeNodeList::~TMemTreeNodeList() { Clear(); }

// upper is inclusive. Insert passes FCount, so appending is legal; the others pass FCount - 1,
// which is -1 for an empty list and rejects every index.
void TMemTreeNodeList::CheckIndex(int index, int upper) const
{
    if (index < 0 || index > upper)
        Fail(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Adds 4 up to capacity 8, 16 up to 64 and a quarter beyond. The initial 64 becomes 80, then 100;
// after Clear the list restarts from 0 with 4, 8, 12, 28.
void TMemTreeNodeList::Grow()
{
    int delta = 4;
    if (FCapacity > 64)
        delta = FCapacity / 4;
    else if (FCapacity > 8)
        delta = 16;
    SetCapacity(FCapacity + delta);
}

// Of the three actions just lnDeleted has an effect here; the others are there for overriding
// classes. The Deleting test keeps a node whose destructor is already running from being deleted
// twice.
void TMemTreeNodeList::Notify(TMemTreeNode* node, TMemTreeListNotification action)
{
    if (action == lnDeleted && node && !node->Deleting())
        delete node;
}

void TMemTreeNodeList::SetCapacity(int capacity)
{
    // A capacity below the count is refused, as it would cut off entries without freeing their
    // nodes.
    if (capacity < FCount || capacity > MaxListSize)
        Fail(QStringLiteral("List capacity out of bounds (%1)").arg(capacity));
    FCapacity = capacity;
    // The vector is cut at once but not enlarged here; Insert and SetCount enlarge it when they
    // need the slots.
    if (static_cast<int>(FList.size()) > capacity)
        FList.resize(static_cast<size_t>(capacity));
}

void TMemTreeNodeList::SetCount(int count)
{
    if (count < 0 || count > MaxListSize)
        Fail(QStringLiteral("List count out of bounds (%1)").arg(count));
    // The capacity has to rise first, because the resize below takes its size from FCapacity and
    // the new slots must exist before they are set to null.
    if (count > FCapacity)
        SetCapacity(count);
    if (count > FCount) {
        FList.resize(static_cast<size_t>(FCapacity), nullptr);
        for (int i = FCount; i < count; ++i)
            FList[static_cast<size_t>(i)] = nullptr;
        FCount = count;
    } else {
        // Going through Delete frees the dropped nodes with their subtrees; starting at the end
        // means no entry has to be shifted.
        while (FCount > count)
            Delete(FCount - 1);
    }
}

TMemTreeNodeList* TMemTreeNodeList::Expand()
{
    if (FCount == FCapacity)
        Grow();
    return this;
}

int TMemTreeNodeList::Add(TMemTreeNode* node)
{
    Insert(FCount, node);
    return FCount - 1;
}

void TMemTreeNodeList::Insert(int index, TMemTreeNode* node)
{
    // Checked before the list grows, so a bad index leaves the list unchanged.
    CheckIndex(index, FCount);
    Expand();
    if (static_cast<int>(FList.size()) < FCapacity)
        FList.resize(static_cast<size_t>(FCapacity), nullptr);
    // Shifts from the back so that no entry is overwritten before it is copied: Insert(1, x) turns
    // [a, b, c] into [a, x, b, c].
    for (int i = FCount; i > index; --i)
        FList[static_cast<size_t>(i)] = FList[static_cast<size_t>(i - 1)];
    FList[static_cast<size_t>(index)] = node;
    ++FCount;
    if (node)
        Notify(node, lnAdded);
}

void TMemTreeNodeList::Delete(int index)
{
    CheckIndex(index, FCount - 1);
    TMemTreeNode* node = FList[static_cast<size_t>(index)];
    for (int i = index; i < FCount - 1; ++i)
        FList[static_cast<size_t>(i)] = FList[static_cast<size_t>(i + 1)];
    // The entry leaves the list before Notify frees the node, so whatever the node's destructor
    // runs finds a consistent list without it.
    --FCount;
    FList[static_cast<size_t>(FCount)] = nullptr;
    if (node)
        Notify(node, lnDeleted);
}

// A linear search by address. Index() rests on it, and so do the sibling steps and AbsoluteIndex,
// whose cost therefore grows with the number of siblings.
int TMemTreeNodeList::IndexOf(const TMemTreeNode* node) const
{
    for (int i = 0; i < FCount; ++i)
        if (FList[static_cast<size_t>(i)] == node)
            return i;
    return -1;
}

int TMemTreeNodeList::Remove(TMemTreeNode* node)
{
    const int i = IndexOf(node);
    if (i >= 0)
        Delete(i);
    return i;
}

// Closes the gap as Delete does but reports lnExtracted, so the node survives and the caller
// becomes its owner.
TMemTreeNode* TMemTreeNodeList::Extract(TMemTreeNode* node)
{
    const int i = IndexOf(node);
    if (i < 0)
        return nullptr;
    for (int j = i; j < FCount - 1; ++j)
        FList[static_cast<size_t>(j)] = FList[static_cast<size_t>(j + 1)];
    --FCount;
    FList[static_cast<size_t>(FCount)] = nullptr;
    Notify(node, lnExtracted);
    return node;
}

void TMemTreeNodeList::Exchange(int index1, int index2)
{
    CheckIndex(index1, FCount - 1);
    CheckIndex(index2, FCount - 1);
    std::swap(FList[static_cast<size_t>(index1)], FList[static_cast<size_t>(index2)]);
}

// newIndex is the position after the move: Move(0, 2) turns [a, b, c] into [b, c, a].
void TMemTreeNodeList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex, FCount - 1);
    CheckIndex(newIndex, FCount - 1);
    TMemTreeNode* node = FList[static_cast<size_t>(curIndex)];
    if (curIndex < newIndex)
        for (int i = curIndex; i < newIndex; ++i)
            FList[static_cast<size_t>(i)] = FList[static_cast<size_t>(i + 1)];
    else
        for (int i = curIndex; i > newIndex; --i)
            FList[static_cast<size_t>(i)] = FList[static_cast<size_t>(i - 1)];
    FList[static_cast<size_t>(newIndex)] = node;
}

// Keeps the order of the remaining nodes and the capacity: [a, null, b] becomes [a, b] with a
// count of 2. Empty entries arise from SetCount or from adding null.
void TMemTreeNodeList::Pack()
{
    int j = 0;
    for (int i = 0; i < FCount; ++i)
        if (FList[static_cast<size_t>(i)])
            FList[static_cast<size_t>(j++)] = FList[static_cast<size_t>(i)];
    for (int i = j; i < FCount; ++i)
        FList[static_cast<size_t>(i)] = nullptr;
    FCount = j;
}

TMemTreeNode* TMemTreeNodeList::First() const
{
    if (FCount == 0)
        Fail(QStringLiteral("TMemTreeNodeList: attempt to get first node of empty list"));
    return FList[0];
}

TMemTreeNode* TMemTreeNodeList::Last() const
{
    if (FCount == 0)
        Fail(QStringLiteral("TMemTreeNodeList: attempt to get last node of empty list"));
    return FList[static_cast<size_t>(FCount - 1)];
}

TMemTreeNode* TMemTreeNodeList::Get(int index) const
{
    CheckIndex(index, FCount - 1);
    return FList[static_cast<size_t>(index)];
}

void TMemTreeNodeList::Clear()
{
    // Freed from the end so that each node's index stays valid while it goes.
    while (FCount > 0)
        Delete(FCount - 1);
    FList.clear();
    FList.shrink_to_fit();
    FCapacity = 0;
}

// The sort is not stable: two nodes that compare equal, [a, b], come out as [b, a], so compare
// must break ties where their order matters. It also receives empty entries as null, unless Pack
// was called before. Without a compare function the order stays.
void TMemTreeNodeList::Sort(const TMemTreeCompare& compare)
{
    if (FCount > 1 && compare)
        QuickSort(0, FCount - 1, compare);
}

void TMemTreeNodeList::QuickSort(int left, int right, const TMemTreeCompare& compare)
{
    // The classic in-place quicksort: middle pivot, left part recursively,
    // right part in the loop.
    while (left < right) {
        int i = left;
        int j = right;
        TMemTreeNode* pivot = FList[static_cast<size_t>((left + right) / 2)];
        do {
            // The scans do not test the list bounds; they stop at the pivot or at an entry already
            // swapped. That requires a consistent compare which returns 0 for a node against
            // itself.
            while (compare(FList[static_cast<size_t>(i)], pivot) < 0)
                ++i;
            while (compare(FList[static_cast<size_t>(j)], pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(FList[static_cast<size_t>(i)], FList[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            QuickSort(left, j, compare);
        left = i;
    }
}

// ---------------------------------------------------------------------------
// TMemTreeNode

TMemTreeNode::~TMemTreeNode()
{
    // Set before the children go, so that a Delete() on this node during its destruction returns
    // at once.
    FDeleting = true;
    FChildren.Clear();
}

void TMemTreeNode::Error(const QString& text) const { Fail(text); }

// A detached node has no tree and so is never taken for the hidden root.
bool TMemTreeNode::IsHiddenRoot() const { return FTree && FTree->RootNode() == this; }

TMemTreeNode* TMemTreeNode::Parent() const
{
    return FParent && !FParent->IsHiddenRoot() ? FParent : nullptr;
}

int TMemTreeNode::AbsoluteCount() const
{
    int n = FChildren.Count();
    for (int i = 0; i < FChildren.Count(); ++i)
        if (const TMemTreeNode* c = FChildren.Get(i))
            n += c->AbsoluteCount();
    return n;
}

int TMemTreeNode::Index() const { return FParent ? FParent->FChildren.IndexOf(this) : 0; }

// Example: top-level A with children A1 and A2, then B. A2 gets 0 + 1 from A plus 1 for A1, which
// is 2; B gets 0 plus 1 + 2 for A and its subtree, which is 3.
int TMemTreeNode::AbsoluteIndex() const
{
    if (!FParent)
        return 0;
    // Nodes before this one: the parent itself (unless it is the hidden root)
    // with its own predecessors, then every earlier sibling with its subtree.
    int n = FParent->IsHiddenRoot() ? 0 : FParent->AbsoluteIndex() + 1;
    const int own = Index();
    for (int i = 0; i < own; ++i)
        if (const TMemTreeNode* s = FParent->FChildren.Get(i))
            n += 1 + s->AbsoluteCount();
    return n;
}

int TMemTreeNode::Level() const
{
    const TMemTreeNode* p = Parent();
    return p ? p->Level() + 1 : 0;
}

// Runs after the node is in the list. The tree pointer is passed down the whole subtree, since an
// attached branch arrives with null in all its nodes.
void TMemTreeNode::ChildAdded(TMemTreeNode* node)
{
    node->SetParent(this);
    node->SetTree(FTree);
}

void TMemTreeNode::SetTree(TMemTree* tree)
{
    FTree = tree;
    for (int i = 0; i < FChildren.Count(); ++i)
        if (TMemTreeNode* c = FChildren.Get(i))
            c->SetTree(tree);
}

void TMemTreeNode::SetParent(TMemTreeNode* parent) { FParent = parent; }

// The node must not have a parent: it is not detached here, and two lists holding it would both
// free it. TMemTree::Attach does the detaching for its callers.
void TMemTreeNode::Add(TMemTreeNode* node)
{
    if (!node)
        Error(QStringLiteral("Node is null in Add"));
    FChildren.Add(node);
    ChildAdded(node);
}

void TMemTreeNode::Insert(int index, TMemTreeNode* node)
{
    if (!node)
        Error(QStringLiteral("Node is null in Insert"));
    FChildren.Insert(index, node);
    ChildAdded(node);
}

TMemTreeNode* TMemTreeNode::GetFirstChild() const { return FChildren.Count() ? FChildren.Get(0) : nullptr; }

TMemTreeNode* TMemTreeNode::GetLastChild() const
{
    return FChildren.Count() ? FChildren.Get(FChildren.Count() - 1) : nullptr;
}

TMemTreeNode* TMemTreeNode::GetLastAbsoluteChild() const
{
    TMemTreeNode* n = GetLastChild();
    while (n && n->HasChildren())
        n = n->GetLastChild();
    return n;
}

TMemTreeNode* TMemTreeNode::GetNextSibling() const
{
    if (!FParent)
        return nullptr;
    const int i = Index();
    return i + 1 < FParent->ChildCount() ? FParent->GetChild(i + 1) : nullptr;
}

TMemTreeNode* TMemTreeNode::GetPrevSibling() const
{
    if (!FParent)
        return nullptr;
    const int i = Index();
    return i > 0 ? FParent->GetChild(i - 1) : nullptr;
}

// Goes down first, then climbs until an ancestor has a next sibling: with A (A1, A2) and B, A2
// leads to B. Called on the hidden root it gives the first top-level node, so a full walk can
// start there.
TMemTreeNode* TMemTreeNode::GetNext() const
{
    if (TMemTreeNode* c = GetFirstChild())
        return c;
    for (const TMemTreeNode* n = this; n && !n->IsHiddenRoot(); n = n->FParent)
        if (TMemTreeNode* s = n->GetNextSibling())
            return s;
    return nullptr;
}

// The predecessor is the deepest last descendant of the previous sibling: with A (A1, A2) and B, B
// leads back to A2. A first child leads to Parent(), which is null at the top level, so the hidden
// root is not returned.
TMemTreeNode* TMemTreeNode::GetPrev() const
{
    if (TMemTreeNode* s = GetPrevSibling()) {
        TMemTreeNode* last = s->GetLastAbsoluteChild();
        return last ? last : s;
    }
    return Parent();
}

// Follows the real parents, so the hidden root counts as an ancestor of the nodes in its tree.
bool TMemTreeNode::IsChildOf(const TMemTreeNode* node) const
{
    if (!node)
        return false;
    for (const TMemTreeNode* p = FParent; p; p = p->FParent)
        if (p == node)
            return true;
    return false;
}

// A node with a parent counts as its own sibling; nodes without a parent have none.
bool TMemTreeNode::IsSiblingOf(const TMemTreeNode* node) const
{
    return node && FParent && node->FParent == FParent;
}

// With a parent, the parent's list does the freeing; deleting directly would leave a dangling
// pointer in it. After either branch this object is gone, so nothing may follow that touches a
// member.
void TMemTreeNode::Delete()
{
    if (FDeleting)
        return;
    if (FParent)
        FParent->FChildren.Remove(this);
    else
        delete this;
}

void TMemTreeNode::DeleteChild(TMemTreeNode* node) { FChildren.Remove(node); }

// Extract needs FParent, so the links are cleared after it. SetTree(nullptr) reaches the whole
// subtree, so none of its nodes counts as owned any more; from here the caller must free or attach
// the branch.
void TMemTreeNode::Detach()
{
    if (!FParent)
        Error(QStringLiteral("xxx Cannot detach a node which has no parent"));
    FParent->FChildren.Extract(this);
    SetParent(nullptr);
    SetTree(nullptr);
}

void TMemTreeNode::DetachNode(TMemTreeNode* node)
{
    if (node && node->FParent == this)
        node->Detach();
}

void TMemTreeNode::Sort(const TMemTreeCompare& compare, bool recurse)
{
    FChildren.Sort(compare);
    if (!recurse)
        return;
    for (int i = 0; i < FChildren.Count(); ++i)
        if (TMemTreeNode* c = FChildren.Get(i))
            c->Sort(compare, true);
}

// ---------------------------------------------------------------------------
// TMemTree

TMemTree::TMemTree() : FRoot(std::make_unique<TMemTreeNode>()) { FRoot->FTree = this; }

TMemTree::~TMemTree() = default;

void TMemTree::Error(const QString& text) const { Fail(text); }

void TMemTree::Clear() { FRoot->Clear(); }

TMemTreeNode* TMemTree::CreateNode()
{
    // A node supplied by the hook must come from new, because the child list frees it with delete.
    TMemTreeNode* node = OnCreateNode ? OnCreateNode(*this) : nullptr;
    return node ? node : new TMemTreeNode();
}

TMemTreeNode* TMemTree::internalAddNewNode(TMemTreeNode* DestNode, TMemNodeAttachMode Mode)
{
    if (DestNode && DestNode == FRoot.get())
        Fail(QStringLiteral("Attempt to add node directly to RootNode in internalAddNewNode"));
    // Holds the node until it is attached: if internalAttachNode throws, for instance over a
    // target from another tree, the new node is freed. Afterwards the parent's list owns it, hence
    // the release.
    std::unique_ptr<TMemTreeNode> node(CreateNode());
    internalAttachNode(DestNode, node.get(), Mode);
    return node.release();
}

void TMemTree::internalAttachNode(TMemTreeNode* DestNode, TMemTreeNode* Node, TMemNodeAttachMode Mode)
{
    if (!Node)
        Fail(QStringLiteral("Attempt to add null node in internalAttachNode"));
    if (Node == FRoot.get())
        Fail(QStringLiteral("Attempt to attach RootNode in internalAttachNode"));
    // The hidden root and null both mean the top level here. Attach may therefore pass the root as
    // target, while internalAddNewNode refuses it and accepts null alone.
    if (DestNode == FRoot.get())
        DestNode = nullptr;
    TMemTreeNode* parent = FRoot.get();
    if (DestNode) {
        if (!IsOwnedNode(DestNode))
            Error(QStringLiteral("xxx Node not owned by this tree"));
        if (Mode == namAddChild || Mode == namAddChildFirst)
            parent = DestNode;
        else
            parent = DestNode->FParent;
    } else if (Mode == namInsert) {
        // Without a target there is no position to insert before, so the node becomes the first
        // top-level one. The other modes work unchanged with the hidden root as parent.
        Mode = namAddFirst;
    }
    switch (Mode) {
    case namAddFirst:
    case namAddChildFirst:
        parent->Insert(0, Node);
        break;
    case namAdd:
    case namAddChild:
        parent->Add(Node);
        break;
    case namInsert:
        // The new node takes over the target's index: inserting before B in [A, B] uses index 1
        // and gives [A, Node, B].
        parent->Insert(DestNode->Index(), Node);
        break;
    }
}

TMemTreeNode* TMemTree::Add(TMemTreeNode* DestNode) { return internalAddNewNode(DestNode, namAdd); }
TMemTreeNode* TMemTree::AddFirst(TMemTreeNode* DestNode) { return internalAddNewNode(DestNode, namAddFirst); }
TMemTreeNode* TMemTree::AddChild(TMemTreeNode* DestNode) { return internalAddNewNode(DestNode, namAddChild); }
TMemTreeNode* TMemTree::AddChildFirst(TMemTreeNode* DestNode)
{
    return internalAddNewNode(DestNode, namAddChildFirst);
}
TMemTreeNode* TMemTree::Insert(TMemTreeNode* DestNode) { return internalAddNewNode(DestNode, namInsert); }

TMemTreeNode* TMemTree::GetFirstNode() const { return FRoot->GetFirstChild(); }

TMemTreeNode* TMemTree::GetRootNode(int index) const
{
    if (index < 0 || index >= FRoot->ChildCount())
        Fail(QStringLiteral("Root node child index %1 out of range").arg(index));
    return FRoot->GetChild(index);
}

// Compares one pointer instead of climbing to the root, which is right as long as SetTree has
// updated the whole subtree on every attach and detach.
bool TMemTree::IsOwnedNode(const TMemTreeNode* Node) const
{
    if (!Node)
        Fail(QStringLiteral("Null node in IsOwnedNode"));
    return Node == FRoot.get() || Node->FTree == this;
}

void TMemTree::Attach(TMemTreeNode* DestNode, TMemTreeNode* Node, TMemNodeAttachMode Mode)
{
    if (!Node)
        Fail(QStringLiteral("Null node in Attach"));
    // To move a node within one tree, detach it first. Together with the owner test on DestNode
    // this also stops a node from being hung below itself or its own descendants.
    if (IsOwnedNode(Node))
        Error(QStringLiteral("xxx Node already owned by this tree"));
    // A node still hanging in another tree leaves it first, so it never has
    // two parents.
    if (Node->FParent)
        Node->Detach();
    internalAttachNode(DestNode, Node, Mode);
}

void TMemTree::Detach(TMemTreeNode* Node)
{
    if (!Node)
        Fail(QStringLiteral("Null node in Detach"));
    if (Node == FRoot.get())
        Fail(QStringLiteral("Attempt to detach RootNode in Detach"));
    if (!IsOwnedNode(Node))
        Error(QStringLiteral("xxx Node not owned by this tree"));
    Node->Detach();
}

void TMemTree::Delete(TMemTreeNode* Node)
{
    if (!Node)
        Fail(QStringLiteral("Null node in Delete"));
    if (Node == FRoot.get())
        Fail(QStringLiteral("Attempt to delete RootNode in Delete"));
    if (!IsOwnedNode(Node))
        Error(QStringLiteral("xxx Node not owned by this tree"));
    Node->Delete();
}

// Starts at the hidden root and sorts each set of siblings separately; no node changes its parent.
void TMemTree::Sort(const TMemTreeCompare& compare) { FRoot->Sort(compare, true); }
