// The client's console values as a plain map, for the renderer's start-up tests. A value counts as
// true only when its text is exactly "True", as the engine client's boolean reading has it.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/render/settings/RendererClientValues.h"

namespace qv::test {

class FakeClientValues final : public IRendererClientValues {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> written;  // names, in the order they were set

  bool HasValue(const char* name) override { return values.count(name) != 0; }
  std::string GetValueString(const char* name) override {
    auto found = values.find(name);
    return found != values.end() ? found->second : std::string();
  }
  bool IsValueTrue(const char* name) override {
    auto found = values.find(name);
    return found != values.end() && found->second == "True";
  }
  void SetValueString(const char* name, const char* text) override {
    values[name] = text;
    written.push_back(name);
  }
  // As the client stores a number: its "%f" text.
  void SetValueFloat(const char* name, float value) override {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    SetValueString(name, text);
  }
};

}  // namespace qv::test
