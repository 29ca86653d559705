// The in-memory tree: where new nodes land for every attach mode (with and
// without a target), pre-order walking and its ends, indexes and levels, a
// subtree moved to another tree, ownership (Remove frees, Extract does not,
// Data is never freed), growth of a child list, sorting and the errors.

#include "core/util/gf_mem_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

// Nodes that report their destruction, so a test sees what was freed.
std::set<int>* gFreed = nullptr;

class TTracedNode : public TMemTreeNode {
public:
    ~TTracedNode() override
    {
        if (gFreed)
            gFreed->insert(Tag);
    }
};

class MemTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        gFreed = &Freed;
        Tree.OnCreateNode = [](TMemTree&) -> TMemTreeNode* { return new TTracedNode(); };
    }
    void TearDown() override { gFreed = nullptr; }

    // Tags the node and returns it.
    TMemTreeNode* Tagged(TMemTreeNode* n, int tag)
    {
        n->Tag = tag;
        return n;
    }

    // The tree in pre-order as "tag(level)" items, walked by GetNext.
    std::string Walk() const
    {
        std::string s;
        for (TMemTreeNode* n = Tree.GetFirstNode(); n; n = n->GetNext())
            s += std::to_string(n->Tag) + "(" + std::to_string(n->Level()) + ") ";
        return s;
    }

    std::set<int> Freed;
    TMemTree Tree;
};

// A: 1 [11 [111], 12], 2, 3 [31]
struct Fixture3 {
    TMemTreeNode *n1, *n11, *n111, *n12, *n2, *n3, *n31;
};

Fixture3 Build(TMemTree& t)
{
    Fixture3 f{};
    f.n1 = t.Add(nullptr);
    f.n2 = t.Add(nullptr);
    f.n3 = t.Add(nullptr);
    f.n11 = t.AddChild(f.n1);
    f.n12 = t.AddChild(f.n1);
    f.n111 = t.AddChild(f.n11);
    f.n31 = t.AddChild(f.n3);
    const std::pair<TMemTreeNode*, int> tags[] = {{f.n1, 1},   {f.n11, 11}, {f.n111, 111}, {f.n12, 12},
                                                  {f.n2, 2},   {f.n3, 3},   {f.n31, 31}};
    for (auto [n, tag] : tags)
        n->Tag = tag;
    return f;
}

}  // namespace

TEST_F(MemTree, EveryModeWithAndWithoutTargetPutsTheNodeInItsPlace)
{
    struct Case {
        const char* name;
        TMemNodeAttachMode mode;
        bool target;  // target: node 2 of the top level 1, 2, 3 (2 has child 21)
        const char* expected;
    };
    const Case cases[] = {
        {"Add nil", namAdd, false, "1(0) 2(0) 21(1) 3(0) 9(0) "},
        {"AddFirst nil", namAddFirst, false, "9(0) 1(0) 2(0) 21(1) 3(0) "},
        {"AddChild nil", namAddChild, false, "1(0) 2(0) 21(1) 3(0) 9(0) "},
        {"AddChildFirst nil", namAddChildFirst, false, "9(0) 1(0) 2(0) 21(1) 3(0) "},
        {"Insert nil", namInsert, false, "9(0) 1(0) 2(0) 21(1) 3(0) "},
        {"Add 2", namAdd, true, "1(0) 2(0) 21(1) 3(0) 9(0) "},
        {"AddFirst 2", namAddFirst, true, "9(0) 1(0) 2(0) 21(1) 3(0) "},
        {"AddChild 2", namAddChild, true, "1(0) 2(0) 21(1) 9(1) 3(0) "},
        {"AddChildFirst 2", namAddChildFirst, true, "1(0) 2(0) 9(1) 21(1) 3(0) "},
        {"Insert 2", namInsert, true, "1(0) 9(0) 2(0) 21(1) 3(0) "},
    };
    for (const Case& c : cases) {
        TMemTree t;
        TMemTreeNode* n1 = Tagged(t.Add(nullptr), 1);
        TMemTreeNode* n2 = Tagged(t.Add(nullptr), 2);
        Tagged(t.Add(nullptr), 3);
        Tagged(t.AddChild(n2), 21);
        TMemTreeNode* dest = c.target ? n2 : nullptr;
        TMemTreeNode* added = nullptr;
        switch (c.mode) {
        case namAdd: added = t.Add(dest); break;
        case namAddFirst: added = t.AddFirst(dest); break;
        case namAddChild: added = t.AddChild(dest); break;
        case namAddChildFirst: added = t.AddChildFirst(dest); break;
        case namInsert: added = t.Insert(dest); break;
        }
        added->Tag = 9;
        std::string s;
        for (TMemTreeNode* n = t.GetFirstNode(); n; n = n->GetNext())
            s += std::to_string(n->Tag) + "(" + std::to_string(n->Level()) + ") ";
        EXPECT_EQ(s, c.expected) << c.name;
        EXPECT_EQ(added->Tree(), &t) << c.name;
        // A top-level node has no visible parent but belongs to the tree.
        EXPECT_EQ(added->Parent(), added->Level() == 0 ? nullptr : n2) << c.name;
        EXPECT_EQ(n1->Parent(), nullptr);
        EXPECT_EQ(t.AbsoluteCount(), 5) << c.name;
    }
}

