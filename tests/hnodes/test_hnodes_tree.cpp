/*
 * Tests of the node tree's structure and small helpers: linking, unlinking, deleting, moving
 * children, searching, building and reading dotted paths, copying properties, error text, the
 * debug dump and unit formatting. Each test builds its own HNodeTreeT, adds nodes with AddChild or
 * MakeNode, runs one operation and then checks the result. Sibling chains are checked through
 * CheckedChildren, which reads each chain forwards and also checks its back links. No state is
 * shared between tests, so they can run in any order.
 */
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Hnodes.h"
#include "HnodesTestSupport.h"

using namespace hnodestest;

// These checks stop the build if either type gains a copy constructor or copy assignment, so a
// copy of a node or tree can never be made by accident.
static_assert(!std::is_copy_constructible_v<HNodeT> && !std::is_copy_assignable_v<HNodeT>);
static_assert(!std::is_copy_constructible_v<HNodeTreeT> && !std::is_copy_assignable_v<HNodeTreeT>);

namespace {

// The parent's chain read forwards and backwards must agree, and every child
// must name the parent.
std::vector<HNodeT*> CheckedChildren(HNodeT* parent)
{
    // The walk follows firstChild and then nextSibling, and expects each child's prevSibling to be
    // the child before it (nullptr for the first). EXPECT is used, not ASSERT, so one bad link is
    // reported and the walk still returns every child in order, ready to compare with an expected
    // vector.
    std::vector<HNodeT*> forward;
    HNodeT* previous = nullptr;
    for (HNodeT* child = parent->firstChild; child; child = child->nextSibling) {
        EXPECT_EQ(child->prevSibling, previous);
        EXPECT_EQ(child->parent, parent);
        forward.push_back(child);
        previous = child;
    }
    return forward;
}

}  // namespace

TEST(HNodeTreeT, NewTreeHasRootOfKindRootAndNoError)
{
    HNodeTreeT tree;
    ASSERT_NE(tree.root, nullptr);
    EXPECT_EQ(tree.root->properties.GetString("TypeStr", ""), "Root");
    EXPECT_EQ(tree.root->tree, &tree);
    EXPECT_EQ(tree.GetErrorText(false), "");
}

