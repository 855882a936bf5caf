// Test doubles: implementations with a label and a class name, and holders that record every
// call the registry makes on them into a shared log ("h0=Alpha h1=- ...").
#pragma once

#include <string>

#include "engine/core/registry/InterfaceDatabase.h"

namespace qv::test {

class FakeImplementation : public IBaseInterface {
 public:
  FakeImplementation(const char* label, const char* className) : label_(label), className_(className) {}
  const char* GetClassName() const override { return className_; }
  const char* Label() const { return label_; }

 private:
  const char* label_;
  const char* className_;
};

inline std::string LabelOf(const IBaseInterface* implementation) {
  return implementation == nullptr ? "-" : static_cast<const FakeImplementation*>(implementation)->Label();
}

// Does not register itself: tests hand it to a database or registry of their own.
class RecordingHolder : public CInterfaceHolderBase {
 public:
  RecordingHolder(std::string label, const char* name, std::string* log)
      : CInterfaceHolderBase(name), label_(std::move(label)), log_(log) {}

  void Clear() override {
    value_ = nullptr;
    Record();
  }
  void Set(IBaseInterface* implementation) override {
    value_ = implementation;
    Record();
  }
  IBaseInterface* Get() const override { return value_; }
  const std::string& Label() const { return label_; }

 private:
  void Record() {
    if (log_ == nullptr) return;
    if (!log_->empty()) *log_ += ' ';
    *log_ += label_ + '=' + LabelOf(value_);
  }

  std::string label_;
  std::string* log_;
  IBaseInterface* value_ = nullptr;
};

// "IBar[]{h0} IFoo[Alpha* Zulu]{h1 h0}": entries in database order, implementations in array
// order with the current one starred, holders in array order.
inline std::string DescribeDatabase(const CInterfaceDatabase& database) {
  std::string text;
  for (uint32_t i = 0; i < database.GetEntryCount(); ++i) {
    const CInterfaceEntry* entry = database.GetEntry(i);
    if (!text.empty()) text += ' ';
    text += entry->GetName() != nullptr ? entry->GetName() : "(null)";
    text += '[';
    for (uint32_t j = 0; j < entry->Implementations().Count(); ++j) {
      if (j > 0) text += ' ';
      text += LabelOf(entry->Implementations()[j]);
      if (entry->Implementations()[j] == entry->GetCurrent()) text += '*';
    }
    text += ']';
    if (entry->Holders().Count() > 0) {
      text += '{';
      for (uint32_t j = 0; j < entry->Holders().Count(); ++j) {
        if (j > 0) text += ' ';
        text += static_cast<const RecordingHolder*>(entry->Holders()[j])->Label();
      }
      text += '}';
    }
  }
  return text;
}

}  // namespace qv::test
