#include "engine/render/renderer/RendererStandIns.h"

#include "engine/render/renderer/Renderer.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kStandInColour = 0xff7f7f7fu;

template <typename... Args>
void Note(const char* format, Args... args) {
  GetConsoleRepository().Print(kStandInColour, 0, format, args...);
}

}  // namespace

RendererStandInCounts& GetRendererStandInCounts() {
  static RendererStandInCounts counts;
  return counts;
}

bool StandInGetHardwareReport(HardwareReport* report, uint8_t flag) {
  GetRendererStandInCounts().hardwareReports.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: hardware report%s\n", flag != 0 ? " with fill rate" : "");
  if (report != nullptr) *report = HardwareReport{};
  return true;
}

}  // namespace qv
