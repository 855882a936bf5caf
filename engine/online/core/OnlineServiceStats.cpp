// Lookups in the game module's stats definitions. The table, its entries and their columns come
// from the game module: every index is checked against its count, every pointer against null, and
// names are compared within their fixed fields, so a hostile or half-built table answers false
// instead of reading outside it.
#include <cstring>

#include "engine/online/core/OnlineService.h"

namespace qv {
namespace {

// The field holds exactly `name` (case-sensitive), reading no further than the field.
template <size_t N>
bool FieldEquals(const char (&field)[N], const char* name) {
  // A name of N or more characters is refused first, and strnlen reads at most N bytes of it to
  // find that out. With N = 4, "abcd" is refused, while "abc" is compared over four characters
  // with its terminator, so a field that holds "abcd" does not match it.
  return strnlen(name, N) < N && strncmp(field, name, N) == 0;
}

}  // namespace

// Keeps the pointer and copies nothing, so the table must stay alive while lookups run and while
// entries or columns found in it are in use. A null table is refused and the one set before stays
// in place.
bool COnlineService::SetStatsDefinitions(const StatsDefinitionTable* table) {
  if (table == nullptr) return false;
  statsDefinitions_.store(table);
  return true;
}

bool COnlineService::GetStatsTableCount(uint32_t* count) {
  // One load per call: the null check and the read that follows then concern the same table, even
  // if another is set in between.
  const StatsDefinitionTable* table = statsDefinitions_.load();
  if (table == nullptr || count == nullptr) return false;
  *count = table->count;
  return true;
}

// Linear search in table order, so the first of two entries with the same name wins. On false
// *entry is left as it was; on true it points into the game module's table.
bool COnlineService::FindStatsTable(const char* name, const StatsEntry** entry) {
  const StatsDefinitionTable* table = statsDefinitions_.load();
  if (table == nullptr || table->entries == nullptr || name == nullptr || entry == nullptr) return false;
  for (uint32_t i = 0; i < table->count; ++i) {
    if (FieldEquals(table->entries[i].name, name)) {
      *entry = &table->entries[i];
      return true;
    }
  }
  return false;
}

bool COnlineService::GetStatsTable(uint32_t index, const StatsEntry** entry) {
  const StatsDefinitionTable* table = statsDefinitions_.load();
  // The table is tested before its fields are read. Valid indices run from 0 to count - 1: a count
  // of 3 accepts 0 to 2, and a count of 0 refuses any index.
  if (table == nullptr || table->entries == nullptr || entry == nullptr || index >= table->count)
    return false;
  *entry = &table->entries[index];
  return true;
}

bool COnlineService::CopyStatsLabel(const StatsLabel* source, StatsLabel* label) {
  if (source == nullptr || label == nullptr) return false;
  // memmove allows source and label to overlap or be the same record.
  std::memmove(label, source, sizeof(StatsLabel));
  return true;
}

bool COnlineService::GetStatsTableLabel(const StatsEntry* entry, StatsLabel* label) {
  // Must come before the call: the address of a member of a null entry is no usable null for
  // CopyStatsLabel to catch. The label pointer is checked there.
  if (entry == nullptr) return false;
  return CopyStatsLabel(&entry->label, label);
}

bool COnlineService::GetStatsColumnCount(const StatsEntry* entry, uint32_t* count) {
  if (entry == nullptr || count == nullptr) return false;
  *count = entry->columnCount;
  return true;
}

// Works from the entry alone and does not load the current table, so an entry taken from an
// earlier table is still searched in that table's columns.
bool COnlineService::FindStatsColumn(const StatsEntry* entry, const char* name, const StatsColumn** column) {
  if (entry == nullptr || entry->columns == nullptr || name == nullptr || column == nullptr) return false;
  for (uint32_t i = 0; i < entry->columnCount; ++i) {
    if (FieldEquals(entry->columns[i].name, name)) {
      *column = &entry->columns[i];
      return true;
    }
  }
  return false;
}

bool COnlineService::GetStatsColumn(const StatsEntry* entry, uint32_t index, const StatsColumn** column) {
  if (entry == nullptr || entry->columns == nullptr || column == nullptr || index >= entry->columnCount)
    return false;
  *column = &entry->columns[index];
  return true;
}

bool COnlineService::GetStatsColumnValue(const StatsColumn* column, uint32_t* value) {
  if (column == nullptr || value == nullptr) return false;
  *value = column->value;
  return true;
}

bool COnlineService::GetStatsColumnLabel(const StatsColumn* column, StatsLabel* label) {
  if (column == nullptr) return false;
  return CopyStatsLabel(&column->label, label);
}

// Any nonzero stored value reads as true, so 2 gives the same answer as 1.
bool COnlineService::GetStatsColumnFlag1(const StatsColumn* column, bool* flag) {
  if (column == nullptr || flag == nullptr) return false;
  *flag = column->flag1 != 0;
  return true;
}

bool COnlineService::GetStatsColumnFlag2(const StatsColumn* column, bool* flag) {
  if (column == nullptr || flag == nullptr) return false;
  *flag = column->flag2 != 0;
  return true;
}

}  // namespace qv
