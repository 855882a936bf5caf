// A plain model of what a console state stores: the fuzz targets predict the stored settings with
// it and then compare the real state against the prediction.
#pragma once

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/string/Strings.h"
#include "fuzz/common/FuzzCheck.h"

namespace qv::fuzz {

class StoredSettingsModel {
 public:
  // A command "name text" that no console variable took: the first spelling of a name is kept,
  // and its text changes only when the new one differs other than in letter case.
  void Store(const std::string& name, const std::string& text) {
    auto found = settings_.find(Folded(name));
    if (found == settings_.end()) {
      settings_.emplace(Folded(name), Setting{name, text});
    } else if (StrICompare(found->second.text.c_str(), text.c_str()) != 0) {
      found->second.text = text;
    }
  }

  // The state holds exactly the predicted settings, with their names, texts and float forms.
  void CheckMatches(const CConsoleState& state) const {
    Check(state.Count() == settings_.size());
    for (const auto& [key, setting] : settings_) {
      const CConsoleValue* stored = state.FindValue(setting.name.c_str());
      Check(stored != nullptr);
      Check(setting.name == stored->GetName());
      Check(setting.text == stored->GetText());
      const float number = static_cast<float>(std::atof(setting.text.c_str()));
      Check(std::isnan(number) ? std::isnan(stored->GetFloat()) : number == stored->GetFloat());
    }
  }

 private:
  struct Setting {
    std::string name;
    std::string text;
  };

  static std::string Folded(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }

  std::map<std::string, Setting> settings_;  // by ASCII-folded name
};

}  // namespace qv::fuzz
