// The manager's bank-set records: reference-counted, each with its own copies of the caller's
// texts, kept in order of (re)use. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/manager/SoundMgrInterface.h"

namespace qv {

struct SoundBankSetRecord {
  std::string name;
  uint32_t priority = 0;
  std::string enterEvent;
  std::string leaveEvent;
  std::string fallbackName;
  std::string fallbackEnterEvent;
  std::string fallbackLeaveEvent;
  int32_t refCount = 0;
};

class CSoundBankSets {
 public:
  // A set of a listed name gains a reference and moves to the end; otherwise a copy is appended.
  void Add(const SoundBankSet& set);
  // Drops a reference of the named set. At zero the set leaves the list and is handed back, with
  // `wasLast` telling whether it was the only one; otherwise null.
  std::unique_ptr<SoundBankSetRecord> Release(const char* name, bool* wasLast);
  // The highest priority (unsigned); on equal priority the later record. Null for an empty list.
  const SoundBankSetRecord* Choose() const;
  size_t Count() const { return records_.size(); }
  const SoundBankSetRecord* Find(const char* name) const;

 private:
  size_t IndexOf(const char* name) const;  // Count() when absent

  std::vector<std::unique_ptr<SoundBankSetRecord>> records_;
};

}  // namespace qv
