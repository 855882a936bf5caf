// The hardware report's line at renderer start, and the console value that asks for the measured
// clock and fill rate in it.
#include "engine/core/console/ConsoleVars.h"
#include "engine/render/hardware/HardwareReport.h"
#include "engine/render/renderer/Renderer.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kReportColour = 0xff007f7fu;

CConsoleVarBool g_measure(
    "Report.Render.HardwareMeasure", false,
    "Measures the processor clock and the fill rate for the hardware report logged when the "
    "renderer starts (about half a second longer start)");

}  // namespace

void LogHardwareReportAtStart() {
  const bool measure = g_measure.Get();
  HardwareReport report;
  if (!FillHardwareReport(&report, !measure)) return;
  GetConsoleRepository().Print(kReportColour, 0, "[render] hardware: %s%s\n",
                               FormatHardwareReport(report).c_str(),
                               measure ? "" : " (clock and fill rate not measured)");
}

}  // namespace qv
