// The console module's repository: a case-insensitive name map of registered records and the
// output path (standard streams and sinks). See ConsoleRepository.h for the contract.

#include "modules/console/ConsoleRepository.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "modules/console/ConsoleStreams.h"
#include "modules/console/ConsoleVar.h"

namespace qv::console {
namespace {

unsigned char FoldAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Orders names by their ASCII-folded bytes, so "Net.Trace" and "NET.TRACE" are one key.
struct NameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
      unsigned char ca = FoldAscii(static_cast<unsigned char>(a[i]));
      unsigned char cb = FoldAscii(static_cast<unsigned char>(b[i]));
      if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
  }
};

// Set while this thread is inside Print's output step: a sink that prints would otherwise wait
// for the lock it already holds.
thread_local bool t_printing = false;

class ConsoleRepository final : public IConsoleRepository {
 public:
  bool Execute(const char* name, int argc, const char* const* argv) override {
    if (name == nullptr) return false;
    static const char* const kNoArguments[1] = {nullptr};
    if (argv == nullptr || argc <= 0) {
      argc = 0;
      if (argv == nullptr) argv = kNoArguments;
    }
    CConsoleVar* var = nullptr;
    {
      std::lock_guard<std::mutex> lock(varsMutex_);
      auto found = vars_.find(std::string_view(name));
      if (found == vars_.end()) return false;
      var = found->second.back();
    }
    // Called without the lock: the record prints, and a command may register or unregister
    // records (itself included), so nothing of the record is touched after the call.
    var->Execute(argc, argv);
    return true;
  }

  void Print(uint32_t colour, int, const char* format, ...) override {
    if (format == nullptr) return;
    char small[1024];
    std::unique_ptr<char[]> large;
    const char* text = small;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int needed = std::vsnprintf(small, sizeof(small), format, args);
    if (needed < 0) {
      small[0] = '\0';
      needed = 0;
    } else if (static_cast<size_t>(needed) >= sizeof(small)) {
      large.reset(new (std::nothrow) char[static_cast<size_t>(needed) + 1]);
      if (large != nullptr) {
        std::vsnprintf(large.get(), static_cast<size_t>(needed) + 1, format, again);
        text = large.get();
      } else {
        needed = sizeof(small) - 1;  // out of memory: the text is cut, not lost
      }
    }
    va_end(again);
    va_end(args);
    Output(colour, text, static_cast<size_t>(needed));
  }

  void Unhandled(const char*, int, const char* const*) override {}

  void Register(CConsoleVar* var) override {
    if (var == nullptr || var->GetName() == nullptr) return;
    std::lock_guard<std::mutex> lock(varsMutex_);
    auto found = vars_.find(std::string_view(var->GetName()));
    if (found == vars_.end()) found = vars_.emplace(var->GetName(), std::vector<CConsoleVar*>()).first;
    std::vector<CConsoleVar*>& records = found->second;
    if (std::find(records.begin(), records.end(), var) == records.end()) records.push_back(var);
  }

  void Unregister(CConsoleVar* var) override {
    if (var == nullptr) return;
    std::lock_guard<std::mutex> lock(varsMutex_);
    if (var->GetName() != nullptr) {
      auto found = vars_.find(std::string_view(var->GetName()));
      if (found != vars_.end() && RemoveFrom(found, var)) return;
    }
    // Not under its name (the record changed its name text): look everywhere, so that no
    // pointer to it can stay behind.
    for (auto entry = vars_.begin(); entry != vars_.end(); ++entry) {
      if (RemoveFrom(entry, var)) return;
    }
  }

  void AddOutputSink(IConsoleOutputSink* sink) override {
    if (sink == nullptr) return;
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
  }

  void RemoveOutputSink(IConsoleOutputSink* sink) override {
    std::lock_guard<std::mutex> lock(outputMutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
  }

 private:
  using VarMap = std::map<std::string, std::vector<CConsoleVar*>, NameLess>;

  // Removes var from one entry (dropping the entry when it empties); true when it was there.
  bool RemoveFrom(VarMap::iterator entry, CConsoleVar* var) {
    std::vector<CConsoleVar*>& records = entry->second;
    auto at = std::find(records.begin(), records.end(), var);
    if (at == records.end()) return false;
    records.erase(at);
    if (records.empty()) vars_.erase(entry);
    return true;
  }

  void Output(uint32_t colour, const char* text, size_t length) {
    if (t_printing) return;
    t_printing = true;
    {
      std::lock_guard<std::mutex> lock(outputMutex_);
      WriteToStandardStream(colour, text, length);
      for (IConsoleOutputSink* sink : sinks_) sink->OnConsoleOutput(colour, text);
    }
    t_printing = false;
  }

  std::mutex varsMutex_;
  VarMap vars_;  // per name, the records in registration order: the newest takes the commands
  std::mutex outputMutex_;
  std::vector<IConsoleOutputSink*> sinks_;
};

}  // namespace
}  // namespace qv::console

namespace qv {

IConsoleRepository& GetConsoleRepository() {
  // Built on first use in static storage and never destroyed: records are registered from
  // static initialisers of any module and unregistered by exit handlers in any order.
  alignas(console::ConsoleRepository) static unsigned char storage[sizeof(console::ConsoleRepository)];
  static IConsoleRepository* repository = new (storage) console::ConsoleRepository();
  return *repository;
}

}  // namespace qv