// Each case adds `children` children under the root, gives the one at index `unlink` a grandchild,
// and unlinks it. For example, "later child" makes children 0, 1 and 2, unlinks 1, and expects 0
// and 2 to remain, linked to each other both ways.
TEST(HNodeT, UnlinkKeepsTheParentsChainWhole)
{
    struct Case {
        const char* name;
        int children;
        int unlink;
        std::vector<int> remaining;
    };
    const std::vector<Case> cases = {
        {"first of two", 2, 0, {1}},
        {"only child", 1, 0, {}},
        {"later child", 3, 1, {0, 2}},
        {"last child", 3, 2, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HNodeTreeT tree;
        std::vector<HNodeT*> kids;
        for (int i = 0; i < c.children; ++i)
            kids.push_back(AddChild(tree.root, {{"Name", std::to_string(i)}}));
        HNodeT* grandchild = AddChild(kids[c.unlink], {{"Name", "g"}});
        kids[c.unlink]->Unlink();
        std::vector<HNodeT*> expected;
        for (int i : c.remaining)
            expected.push_back(kids[i]);
        EXPECT_EQ(CheckedChildren(tree.root), expected);
        EXPECT_EQ(kids[c.unlink]->parent, nullptr);
        EXPECT_EQ(kids[c.unlink]->nextSibling, nullptr);
        EXPECT_EQ(kids[c.unlink]->prevSibling, nullptr);
        EXPECT_EQ(kids[c.unlink]->firstChild, grandchild);  // the subtree moves with it
        EXPECT_EQ(kids[c.unlink]->tree, &tree);
        // The tree no longer reaches the unlinked node, so the test deletes it itself.
        delete kids[c.unlink];
    }
}

// The root may have siblings of its own, with no parent. Unlinking the root hands the root pointer
// to its next sibling, which then has no previous sibling.
TEST(HNodeT, UnlinkingTheRootMakesTheFollowingNodeTheRoot)
{
    HNodeTreeT tree;
    HNodeT* oldRoot = tree.root;
    HNodeT* follower = MakeNode(tree, {{"TypeStr", "Extra"}});
    ASSERT_TRUE(oldRoot->InsertAfter(follower));
    EXPECT_EQ(follower->parent, nullptr);
    oldRoot->Unlink();
    EXPECT_EQ(tree.root, follower);
    EXPECT_EQ(follower->prevSibling, nullptr);
    delete oldRoot;
}

// Deleting a node that is still linked splices its neighbours together, so the root's chain reads
// a, c, and b's subtree is gone from it.
TEST(HNodeT, DeletingALinkedNodeJoinsItsNeighbours)
{
    HNodeTreeT tree;
    HNodeT* a = AddChild(tree.root, {{"Name", "a"}});
    HNodeT* b = AddChild(tree.root, {{"Name", "b"}});
    HNodeT* c = AddChild(tree.root, {{"Name", "c"}});
    HNodeT* deep = AddChild(b, {{"Name", "b1"}});
    AddChild(deep, {{"Name", "b11"}});
    AddChild(b, {{"Name", "b2"}});
    delete b;
    EXPECT_EQ(CheckedChildren(tree.root), (std::vector<HNodeT*>{a, c}));
}

TEST(HNodeT, DeletingAVeryDeepSubtreeDoesNotRecurse)
{
    HNodeTreeT tree;
    // Built from the bottom up: each link then checks a short ancestor chain.
    auto* top = new HNodeT(&tree);
    for (int i = 0; i < 200000; ++i) {
        auto* above = new HNodeT(&tree);
        ASSERT_TRUE(above->PrependChild(top));
        top = above;
    }
    // The 200001-node chain is linked under the root only once, so this link checks just the
    // root's own short ancestor chain. Clear must then free the whole depth without overflowing
    // the stack.
    ASSERT_TRUE(tree.root->AppendChild(top));
    tree.Clear();
    EXPECT_EQ(tree.root->firstChild, nullptr);
}

// Traced: appending b gives b; prepending a gives a, b; appending d gives a, b, d; inserting c
// after b gives a, b, c, d. LastSibling of the last node is that node itself, and LastChild of a
// leaf is nullptr.
TEST(HNodeT, AppendPrependAndInsertAfterLinkInTheRightPlaces)
{
    HNodeTreeT tree;
    HNodeT* parent = tree.root;
    HNodeT* b = MakeNode(tree, {{"Name", "b"}});
    HNodeT* a = MakeNode(tree, {{"Name", "a"}});
    HNodeT* d = MakeNode(tree, {{"Name", "d"}});
    HNodeT* c = MakeNode(tree, {{"Name", "c"}});
    EXPECT_TRUE(parent->AppendChild(b));
    EXPECT_TRUE(parent->PrependChild(a));
    EXPECT_TRUE(parent->AppendChild(d));
    EXPECT_TRUE(b->InsertAfter(c));
    EXPECT_EQ(CheckedChildren(parent), (std::vector<HNodeT*>{a, b, c, d}));
    EXPECT_EQ(parent->LastChild(), d);
    EXPECT_EQ(b->LastSibling(), d);
    EXPECT_EQ(d->LastSibling(), d);
    EXPECT_EQ(d->LastChild(), nullptr);
}

// The moved children go after the target's existing child kept, in their old order. Their own
// subtrees move with them, so the grandchild stays under a.
TEST(HNodeT, MoveChildrenToAppendsThemInOrderWithinOneTree)
{
    HNodeTreeT tree;
    HNodeT* from = MakeNode(tree, {{"Name", "from"}});
    HNodeT* to = MakeNode(tree, {{"Name", "to"}});
    tree.root->AppendChild(from);
    tree.root->AppendChild(to);
    HNodeT* kept = MakeNode(tree, {{"Name", "kept"}});
    to->AppendChild(kept);
    HNodeT* a = MakeNode(tree, {{"Name", "a"}});
    HNodeT* b = MakeNode(tree, {{"Name", "b"}});
    from->AppendChild(a);
    from->AppendChild(b);
    HNodeT* grandchild = MakeNode(tree, {{"Name", "g"}});
    a->AppendChild(grandchild);

    EXPECT_TRUE(from->MoveChildrenTo(to));
    EXPECT_EQ(from->firstChild, nullptr);
    EXPECT_EQ(CheckedChildren(to), (std::vector<HNodeT*>{kept, a, b}));
    EXPECT_EQ(grandchild->parent, a);

    // Into its own subtree, into another tree, or onto itself: nothing moves.
    EXPECT_FALSE(to->MoveChildrenTo(a));
    // A refused move must leave the target's children exactly as they were.
    EXPECT_FALSE(to->MoveChildrenTo(to));
    HNodeTreeT other;
    EXPECT_FALSE(to->MoveChildrenTo(other.root));
    EXPECT_EQ(CheckedChildren(to), (std::vector<HNodeT*>{kept, a, b}));
}

TEST(HNodeT, LinkingALinkedNodeOrIntoItsOwnSubtreeIsRefused)
{
    HNodeTreeT tree;
    HNodeT* a = AddChild(tree.root, {{"Name", "a"}});
    HNodeT* b = AddChild(tree.root, {{"Name", "b"}});
    HNodeT* a1 = AddChild(a, {{"Name", "a1"}});
    HNodeT* a11 = AddChild(a1, {{"Name", "a11"}});
    HNodeT* chainHead = MakeNode(tree, {{"Name", "head"}});
    HNodeT* chainNext = MakeNode(tree, {{"Name", "next"}});
    ASSERT_TRUE(chainHead->InsertAfter(chainNext));  // two detached nodes joined as siblings
    HNodeT* loose = MakeNode(tree, {{"Name", "loose"}});
    ASSERT_TRUE(loose->AppendChild(MakeNode(tree, {{"Name", "loose1"}})));

    // The dump taken before the refusals is compared with one taken afterwards, which proves that
    // no refused call changed any link or property.
    const std::string before = tree.DebugDump();
    struct Case {
        const char* name;
        HNodeT* host;
        HNodeT* node;
    };
    // Each case is tried with AppendChild, PrependChild and InsertAfter, and all three must refuse
    // it. Every kind of node already in a chain is covered: one with a parent, one with a next
    // sibling, one with a previous sibling, and the root.
    const std::vector<Case> cases = {
        {"node with a parent", b, a1},
        {"node with a next sibling", b, chainHead},
        {"node with a previous sibling", b, chainNext},
        {"the tree's root", b, tree.root},
        {"itself", loose, loose},
        {"an ancestor under its descendant", a11, a},
        {"a node under its own child", loose->firstChild, loose},
        {"null", b, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.host->AppendChild(c.node));
        EXPECT_FALSE(c.host->PrependChild(c.node));
        EXPECT_FALSE(c.host->InsertAfter(c.node));
    }
    EXPECT_EQ(tree.DebugDump(), before);
    EXPECT_EQ(CheckedChildren(tree.root), (std::vector<HNodeT*>{a, b}));
    EXPECT_EQ(loose->parent, nullptr);
    EXPECT_EQ(chainHead->nextSibling, chainNext);

    // A refused node is linked once it has been unlinked first.
    a1->Unlink();
    // Once unlinked, a1 links under b, and it keeps its own child a11.
    EXPECT_TRUE(b->AppendChild(a1));
    EXPECT_EQ(a1->parent, b);
    EXPECT_EQ(a1->firstChild, a11);

    // Unlinking splits the two detached siblings, so each can then be deleted separately.
    chainHead->Unlink();
    delete chainHead;
    delete chainNext;
    delete loose;
}

// Clear removes the root's children and any siblings that follow it, but keeps the same root
// object and all of its properties, including ones added after the tree was built.
TEST(HNodeTreeT, ClearKeepsTheRootAndItsProperties)
{
    HNodeTreeT tree;
    tree.root->properties.SetString("Version", "3");
    AddChild(AddChild(tree.root, {{"TypeStr", "Activities"}}), {{"Name", "x"}});
    ASSERT_TRUE(tree.root->InsertAfter(MakeNode(tree, {{"TypeStr", "Extra"}})));
    HNodeT* root = tree.root;
    tree.Clear();
    EXPECT_EQ(tree.root, root);
    EXPECT_EQ(root->firstChild, nullptr);
    EXPECT_EQ(root->nextSibling, nullptr);
    EXPECT_EQ(root->properties.GetString("TypeStr", ""), "Root");
    EXPECT_EQ(root->properties.GetString("Version", ""), "3");
}

// Without recursion, only direct children are searched, and values must match exactly, case
// included ("food" misses "Food"). An empty value matches only a child whose key is set to empty.
// With recursion, children are searched in order, each one's whole subtree before the next child.
TEST(HNodeT, FindChildByKeyValue)
{
    HNodeTreeT tree;
    HNodeT* noKey = AddChild(tree.root, {{"Name", "x"}});
    HNodeT* first = AddChild(tree.root, {{"Category", "Food"}});
    HNodeT* emptyCategory = AddChild(tree.root, {{"Category", ""}});
    HNodeT* deepUnderFirst = AddChild(AddChild(first, {{"Name", "mid"}}), {{"Category", "Deep"}});
    HNodeT* shallowUnderLater = AddChild(emptyCategory, {{"Category", "Deep"}});
    AddChild(noKey, {{"Category", "Hidden"}});

    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "Food", false), first);
    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "", false), emptyCategory);  // never a child without the key
    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "food", false), nullptr);
    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "Hidden", false), nullptr);
    EXPECT_NE(tree.root->FindChildByKeyValue("Category", "Hidden", true), nullptr);
    // The match under the earlier child wins, however deep it lies.
    EXPECT_EQ(tree.root->FindChildByKeyValue("Category", "Deep", true), deepUnderFirst);
    (void)shallowUnderLater;
}