TEST_F(MemTree, PositionsAndNeighboursInPreOrder)
{
    const Fixture3 f = Build(Tree);
    EXPECT_EQ(Walk(), "1(0) 11(1) 111(2) 12(1) 2(0) 3(0) 31(1) ");
    struct Case {
        TMemTreeNode* node;
        int absoluteIndex, index, level, absoluteCount;
        TMemTreeNode *next, *prev, *nextSibling, *prevSibling, *parent;
    };
    const Case cases[] = {
        {f.n1, 0, 0, 0, 3, f.n11, nullptr, f.n2, nullptr, nullptr},
        {f.n11, 1, 0, 1, 1, f.n111, f.n1, f.n12, nullptr, f.n1},
        {f.n111, 2, 0, 2, 0, f.n12, f.n11, nullptr, nullptr, f.n11},
        {f.n12, 3, 1, 1, 0, f.n2, f.n111, nullptr, f.n11, f.n1},
        {f.n2, 4, 1, 0, 0, f.n3, f.n12, f.n3, f.n1, nullptr},
        {f.n3, 5, 2, 0, 1, f.n31, f.n2, nullptr, f.n2, nullptr},
        {f.n31, 6, 0, 1, 0, nullptr, f.n3, nullptr, nullptr, f.n3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node->Tag);
        EXPECT_EQ(c.node->AbsoluteIndex(), c.absoluteIndex);
        EXPECT_EQ(c.node->Index(), c.index);
        EXPECT_EQ(c.node->Level(), c.level);
        EXPECT_EQ(c.node->AbsoluteCount(), c.absoluteCount);
        EXPECT_EQ(c.node->GetNext(), c.next);
        EXPECT_EQ(c.node->GetPrev(), c.prev);
        EXPECT_EQ(c.node->GetNextSibling(), c.nextSibling);
        EXPECT_EQ(c.node->GetPrevSibling(), c.prevSibling);
        EXPECT_EQ(c.node->Parent(), c.parent);
    }
    EXPECT_EQ(f.n1->GetLastAbsoluteChild(), f.n12);
    EXPECT_EQ(f.n2->GetLastAbsoluteChild(), nullptr);
    EXPECT_TRUE(f.n111->IsChildOf(f.n1));
    EXPECT_FALSE(f.n1->IsChildOf(f.n111));
    EXPECT_FALSE(f.n1->IsChildOf(f.n1));
    EXPECT_TRUE(f.n11->IsSiblingOf(f.n12));
    EXPECT_FALSE(f.n11->IsSiblingOf(f.n31));
    EXPECT_EQ(f.n1->IndexOfChild(f.n12), 1);
    EXPECT_EQ(f.n1->IndexOfChild(f.n31), -1);
    EXPECT_EQ(Tree.RootNodeCount(), 3);
    EXPECT_EQ(Tree.GetRootNode(2), f.n3);
    EXPECT_TRUE(Tree.IsOwnedNode(Tree.RootNode()));
    EXPECT_TRUE(Tree.IsOwnedNode(f.n111));
}

