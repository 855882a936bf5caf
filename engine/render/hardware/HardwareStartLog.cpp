// The hardware report's line at renderer start, and the console value that asks for the measured
// clock and fill rate in it.
#include <atomic>
#include <cstdio>

#include "engine/core/console/ConsoleVars.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/resource/core/ResourceMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kReportColour = 0xff007f7fu;

CConsoleVarBool g_measure(
    "Report.Render.HardwareMeasure", false,
    "Measures the processor clock and the fill rate for the hardware report: logged again, "
    "measured, at the first present once resources load");
std::atomic<bool> g_measurePending{false};

}  // namespace

void LogHardwareReportAtStart() {
  HardwareReport report;
  if (!FillHardwareReport(&report, true)) return;
  // The fill material loads through the resource manager, which serves no request this early:
  // the measured line waits for it.
  const bool measure = g_measure.Get();
  g_measurePending.store(measure, std::memory_order_relaxed);
  GetConsoleRepository().Print(kReportColour, 0, "[render] hardware: %s (clock and fill rate %s)\n",
                               FormatHardwareReport(report).c_str(),
                               measure ? "measured once resources load" : "not measured");
}

void LogMeasuredHardwareReportWhenDue() {
  if (!g_measurePending.load(std::memory_order_relaxed) || !GetResourceMgr().IsAcceptingRequests()) return;
  g_measurePending.store(false, std::memory_order_relaxed);
  HardwareReport report;
  FillRateRun run;
  if (!FillHardwareReport(&report, false, &run)) return;
  char note[128] = "";
  if (run.refusal != nullptr) {
    std::snprintf(note, sizeof note, " (fill rate not measured: %s)", run.refusal);
  } else if (run.pixelsPerSecond <= 0.0) {
    std::snprintf(note, sizeof note, " (fill rate: %s)",
                  run.abandoned ? "the device never answered" : "no attempt was timed");
  } else {
    std::snprintf(note, sizeof note, " (fill rate over %u passes)", run.passes);
  }
  GetConsoleRepository().Print(kReportColour, 0, "[render] hardware measured: %s%s\n",
                               FormatHardwareReport(report).c_str(), note);
}

}  // namespace qv