// With create false, a missing path gives nullptr and adds nothing. With create true, "A.B" makes
// A under start and B under A, both of kind "Section".
TEST(HNodeT, FindOrCreatePath)
{
    HNodeTreeT tree;
    HNodeT* start = AddChild(tree.root, {{"TypeStr", "Activities"}});

    EXPECT_EQ(start->FindOrCreatePath("Category", "A.B", "Section", false), nullptr);
    EXPECT_EQ(start->firstChild, nullptr);

    HNodeT* b = start->FindOrCreatePath("Category", "A.B", "Section", true);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ChildCount(start), 1);
    HNodeT* a = start->firstChild;
    EXPECT_EQ(a->properties.GetString("Category", ""), "A");
    EXPECT_EQ(a->properties.GetString("TypeStr", ""), "Section");
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->properties.GetString("Category", ""), "B");
    EXPECT_EQ(b->properties.GetString("TypeStr", ""), "Section");
    EXPECT_EQ(b->tree, &tree);

    EXPECT_EQ(start->FindOrCreatePath("Category", "A.B", "Section", true), b);
    EXPECT_EQ(start->FindOrCreatePath("Category", " A . B ", "Section", false), b);  // segments are trimmed
    EXPECT_EQ(ChildCount(start), 1);
    // An empty path names start itself, and nothing is created.
    EXPECT_EQ(start->FindOrCreatePath("Category", "", "Section", true), start);

    // A leading dot names a child with the empty category.
    HNodeT* underEmpty = start->FindOrCreatePath("Category", ".C", "Section", true);
    ASSERT_NE(underEmpty, nullptr);
    // The default "x" tells a missing key apart from one that is set to empty.
    EXPECT_EQ(underEmpty->parent->properties.GetString("Category", "x"), "");

    // With the key "TypeStr" the segment overwrites the kind of the new node.
    HNodeT* typed = start->FindOrCreatePath("TypeStr", "Rewards", "Section", true);
    EXPECT_EQ(typed->properties.GetString("TypeStr", ""), "Rewards");
}

