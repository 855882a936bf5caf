/*
 * Turns a memory size written as text into bytes, and looks up the video memory of one adapter.
 * The two functions do not depend on each other, and in both 0 stands for failure.
 */
#include "engine/render/hardware/DisplayMemory.h"

#include <charconv>
#include <cmath>

#include "engine/render/device/AdapterList.h"

namespace qv {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

uint64_t ParseDisplayMemoryText(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  // from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
  if (at < text.size() && text[at] == '+') ++at;
  double value = 0.0;
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  if (error != std::errc() || stop == begin) return 0;
  if (!std::isfinite(value) || value < 0.0) return 0;
  double scale = 1048576.0;
  // The unit may stand anywhere in the text. "1.5 GB" gives 1.5 x 1073741824 = 1610612736 bytes.
  if (text.find("KB") != std::string_view::npos) {
    scale = 1024.0;
  } else if (text.find("GB") != std::string_view::npos) {
    scale = 1073741824.0;
  }
  // The limit is tested before the cast, because converting an out-of-range double to an integer
  // is undefined.
  const double bytes = value * scale;
  // 2^64 and beyond do not fit the answer.
  if (!(bytes < 18446744073709551616.0)) return 0;
  return static_cast<uint64_t>(bytes);
}

uint64_t QueryDisplayMemory(const devicekit::AdapterIdentifier& identifier) {
  CAdapterList& list = GetAdapterList();
  devicekit::IFactory* factory = list.GetFactory();
  if (factory == nullptr) return 0;
  const uint32_t count = factory->GetAdapterCount();
  for (uint32_t adapter = 0; adapter < count; ++adapter) {
    devicekit::AdapterIdentifier candidate;
    // An adapter that cannot be identified is passed over, and the search goes on.
    if (devicekit::Failed(factory->GetAdapterIdentifier(adapter, 0, &candidate))) continue;
    if (candidate.deviceIdentifier == identifier.deviceIdentifier) {
      return factory->GetAdapterVideoMemory(adapter);
    }
  }
  return 0;
}

}  // namespace qv
