// Render-thread console variables set from console lines and configuration files of arbitrary
// text, on the process render command ring in single-thread mode (as before a threaded start and
// after the stop): each posted update runs at once, so after every command a variable's render
// copy equals its value, and a render-thread command's handler has run on the "render thread"
// with at most 64 arguments, each the start of the argument given, cut to the argument length on
// a character boundary and read back from the ring. The ring never refuses these posts (the
// tokenizer's limits keep a command far below a quarter of the process ring) and is drained
// after each.
//
// Input: the configuration file; its text up to the first zero byte is also run as a console line.
// The variables' names: "rb" (Bool), "ru" (UInt), "rf" (Float), "rs" (String), "rp" (Program).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/console/RenderConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

void CheckRingAfterPost() {
  const qv::CRenderCommandQueue& ring = qv::GetRenderCommandQueue();
  Check(ring.IsDrained());
  Check(ring.GetRefusedCount() == 0);
}

// Each variable checks its render copy right after the repository ran it.
template <typename Base>
class Checked : public Base {
 public:
  using Base::Base;
  bool Execute(int argc, const char* const* argv) override {
    const bool result = Base::Execute(argc, argv);
    if constexpr (std::is_same_v<Base, qv::CRenderConsoleVarString>) {
      Check(std::strcmp(this->GetRender(), this->Get()) == 0);
    } else {
      const auto render = this->GetRender();
      const auto value = this->Get();
      Check(std::memcmp(&render, &value, sizeof(value)) == 0);  // NaN included
    }
    CheckRingAfterPost();
    return result;
  }
};

// The arguments the repository handed the command, and the calls its handler got.
std::vector<std::string> g_given;
int g_handlerCalls = 0;

bool CheckHandlerArguments(int argc, const char* const* argv) {
  ++g_handlerCalls;
  Check(qv::GetRenderCommandQueue().IsRenderThread());
  const size_t expectedCount = std::min<size_t>(g_given.size(), qv::kRenderCommandMaxArguments);
  Check(argc >= 0 && static_cast<size_t>(argc) == expectedCount);
  Check(argv[argc] == nullptr);
  for (int i = 0; i < argc; ++i) {
    Check(argv[i] != nullptr);
    const std::string& given = g_given[i];
    const size_t length = std::strlen(argv[i]);
    Check(length <= qv::kRenderCommandMaxArgumentLength);
    Check(given.compare(0, length, argv[i]) == 0);
    if (given.size() <= qv::kRenderCommandMaxArgumentLength) {
      Check(length == given.size());
    } else {
      // Cut before a character's first byte, never inside its sequence.
      Check((static_cast<unsigned char>(given[length]) & 0xC0) != 0x80);
    }
  }
  return true;
}

class CheckedCommand : public qv::CRenderConsoleCommand {
 public:
  using CRenderConsoleCommand::CRenderConsoleCommand;
  bool Execute(int argc, const char* const* argv) override {
    g_given.assign(argv, argv + argc);
    g_handlerCalls = 0;
    const bool posted = CRenderConsoleCommand::Execute(argc, argv);
    Check(posted);
    Check(g_handlerCalls == 1);
    CheckRingAfterPost();
    return posted;
  }
};

void PrintNothing(const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  static Checked<CRenderConsoleVarBool> boolVar("rb", false, "");
  static Checked<CRenderConsoleVarUInt> uintVar("ru", 0u, "");
  static Checked<CRenderConsoleVarFloat> floatVar("rf", 1.0f, "");
  static Checked<CRenderConsoleVarString> stringVar("rs", "", "");
  static CheckedCommand command("rp", &CheckHandlerArguments, "");
  // The engine's main thread owns the process ring from client start-up on.
  static const std::string path = [] {
    CRenderCommandQueue::SetThreadKind(kThreadKindMain);
    GetRenderCommandQueue().ClaimProducer();
    char folder[kMaxPathSize];
    Check(GetTempFolder(folder, sizeof(folder)));
    return std::string(folder) + "render_console_vars.cfg";
  }();
  Check(GetRenderCommandQueue().IsSingleThreadMode());

  CConsoleState state;
  state.SetPrintCallback(&PrintNothing);
  const std::string line(reinterpret_cast<const char*>(data), size);
  ExecuteConsoleLine(state, line.c_str());

  {
    CArchiveFile file;
    Check(file.OpenMode(path.c_str(), 0, CArchiveFile::kModeWriteCreateAlways));
    Check(file.Write(data, size));
  }
  Check(ExecuteConfigFile(state, path.c_str()));
  CheckRingAfterPost();
  return 0;
}
