/*
 * Tests lists and hash tables whose links live inside the elements, so inserting copies nothing
 * and the containers never own an Item. A tag type selects which of an element's embedded nodes a
 * container uses. Ids turns a walk over a list, or over one hash bucket, into a vector that is
 * easy to compare. The tests cover order, lookup, removal during a walk, and destruction of either
 * side first, after which no node may still point at something gone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/memory/Memory.h"

namespace qv {
namespace {

// Empty types used only as template arguments: they make the node bases of Item distinct types, so
// one element can hold several independent sets of links.
struct InTimers {};
struct InNames {};

// An element in two rings at once and in a name table.
struct Item : ListNode<>, ListNode<InTimers>, HashNode<InNames> {
  explicit Item(int id = 0, std::string name = {}) : id(id), name(std::move(name)) {}
  int id;
  std::string name;
};

template <typename List>
std::vector<int> Ids(const List& list) {
  std::vector<int> ids;
  for (const Item& item : list) ids.push_back(item.id);
  return ids;
}

TEST(IntrusiveList, LinksInOrderAndUnlinks) {
  Item a(1), b(2), c(3);
  IntrusiveList<Item> list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  list.PushBack(b);
  list.PushBack(c);
  list.PushFront(a);
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(list.First(), &a);
  EXPECT_EQ(list.Last(), &c);
  EXPECT_EQ(list.Next(a), &b);
  EXPECT_EQ(list.Next(c), nullptr);
  EXPECT_EQ(list.Prev(a), nullptr);

  // No Remove is needed first: inserting a linked element takes it out of its old place, so it
  // never appears twice.
  list.PushBack(a);  // moves it from the front to the back
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
  // Remove is static because the neighbours are reachable from the element's own links; no list
  // object is needed.
  IntrusiveList<Item>::Remove(c);
  // The base must be named, since Item inherits IsInList from more than one node.
  EXPECT_FALSE(c.ListNode<>::IsInList());
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 1}));
  // The first argument is the position and the second the element to insert: {2, 1} becomes {2, 3,
  // 1}.
  IntrusiveList<Item>::InsertBefore(a, c);
  EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(list.Count(), 3u);
}

TEST(IntrusiveList, AnElementSitsInOneRingPerTag) {
  Item a(1), b(2);
  IntrusiveList<Item> all;
  IntrusiveList<Item, InTimers> timers;
  all.PushBack(a);
  all.PushBack(b);
  timers.PushBack(b);
  EXPECT_EQ(Ids(all), (std::vector<int>{1, 2}));
  EXPECT_EQ(Ids(timers), (std::vector<int>{2}));
  // Only the InTimers links are undone, so b keeps its place in the other list.
  IntrusiveList<Item, InTimers>::Remove(b);
  EXPECT_EQ(Ids(all), (std::vector<int>{1, 2}));
}

TEST(IntrusiveList, UnlinkAllLeavesEveryNodeSelfLinked) {
  Item items[4];
  IntrusiveList<Item> list;
  for (Item& item : items) list.PushBack(item);
  list.UnlinkAll();
  EXPECT_TRUE(list.IsEmpty());
  for (Item& item : items) EXPECT_FALSE(item.ListNode<>::IsInList());
}

TEST(IntrusiveList, AVisitedElementMayUnlinkItself) {
  Item items[5] = {Item(0), Item(1), Item(2), Item(3), Item(4)};
  IntrusiveList<Item> list;
  for (Item& item : items) list.PushBack(item);
  std::vector<int> visited;
  for (Item& item : list) {
    visited.push_back(item.id);
    // The walk must have fetched the next element before the body runs, because an unlinked node
    // points at itself and no longer leads onward. Only removal of the element being visited is
    // covered here.
    if (item.id % 2 == 0) IntrusiveList<Item>::Remove(item);
  }
  EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Ids(list), (std::vector<int>{1, 3}));
}

TEST(IntrusiveList, NeitherSideDanglesWhenTheOtherGoesAway) {
  Item kept(1);
  {
    IntrusiveList<Item> list;
    list.PushBack(kept);
    {
      // Here the element dies first and must take itself out of the ring. At the end of the outer
      // block the list dies first and must leave kept unlinked.
      Item gone(2);
      list.PushBack(gone);
    }
    EXPECT_EQ(Ids(list), (std::vector<int>{1}));
  }
  EXPECT_FALSE(kept.ListNode<>::IsInList());

  auto* node = new Item(3);
  IntrusiveList<Item> list;
  // Works only because the end of the first list left kept free to join another.
  list.PushBack(kept);
  list.PushBack(*node);
  DestroyListNode(node, true);
  EXPECT_EQ(Ids(list), (std::vector<int>{1}));
}

using NameTable = CNameHashTable128<Item, InNames>;

TEST(IntrusiveHash, KeysSelectBucketsByTheirLowBits) {
  // Masks of 4, 5 and 7 bits are at work. 0x1234f ends in the five bits 01111, giving 15, while
  // 0x1235f ends in 11111, giving 31.
  EXPECT_EQ((IntrusiveHash16<Item, InNames>::BucketIndex(0x12345)), 5u);
  EXPECT_EQ((IntrusiveHash32<Item, InNames>::BucketIndex(0x12345)), 5u);
  EXPECT_EQ((IntrusiveHash32<Item, InNames>::BucketIndex(0x1234f)), 15u);
  EXPECT_EQ((IntrusiveHash32<Item, InNames>::BucketIndex(0x1235f)), 31u);
  EXPECT_EQ(NameTable::BucketIndex(0xffffffff), 127u);

  IntrusiveHash16<Item, InNames> table;
  Item a(1), b(2), c(3);
  table.Insert(a, 0x05);
  table.Insert(b, 0x15);  // same bucket, other key
  table.Insert(c, 0x06);
  // 0x25 also falls into bucket 5, so the bucket walk shows both elements. Find compares the whole
  // key and therefore returns null for it.
  EXPECT_EQ(Ids(table.BucketOf(0x25)), (std::vector<int>{1, 2}));
  EXPECT_EQ(table.Find(0x15), &b);
  EXPECT_EQ(table.Find(0x25), nullptr);
  EXPECT_EQ(table.Count(), 3u);
}

TEST(IntrusiveHash, FindByKeyAndName) {
  NameTable table;
  Item a(1, "alpha"), b(2, "beta"), c(3, "alpha");
  table.Insert(a, 77);
  table.Insert(b, 77);  // a hash collision
  // Key 205 shares bucket 77 with the others in a table of 128, but it is a different key.
  // Find(77, "alpha") must give a, and FindNext(b) must give null instead of going on to c.
  table.Insert(c, 77 + 128);
  auto named = [](const char* name) { return [name](const Item& item) { return item.name == name; }; };
  EXPECT_EQ(table.Find(77, named("beta")), &b);
  EXPECT_EQ(table.Find(77, named("alpha")), &a);
  EXPECT_EQ(table.Find(77 + 128, named("alpha")), &c);
  EXPECT_EQ(table.Find(77, named("gamma")), nullptr);
  EXPECT_EQ(table.FindNext(a), &b);
  EXPECT_EQ(table.FindNext(b), nullptr);
  EXPECT_EQ(a.HashKey(), 77u);
}

TEST(IntrusiveHash, FirstIteratesBucketByBucket) {
  IntrusiveHash32<Item, InNames> table;
  EXPECT_TRUE(table.First() == table.end());
  Item a(1), b(2), c(3), d(4);
  // Keys 31 and 63 share bucket 31, and 2 and 66 share bucket 2. The walk goes by bucket and then
  // by insertion within it, so a, b, c, d come out although c was inserted first.
  table.Insert(c, 31);
  table.Insert(a, 2);
  table.Insert(d, 31 + 32);
  table.Insert(b, 2 + 64);
  IntrusiveHash32<Item, InNames>::Iterator it = table.First();
  EXPECT_EQ(&*it, &a);
  std::vector<int> ids;
  for (Item& item : table) {
    ids.push_back(item.id);
    // Element 2 is the last of its bucket, so the walk must cross to bucket 31 after its current
    // element is unlinked.
    if (item.id == 2) decltype(table)::Remove(item);  // removal during the walk
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(table.Count(), 3u);
}

TEST(IntrusiveHash, ClearAndDestructionUnlinkEveryElement) {
  Item items[6];
  {
    NameTable table;
    // Keys 0 to 250 in steps of 50 land in six different buckets (0, 50, 100, 22, 72, 122), so
    // emptying just one bucket would not pass.
    for (uint32_t i = 0; i < 6; ++i) table.Insert(items[i], i * 50);
    DestroyBucketArray128(table);
    EXPECT_TRUE(table.IsEmpty());
    for (Item& item : items) EXPECT_FALSE(item.HashNode<InNames>::IsInList());
    for (uint32_t i = 0; i < 6; ++i) table.Insert(items[i], i);
    // Init on a filled table must unlink the elements, which can then be inserted once more for
    // the destructor to release.
    table.Init();
    EXPECT_TRUE(table.IsEmpty());
    for (uint32_t i = 0; i < 6; ++i) table.Insert(items[i], i);
  }
  for (Item& item : items) EXPECT_FALSE(item.HashNode<InNames>::IsInList());
}

}  // namespace
}  // namespace qv
