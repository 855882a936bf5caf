/*
 * Serialises categories of fixed-size records into one byte vector. Adding calls fill a map of
 * maps keyed by category hash and then record key, so insertion order has no effect on the output.
 * Build only reads those maps, and can be called again after more additions.
 */
#include "tools/propdb/PropDbWriter.h"

#include "engine/core/string/NameHash.h"
#include "modules/propdb/PropertyDatabase.h"

namespace qv::tools {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

PropRecordValue MakePropRecordValue(const std::array<uint32_t, 5>& values) {
  PropRecordValue bytes{};
  for (size_t i = 0; i < values.size(); ++i) {
    // Each value goes low byte first: 0x11223344 at index 1 fills bytes 4 to 7 with 44 33 22 11.
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(values[i] >> (8 * b));
  }
  return bytes;
}

bool PropDbWriter::NameCategory(std::string_view name, uint32_t& hash) {
  const std::string text(name);
  hash = ComputeNameHash(text.c_str());
  // emplace keeps an existing entry, so adding the same name again succeeds and only a different
  // name with this hash fails.
  auto [it, added] = categoryNames_.emplace(hash, text);
  if (!added && it->second != text) {
    error_ = "the categories \"" + it->second + "\" and \"" + text + "\" have the same name hash";
    return false;
  }
  categories_[hash];
  return true;
}

bool PropDbWriter::AddCategory(std::string_view name) {
  uint32_t hash = 0;
  return NameCategory(name, hash);
}

bool PropDbWriter::AddRecord(std::string_view category, std::string_view recordName, const PropRecordValue& value) {
  uint32_t hash = 0;
  if (!NameCategory(category, hash)) return false;
  const std::string name(recordName);
  if (!AddRecordByKey(hash, ComputeNameHash(name.c_str()), value)) {
    // Replaces the numeric-key message that AddRecordByKey has just stored with one that uses the
    // names.
    error_ = "the record \"" + name + "\" has the key of another record of \"" + std::string(category) + "\"";
    return false;
  }
  return true;
}

bool PropDbWriter::AddRecordByKey(uint32_t categoryHash, uint32_t key, const PropRecordValue& value) {
  // operator[] creates a category that is absent, here without a name. A duplicate key keeps the
  // first value.
  if (!categories_[categoryHash].emplace(key, value).second) {
    error_ = "two records of one category have the key " + std::to_string(key);
    return false;
  }
  return true;
}

std::optional<uint32_t> PropDbWriter::RecordIndex(uint32_t categoryHash, uint32_t key) const {
  const auto category = categories_.find(categoryHash);
  if (category == categories_.end()) return std::nullopt;
  const auto record = category->second.find(key);
  if (record == category->second.end()) return std::nullopt;
  // An index holds only until a smaller key is added: 30 is at 1 among 10 and 30, and at 2 once 20
  // joins.
  return static_cast<uint32_t>(std::distance(category->second.begin(), record));
}

std::vector<uint8_t> PropDbWriter::Build() const {
  uint32_t recordCount = 0;
  for (const auto& [hash, records] : categories_) recordCount += static_cast<uint32_t>(records.size());
  std::vector<uint8_t> out;
  PutU32(out, kDatabaseMagic);
  PutU32(out, kDatabaseVersion);
  PutU32(out, static_cast<uint32_t>(categories_.size()));
  PutU32(out, recordCount);
  // The whole category table precedes the records, so 2 categories with 3 records take 16 + 2 * 8
  // + 3 * 24 = 104 bytes.
  for (const auto& [hash, records] : categories_) {
    PutU32(out, hash);
    PutU32(out, static_cast<uint32_t>(records.size()));
  }
  for (const auto& [hash, records] : categories_) {
    for (const auto& [key, value] : records) {
      PutU32(out, key);
      out.insert(out.end(), value.begin(), value.end());
    }
  }
  return out;
}

}  // namespace qv::tools
