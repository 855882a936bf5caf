/*
 * Gathers the machine's memory, core count, shader versions, video memory and, on request, clock
 * and fill rate into one report, and turns a report into a line of text. The small conversion
 * helpers feed FillHardwareReport, which works on a local report and copies it out only at the
 * end, so a refused call leaves the caller's struct as it was. The render device must exist first,
 * because the shader versions and the video memory are reached through it.
 */
#include "engine/render/hardware/HardwareReport.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "engine/render/device/AdapterList.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/hardware/CpuClock.h"
#include "engine/render/hardware/CpuTopology.h"
#include "engine/render/hardware/DisplayMemory.h"
#include "engine/render/hardware/FillRate.h"
#include "engine/render/renderer/Renderer.h"

namespace qv {

uint32_t BytesToMegabytes(uint64_t bytes) {
  constexpr uint64_t kHalf = 524288;
  // Adding half a megabyte rounds to nearest: 1572864 bytes give 2097152 / 1048576 = 2, one byte
  // less gives 1. Where that sum would wrap, the remainder is already at least half, so the
  // quotient plus 1 is the same rounding.
  const uint64_t megabytes = bytes > UINT64_MAX - kHalf ? bytes / 1048576 + 1 : (bytes + kHalf) / 1048576;
  return static_cast<uint32_t>(std::min<uint64_t>(megabytes, UINT32_MAX));
}

float ShaderVersionNumber(uint32_t version) {
  // The cap keeps a minor of 10 or more from carrying into the major: 2.10 becomes 2.999, not 3.0.
  const float minor = std::min(static_cast<float>(devicekit::ShaderMinorVersion(version)) / 10.0f, 0.999f);
  return static_cast<float>(devicekit::ShaderMajorVersion(version)) + minor;
}

uint64_t ReadPhysicalMemoryBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) == 0 && info.totalram > 0) {
    // totalram counts blocks of mem_unit bytes; a unit of 0 is taken as 1 so the product cannot
    // become 0.
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return static_cast<uint64_t>(info.totalram) * unit;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 on failure, which the unsigned casts below would turn into an enormous
  // size.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

bool FillHardwareReport(HardwareReport* report, bool skip, FillRateRun* fillRun) {
  CRenderDevice& renderDevice = GetRenderDevice();
  devicekit::IDevice* device = renderDevice.GetDevice();
  if (device == nullptr || report == nullptr) return false;
  HardwareReport filled;
  filled.physicalMemoryMB = BytesToMegabytes(ReadPhysicalMemoryBytes());
  filled.processorCores = CCpuTopology(false).NumberOfSystemCores();
  devicekit::DeviceCaps caps;
  // A failed query falls back to the capabilities the render device already holds, so the versions
  // below still have a source.
  if (devicekit::Failed(device->GetDeviceCaps(&caps))) caps = renderDevice.GetCaps();
  filled.pixelShaderVersion = ShaderVersionNumber(caps.pixelShaderVersion);
  filled.vertexShaderVersion = ShaderVersionNumber(caps.vertexShaderVersion);
  if (const AdapterInfo* adapter = renderDevice.GetAdapter()) {
    filled.videoMemoryMB = BytesToMegabytes(QueryDisplayMemory(adapter->identifier));
  }
  filled.reserved = 0.0f;
  filled.fillRateMPixels = 0.0f;
  if (!skip) {
    filled.processorGHz = static_cast<float>(EstimateCpuClock() / 1e9);
    if (devicekit::ShaderMajorVersion(caps.pixelShaderVersion) >= 2) {
      const FillRateRun run = MeasureFillRateFromCaller();
      filled.fillRateMPixels = static_cast<float>(run.pixelsPerSecond / 1e6);
      if (fillRun != nullptr) *fillRun = run;
    }
  }
  *report = filled;
  return true;
}

std::string FormatHardwareReport(const HardwareReport& report) {
  char line[320];
  std::snprintf(line, sizeof line,
                "processor %.2f GHz, %" PRIu32 " cores, physical memory %" PRIu32
                " MB, pixel shaders %.3f, vertex shaders %.3f, video memory %" PRIu32
                " MB, spare %g, fill rate %.1f Mpixel/s",
                static_cast<double>(report.processorGHz), report.processorCores, report.physicalMemoryMB,
                static_cast<double>(report.pixelShaderVersion),
                static_cast<double>(report.vertexShaderVersion), report.videoMemoryMB,
                static_cast<double>(report.reserved), static_cast<double>(report.fillRateMPixels));
  // The buffer is copied into the returned string; snprintf cuts a longer text at 319 characters.
  return line;
}

}  // namespace qv