// The values are collected from the item up to the top and joined from the top down. Traced: the
// item has no Category, a gives "A", blank gives "" and is skipped, b gives "B", and the root has
// none, so the result is "B.A".
TEST(HNodeT, GetDottedPathJoinsNonEmptyValuesFromTheTop)
{
    HNodeTreeT tree;
    HNodeT* b = AddChild(tree.root, {{"TypeStr", "Section"}, {"Category", "B"}});
    HNodeT* blank = AddChild(b, {{"TypeStr", "Section"}, {"Category", ""}});
    HNodeT* a = AddChild(blank, {{"TypeStr", "Section"}, {"Category", "A"}});
    HNodeT* item = AddChild(a, {{"Name", "Jog"}});
    EXPECT_EQ(item->GetDottedPath("Category"), "B.A");
    EXPECT_EQ(b->GetDottedPath("Category"), "B");
    EXPECT_EQ(tree.root->GetDottedPath("Category"), "");
}

// With true, a node that has no children and no next sibling climbs to the next sibling of its
// nearest ancestor that has one: a11 climbs past a1 to a's sibling b. With false, a11 gives
// nullptr.
TEST(HNodeT, NextInTreeOrder)
{
    HNodeTreeT tree;
    HNodeT* a = AddChild(tree.root, {{"Name", "a"}});
    HNodeT* a1 = AddChild(a, {{"Name", "a1"}});
    HNodeT* a11 = AddChild(a1, {{"Name", "a11"}});
    HNodeT* b = AddChild(tree.root, {{"Name", "b"}});

    EXPECT_EQ(tree.root->NextInTreeOrder(false), a);
    EXPECT_EQ(a11->NextInTreeOrder(false), nullptr);
    EXPECT_EQ(a11->NextInTreeOrder(true), b);
    EXPECT_EQ(b->NextInTreeOrder(true), nullptr);

    std::vector<HNodeT*> walk;
    for (HNodeT* n = tree.root; n; n = n->NextInTreeOrder(true))
        walk.push_back(n);
    EXPECT_EQ(walk, (std::vector<HNodeT*>{tree.root, a, a1, a11, b}));
}

