// The filter of the physics layer's messages: ids in the list are disabled.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class CKitErrorReporter {
 public:
  // Starts with the four ids the layer keeps quiet by default.
  CKitErrorReporter();

  // Reports nothing and answers 0: the caller goes on.
  int Message(uint32_t id, const char* text);

  // Enabling a listed id removes it (the rest keep their order); disabling an unlisted id
  // appends it; anything else changes nothing.
  void SetEnabled(uint32_t id, bool enabled);
  bool IsEnabled(uint32_t id) const;

  const std::vector<uint32_t>& DisabledIds() const { return disabled_; }

 private:
  std::vector<uint32_t> disabled_;
};

}  // namespace qv
