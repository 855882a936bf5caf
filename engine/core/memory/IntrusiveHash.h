// Intrusive hash lists: a fixed array of ring heads (buckets); an element's 32-bit key selects
// bucket key & (BucketCount - 1). Elements derive from HashNode<Tag>, which holds the key the
// element was inserted with; several elements may share a key. Nothing allocates; not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

template <typename T, size_t BucketCount, typename Tag>
class IntrusiveHashTable;

// The link and key an element inherits to sit in the hash tables of one tag.
template <typename Tag = void>
class HashNode : public ListNode<Tag> {
 public:
  uint32_t HashKey() const { return hashKey_; }

 private:
  template <typename T, size_t BucketCount, typename TableTag>
  friend class IntrusiveHashTable;
  uint32_t hashKey_ = 0;
};

template <typename T, size_t BucketCount, typename Tag = void>
class IntrusiveHashTable {
  static_assert(BucketCount > 0 && (BucketCount & (BucketCount - 1)) == 0,
                "the bucket count is a power of two");
  static_assert(std::is_base_of_v<HashNode<Tag>, T>, "T must derive from HashNode<Tag>");

 public:
  using Bucket = IntrusiveList<T, Tag>;
  static constexpr size_t kBucketCount = BucketCount;

  // Visits every element, bucket by bucket, each bucket first to last. Like the ring's iterator
  // it reads ahead, so the visited element may be removed during the visit. The end is all null.
  class Iterator {
   public:
    using value_type = T;
    Iterator() = default;
    T& operator*() const { return *node_; }
    T* operator->() const { return &*node_; }
    Iterator& operator++() {
      ++node_;
      SkipEmpty();
      return *this;
    }
    bool operator==(const Iterator& other) const { return bucket_ == other.bucket_ && node_ == other.node_; }

   private:
    friend class IntrusiveHashTable;
    Iterator(const Bucket* bucket, const Bucket* end) : bucket_(bucket), end_(end), node_(bucket->begin()) {
      SkipEmpty();
    }
    void SkipEmpty() {
      while (node_ == bucket_->end()) {
        if (++bucket_ == end_) {
          *this = Iterator();
          return;
        }
        node_ = bucket_->begin();
      }
    }

    const Bucket* bucket_ = nullptr;
    const Bucket* end_ = nullptr;
    typename Bucket::Iterator node_;
  };

  IntrusiveHashTable() = default;
  ~IntrusiveHashTable() { Clear(); }
  IntrusiveHashTable(const IntrusiveHashTable&) = delete;
  IntrusiveHashTable& operator=(const IntrusiveHashTable&) = delete;

  // Every bucket empty (elements still in the table are unlinked, as by Clear).
  void Init() { Clear(); }
  // Unlinks the elements of every bucket, from the last bucket to the first.
  void Clear() {
    for (size_t i = BucketCount; i-- > 0;) buckets_[i].UnlinkAll();
  }

  static size_t BucketIndex(uint32_t key) { return key & (BucketCount - 1); }
  Bucket& BucketOf(uint32_t key) { return buckets_[BucketIndex(key)]; }
  const Bucket& BucketOf(uint32_t key) const { return buckets_[BucketIndex(key)]; }

  // Stores the key in the element and links it at the end of its bucket (leaving any table of
  // this tag it was in).
  void Insert(T& element, uint32_t key) {
    static_cast<HashNode<Tag>&>(element).hashKey_ = key;
    BucketOf(key).PushBack(element);
  }
  static void Remove(T& element) { Bucket::Remove(element); }

  // The first element with the key, or with the key and `match(element)` true; null when none.
  T* Find(uint32_t key) const {
    return Find(key, [](const T&) { return true; });
  }
  template <typename Match>
  T* Find(uint32_t key, Match match) const {
    for (T& element : BucketOf(key)) {
      if (KeyOf(element) == key && match(static_cast<const T&>(element))) return &element;
    }
    return nullptr;
  }
  // The next element after `element` (which is in this table) with the same key; null when none.
  T* FindNext(const T& element) const {
    const Bucket& bucket = BucketOf(KeyOf(element));
    for (T* next = bucket.Next(element); next != nullptr; next = bucket.Next(*next)) {
      if (KeyOf(*next) == KeyOf(element)) return next;
    }
    return nullptr;
  }

  // An iterator at the first element of the first non-empty bucket, or the (all null) end.
  Iterator First() const { return Iterator(buckets_, buckets_ + BucketCount); }
  Iterator begin() const { return First(); }
  Iterator end() const { return Iterator(); }

  bool IsEmpty() const {
    for (const Bucket& bucket : buckets_) {
      if (!bucket.IsEmpty()) return false;
    }
    return true;
  }
  size_t Count() const {
    size_t n = 0;
    for (const Bucket& bucket : buckets_) n += bucket.Count();
    return n;
  }

 private:
  static uint32_t KeyOf(const T& element) { return static_cast<const HashNode<Tag>&>(element).HashKey(); }

  Bucket buckets_[BucketCount];
};

template <typename T, typename Tag = void>
using IntrusiveHash16 = IntrusiveHashTable<T, 16, Tag>;
template <typename T, typename Tag = void>
using IntrusiveHash32 = IntrusiveHashTable<T, 32, Tag>;
// 128 buckets keyed by a name hash (hash & 127).
template <typename T, typename Tag = void>
using CNameHashTable128 = IntrusiveHashTable<T, 128, Tag>;

// Unlinks every element of a 128-bucket table, from the last bucket to the first.
template <typename T, typename Tag>
void DestroyBucketArray128(CNameHashTable128<T, Tag>& table) {
  table.Clear();
}

}  // namespace qv
