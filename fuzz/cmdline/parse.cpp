// Command-line text from anywhere (a file, a launcher). Checks: every argument is shorter than
// 260 characters; quote-free text without backslashes
// splits exactly at white space; each argument set with SetFromArgv reads back unchanged (cut to
// 259 characters); GetValue finds the argument after the first matching switch.

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/cmdline/CommandLineArgs.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr size_t kMaxArg = qv::ICommandLineArgsCommonImp::kMaxArgLength;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::vector<std::string> SplitAtSpace(const char* text) {
  std::vector<std::string> out;
  while (*text != '\0') {
    while (IsSpace(*text)) ++text;
    if (*text == '\0') break;
    const char* start = text;
    while (*text != '\0' && !IsSpace(*text)) ++text;
    out.emplace_back(start, std::min<size_t>(static_cast<size_t>(text - start), kMaxArg));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* ctext = text.c_str();
  qv::ICommandLineArgsCommonImp args;
  Check(args.Parse(ctext));

  const int count = args.GetCount();
  std::vector<std::string> parsed;
  for (int i = 0; i < count; ++i) {
    const char* arg = args.GetArg(i);
    Check(arg != nullptr);
    Check(std::strlen(arg) <= kMaxArg);
    parsed.emplace_back(arg);
  }
  Check(args.GetArg(count) == nullptr);
  Check(args.GetArg(-1) == nullptr);
  if (std::strpbrk(ctext, "\"\\") == nullptr) Check(parsed == SplitAtSpace(ctext));

  // Every switch answers with its first occurrence's successor.
  for (int i = 0; i < count; ++i) {
    if (parsed[i].empty() || parsed[i][0] != '-') continue;
    const char* value = args.GetValue(parsed[i].c_str() + 1);
    Check(value != nullptr);
    int first = 0;
    while (strcasecmp(parsed[first].c_str(), parsed[i].c_str()) != 0) ++first;
    Check(std::strcmp(value, first + 1 < count ? parsed[first + 1].c_str() : "") == 0);
  }

  // The raw text's lines as argv: kept as they are, cut to the limit.
  std::vector<std::string> lines;
  for (const char* line = ctext;;) {
    const char* end = std::strchr(line, '\n');
    lines.emplace_back(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
    if (end == nullptr) break;
    line = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& line : lines) argv.push_back(line.c_str());
  Check(args.SetFromArgv(static_cast<int>(argv.size()), argv.data()));
  Check(args.GetCount() == static_cast<int>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    Check(lines[i].compare(0, kMaxArg, args.GetArg(static_cast<int>(i))) == 0);
  }
  return 0;
}
