#pragma once
// Family names compare without regard to letter case; a style asked for that a family lacks falls
// back to the family's nearest style (regular first), so "bold" text in a one-face family shows.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace uikit {

std::string FoldFamilyName(std::string_view name);

// Values of type T by (family, style).
template <class T>
class TFamilyTable {
 public:
  void Add(std::string_view family, uint32_t style, T value) { entries_[{FoldFamilyName(family), style}] = std::move(value); }

  // The exact style, else the family's regular, else any style the family has; null without it.
  T* Find(std::string_view family, uint32_t style) {
    const std::string folded = FoldFamilyName(family);
    for (uint32_t candidate : {style, style & ~1u, style & ~2u, 0u, 1u, 2u, 3u}) {
      auto found = entries_.find({folded, candidate & 3u});
      if (found != entries_.end()) return &found->second;
    }
    return nullptr;
  }
  T* FindExact(std::string_view family, uint32_t style) {
    auto found = entries_.find({FoldFamilyName(family), style});
    return found != entries_.end() ? &found->second : nullptr;
  }
  std::map<std::pair<std::string, uint32_t>, T>& Entries() { return entries_; }

 private:
  std::map<std::pair<std::string, uint32_t>, T> entries_;
};

}  // namespace uikit