// Every property of the target is replaced, so "Extra" disappears, while its children stay. A
// later change to the source does not reach the target.
TEST(HNodeT, CopyPropertiesFromReplacesEverything)
{
    HNodeTreeT tree;
    HNodeT* source = AddChild(tree.root, {{"Name", "Run"}, {"Points", "5"}});
    HNodeT* target = AddChild(tree.root, {{"Name", "Old"}, {"Extra", "gone"}});
    HNodeT* targetChild = AddChild(target, {{"Name", "kid"}});
    target->CopyPropertiesFrom(source);
    EXPECT_EQ(target->properties.ToString(""), "Name = Run\r\nPoints = 5\r\n");
    EXPECT_EQ(target->firstChild, targetChild);
    source->properties.SetString("Name", "Changed");
    EXPECT_EQ(target->properties.GetString("Name", ""), "Run");
}

TEST(HNodeT, FindNodeInSubtreeGivesTheTarget)
{
    HNodeTreeT tree;
    HNodeT* a = AddChild(tree.root, {{"Name", "a"}});
    EXPECT_EQ(tree.root->FindNodeInSubtree(a), a);
    EXPECT_EQ(tree.root->FindNodeInSubtree(nullptr), nullptr);
}

// Each SetErrorText call overwrites the text before it. GetErrorText(true) returns the text and
// then clears it, so a second call gives "".
TEST(HNodeTreeT, GetErrorTextWithClearHandsTheTextOverOnce)
{
    HNodeTreeT tree;
    tree.SetErrorText("first");
    tree.SetErrorText("second");
    EXPECT_EQ(tree.GetErrorText(false), "second");
    EXPECT_EQ(tree.GetErrorText(true), "second");
    EXPECT_EQ(tree.GetErrorText(true), "");
}

// Each node prints "Node" at its prefix, then its braces and properties four spaces deeper, and
// each child nested four spaces further still. The lines end in CRLF.
TEST(HNodeTreeT, DebugDump)
{
    HNodeTreeT tree;
    AddChild(tree.root, {{"TypeStr", "Activities"}});
    EXPECT_EQ(tree.DebugDump(),
              "Node\r\n"
              "    {\r\n"
              "    TypeStr = Root\r\n"
              "    Node\r\n"
              "        {\r\n"
              "        TypeStr = Activities\r\n"
              "        }\r\n"
              "    }\r\n");
    // A node made with a null tree still dumps, starting at the prefix it is given.
    HNodeT bare(nullptr);
    EXPECT_EQ(bare.DebugDump("  "), "  Node\r\n      {\r\n      }\r\n");
}

// Traced from the table: a missing MaxUnitsPerEntry, "1" or "" gives nothing. A missing UnitString
// gives just the count. A count of 1 drops a trailing lowercase 's' ("glasses" becomes "glasse",
// "s" becomes "1 "). "01" and " 1" are not treated as 1, and 1500 prints as "1,500".
TEST(HNodeT, FormatUnits)
{
    struct Case {
        const char* maxUnits;  // null: missing
        const char* unitString;
        int count;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {nullptr, "glasses", 3, ""},
        {"1", "glasses", 3, ""},
        {"5", nullptr, 3, "3"},
        {"5", "glasses", 3, "3 glasses"},
        {"5", "glasses", 1, "1 glasse"},
        {"5", "glass", 1, "1 glas"},
        {"5", "MILES", 1, "1 MILES"},
        {"0", "km", 1500, "1,500 km"},
        {"5", "s", 1, "1 "},
        {"01", "km", 2, "2 km"},
        {" 1", "km", 2, "2 km"},
        {"", "km", 2, ""},
    };
    HNodeTreeT tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maxUnits ? c.maxUnits : "(missing)") + " / " + (c.unitString ? c.unitString : "(missing)"));
        // A fresh item for each case keeps one case's properties from reaching the next.
        HNodeT item(&tree);
        if (c.maxUnits)
            item.properties.SetString("MaxUnitsPerEntry", c.maxUnits);
        if (c.unitString)
            item.properties.SetString("UnitString", c.unitString);
        EXPECT_EQ(item.FormatUnits(c.count), c.expected);
    }
}
