// The hardware report: what the renderer tells the game module about the machine it runs on
// (CRendererHandle::GetHardwareReport), and the line the renderer logs about it at start.
//
// Contract
// - FillHardwareReport (report, skip): false, the report untouched, while the renderer has no
//   device. Otherwise fills, in order: physical memory (sysinfo, else the page count times the
//   page size) in MB; the machine's cores (CpuTopology.h, system count); the pixel and vertex
//   shader versions of the device's capabilities (ShaderVersionNumber); the adapter's video memory
//   in MB (DisplayMemory.h); the spare field 0. With skip set the clock and the fill rate stay 0
//   and nothing is timed (no sleep, no drawing). Otherwise the clock in GHz (CpuClock.h) and, on a
//   device with pixel shaders 2.0 or later, the fill rate in megapixels a second (FillRate.h,
//   measured on the render thread while the caller waits). True.
// - BytesToMegabytes: (bytes + 524288) / 1048576 in 64 bits, taken to the largest 32-bit value
//   when larger (and without overflow for bytes near 2^64).
// - ShaderVersionNumber: major + min(minor / 10, 0.999) of a device caps shader version.
// - LogHardwareReportAtStart (the renderer's start): one console line with every field of the
//   report, made with skip, so start-up stays fast. "Report.Render.HardwareMeasure" (bool, default
//   0) asks for the measured clock and fill rate too: the fill material loads through the resource
//   manager, which serves no request at renderer start, so LogMeasuredHardwareReportWhenDue (after
//   every present) logs the measured report once, at the first present while the manager accepts
//   requests; a fill rate of 0 there says why. Nothing without a device.
//
// Threads: the game thread (the one that owns the render command ring) while the renderer runs;
// the fill rate's measurement itself runs on the render thread (FillRate.h).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct FillRateRun;
struct HardwareReport;

// `fillRun` (optional) receives what the fill-rate measurement did (untouched when none ran).
bool FillHardwareReport(HardwareReport* report, bool skip, FillRateRun* fillRun = nullptr);

uint32_t BytesToMegabytes(uint64_t bytes);
float ShaderVersionNumber(uint32_t version);
// Total physical memory in bytes; 0 when it cannot be read.
uint64_t ReadPhysicalMemoryBytes();

// The report's fields as the start line writes them.
std::string FormatHardwareReport(const HardwareReport& report);
void LogHardwareReportAtStart();
void LogMeasuredHardwareReportWhenDue();

}  // namespace qv