TEST_F(MemTree, ASubtreeDetachedAndAttachedToAnotherTreeMovesWhole)
{
    const Fixture3 f = Build(Tree);
    int data = 42;
    f.n11->Data = &data;
    Tree.Detach(f.n1);
    EXPECT_EQ(f.n1->Tree(), nullptr);
    EXPECT_EQ(f.n111->Tree(), nullptr);
    EXPECT_EQ(f.n1->Parent(), nullptr);
    EXPECT_EQ(Walk(), "2(0) 3(0) 31(1) ");
    EXPECT_FALSE(Tree.IsOwnedNode(f.n111));

    TMemTree other;
    TMemTreeNode* host = Tagged(other.Add(nullptr), 7);
    other.Attach(host, f.n1, namAddChild);
    for (TMemTreeNode* n : {f.n1, f.n11, f.n111, f.n12})
        EXPECT_EQ(n->Tree(), &other) << n->Tag;
    EXPECT_EQ(f.n1->Parent(), host);
    EXPECT_EQ(f.n111->Level(), 3);
    EXPECT_EQ(other.AbsoluteCount(), 5);
    EXPECT_THROW(other.Attach(nullptr, f.n11, namAdd), EMemTreeError) << "already owned";

    // Freeing the other tree frees the moved nodes with it, never their data.
    Freed.clear();
    other.Clear();
    EXPECT_EQ(Freed, (std::set<int>{1, 11, 111, 12}));
    EXPECT_EQ(data, 42);
    EXPECT_EQ(Walk(), "2(0) 3(0) 31(1) ");
}

TEST_F(MemTree, RemoveAndDeleteFreeExtractAndDetachDoNot)
{
    const Fixture3 f = Build(Tree);
    TMemTreeNodeList& top = Tree.RootNode()->Children();
    EXPECT_EQ(top.Extract(f.n2), f.n2);
    EXPECT_TRUE(Freed.empty());
    EXPECT_EQ(top.Extract(f.n2), nullptr) << "no longer in the list";
    delete f.n2;  // extracted: the caller's now
    Freed.clear();

    EXPECT_EQ(top.Remove(f.n3), 1);
    EXPECT_EQ(Freed, (std::set<int>{3, 31})) << "removing frees the subtree";
    EXPECT_EQ(top.Remove(f.n3), -1);
    Freed.clear();

    f.n1->DeleteChild(f.n11);
    EXPECT_EQ(Freed, (std::set<int>{11, 111}));
    Freed.clear();
    f.n12->Delete();
    EXPECT_EQ(Freed, (std::set<int>{12}));
    Freed.clear();
    Tree.Delete(f.n1);
    EXPECT_EQ(Freed, (std::set<int>{1}));
    EXPECT_EQ(Tree.GetFirstNode(), nullptr);
    EXPECT_EQ(Tree.AbsoluteCount(), 0);

    // Destroying the tree frees whatever is left.
    Freed.clear();
    {
        TMemTree t;
        t.OnCreateNode = Tree.OnCreateNode;
        Tagged(t.AddChild(Tagged(t.Add(nullptr), 5)), 6);
    }
    EXPECT_EQ(Freed, (std::set<int>{5, 6}));
}

