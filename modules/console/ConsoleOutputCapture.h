// CConsoleOutputCapture: collects the console output printed while it lives, for tests and
// tools that need to see what the console said. Printing threads may run while it collects.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "modules/console/ConsoleRepository.h"

namespace qv {

class CConsoleOutputCapture final : public IConsoleOutputSink {
 public:
  struct Line {
    uint32_t colour;
    std::string text;
  };

  CConsoleOutputCapture() { GetConsoleRepository().AddOutputSink(this); }
  ~CConsoleOutputCapture() { GetConsoleRepository().RemoveOutputSink(this); }
  CConsoleOutputCapture(const CConsoleOutputCapture&) = delete;
  CConsoleOutputCapture& operator=(const CConsoleOutputCapture&) = delete;

  void OnConsoleOutput(uint32_t colour, const char* text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({colour, text});
  }

  // The lines printed so far; Take also forgets them.
  std::vector<Line> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<Line> Take() {
    std::vector<Line> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(lines_);
    return taken;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace qv
