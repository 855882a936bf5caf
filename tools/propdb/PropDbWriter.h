// The property-database writer: builds the files that modules/propdb reads (its header describes
// the byte layout). Content builds (qv-objres), tests and fuzz seeds use it.
//
// Categories and records are kept sorted as the format requires: categories by name hash,
// records by key, whatever order they were added in. Object lists refer to "ObjectDB" records by
// their index in that sorted order: ask RecordIndex after adding every record.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tools {

// The 20 bytes of a record after its key.
using PropRecordValue = std::array<uint8_t, 20>;

// Five little-endian u32 values as a record value (the sample game's layout).
PropRecordValue MakePropRecordValue(const std::array<uint32_t, 5>& values);

class PropDbWriter {
 public:
  // An empty category (adding its first record creates it too). False when another category's
  // name has the same hash.
  bool AddCategory(std::string_view name);
  // A record keyed by the hash of its name. False (Error() says why) when the category's name
  // collides with another's, or the category already has a record with that key.
  bool AddRecord(std::string_view category, std::string_view recordName, const PropRecordValue& value);
  bool AddRecordByKey(uint32_t categoryHash, uint32_t key, const PropRecordValue& value);

  // The record's index in its category as written, if it exists.
  std::optional<uint32_t> RecordIndex(uint32_t categoryHash, uint32_t key) const;

  std::vector<uint8_t> Build() const;

  const std::string& Error() const { return error_; }

 private:
  bool NameCategory(std::string_view name, uint32_t& hash);

  std::map<uint32_t, std::map<uint32_t, PropRecordValue>> categories_;
  std::map<uint32_t, std::string> categoryNames_;
  std::string error_;
};

}  // namespace qv::tools