TEST_F(MemTree, AChildListGrowsBy16ThenByAQuarter)
{
    TMemTreeNode* parent = Tree.Add(nullptr);
    std::vector<int> capacities{parent->Children().Capacity()};
    for (int i = 0; i < 101; ++i) {
        Tree.AddChild(parent);
        if (parent->Children().Capacity() != capacities.back())
            capacities.push_back(parent->Children().Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{64, 80, 100, 125}));
    EXPECT_EQ(parent->ChildCount(), 101);
    // A small list grows by 4 after Clear.
    TMemTreeNodeList& list = parent->Children();
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(nullptr);
    EXPECT_EQ(list.Capacity(), 4);
    list.Pack();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(MemTree, SortOrdersEveryLevel)
{
    TMemTreeNode* a = Tagged(Tree.Add(nullptr), 3);
    Tagged(Tree.Add(nullptr), 1);
    Tagged(Tree.Add(nullptr), 2);
    for (int tag : {33, 31, 35, 32, 34, 31})
        Tagged(Tree.AddChild(a), tag);
    Tree.Sort([](TMemTreeNode* x, TMemTreeNode* y) { return x->Tag - y->Tag; });
    EXPECT_EQ(Walk(), "1(0) 2(0) 3(0) 31(1) 31(1) 32(1) 33(1) 34(1) 35(1) ");
    // Without recursion only the node's own children move.
    a->Sort([](TMemTreeNode* x, TMemTreeNode* y) { return y->Tag - x->Tag; }, false);
    EXPECT_EQ(Walk(), "1(0) 2(0) 3(0) 35(1) 34(1) 33(1) 32(1) 31(1) 31(1) ");
}

TEST_F(MemTree, MisuseRaisesItsMessage)
{
    const Fixture3 f = Build(Tree);
    TMemTree other;
    TMemTreeNode* foreign = other.Add(nullptr);
    TMemTreeNode loose;
    struct Case {
        const char* expected;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"Null node in Delete", [&] { Tree.Delete(nullptr); }},
        {"Attempt to delete RootNode in Delete", [&] { Tree.Delete(Tree.RootNode()); }},
        {"xxx Node not owned by this tree", [&] { Tree.Delete(foreign); }},
        {"xxx Node not owned by this tree", [&] { Tree.Detach(foreign); }},
        {"xxx Node not owned by this tree", [&] { Tree.Add(foreign); }},
        {"Null node in Attach", [&] { Tree.Attach(nullptr, nullptr, namAdd); }},
        {"xxx Node already owned by this tree", [&] { Tree.Attach(nullptr, f.n2, namAdd); }},
        {"Null node in Detach", [&] { Tree.Detach(nullptr); }},
        {"Attempt to detach RootNode in Detach", [&] { Tree.Detach(Tree.RootNode()); }},
        {"Null node in IsOwnedNode", [&] { Tree.IsOwnedNode(nullptr); }},
        {"Node is null in Add", [&] { f.n1->Add(nullptr); }},
        {"Node is null in Insert", [&] { f.n1->Insert(0, nullptr); }},
        {"Attempt to add node directly to RootNode in internalAddNewNode", [&] { Tree.Add(Tree.RootNode()); }},
        {"xxx Cannot detach a node which has no parent", [&] { loose.Detach(); }},
        {"Root node child index 3 out of range", [&] { Tree.GetRootNode(3); }},
        {"Root node child index -1 out of range", [&] { Tree.GetRootNode(-1); }},
        {"TMemTreeNodeList: attempt to get first node of empty list", [&] { f.n2->Children().First(); }},
        {"TMemTreeNodeList: attempt to get last node of empty list", [&] { f.n2->Children().Last(); }},
        {"List index out of bounds (2)", [&] { f.n1->Children().Get(2); }},
        {"List index out of bounds (-1)", [&] { f.n1->Children().Delete(-1); }},
        {"List index out of bounds (5)", [&] { f.n1->Children().Exchange(0, 5); }},
        {"List index out of bounds (3)", [&] { f.n1->Children().Move(3, 0); }},
        {"List index out of bounds (3)", [&] { f.n1->Children().Insert(3, nullptr); }},
        {"List capacity out of bounds (1)", [&] { f.n1->Children().SetCapacity(1); }},
        {"List capacity out of bounds (134217728)", [&] { f.n1->Children().SetCapacity(134217728); }},
        {"List count out of bounds (-1)", [&] { f.n1->Children().SetCount(-1); }},
    };
    for (const Case& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no exception for: " << c.expected;
        } catch (const EMemTreeError& e) {
            EXPECT_EQ(e.Message().toStdString(), c.expected);
        }
    }
    // Nothing of the tree changed; only the new node of the refused Add
    // (tag 0) was freed.
    EXPECT_EQ(Walk(), "1(0) 11(1) 111(2) 12(1) 2(0) 3(0) 31(1) ");
    EXPECT_TRUE(Freed.empty() || Freed == std::set<int>{0});
}

TEST_F(MemTree, AFailedAttachFreesTheNewNode)
{
    TMemTree other;
    TMemTreeNode* foreign = other.Add(nullptr);
    foreign->Tag = 77;
    Tree.OnCreateNode = [](TMemTree&) -> TMemTreeNode* {
        auto* n = new TTracedNode();
        n->Tag = 5;
        return n;
    };
    EXPECT_THROW(Tree.AddChild(foreign), EMemTreeError);
    EXPECT_EQ(Freed, (std::set<int>{5}));
    EXPECT_EQ(Tree.AbsoluteCount(), 0);
    EXPECT_EQ(other.AbsoluteCount(), 1);
}

TEST_F(MemTree, ListMoveExchangeAndCountKeepTheNodes)
{
    TMemTreeNode* p = Tree.Add(nullptr);
    for (int tag : {1, 2, 3, 4})
        Tagged(Tree.AddChild(p), tag);
    TMemTreeNodeList& l = p->Children();
    l.Move(0, 3);
    l.Exchange(0, 1);
    std::string s;
    for (int i = 0; i < l.Count(); ++i)
        s += std::to_string(l.Get(i)->Tag);
    EXPECT_EQ(s, "3241");
    EXPECT_TRUE(Freed.empty());
    l.SetCount(2);
    EXPECT_EQ(Freed, (std::set<int>{4, 1})) << "dropped entries are freed";
    l.SetCount(4);
    EXPECT_EQ(l.Get(3), nullptr);
    l.Pack();
    EXPECT_EQ(l.Count(), 2);
    EXPECT_EQ(l.First()->Tag, 3);
    EXPECT_EQ(l.Last()->Tag, 2);
}
