// A configuration file of arbitrary bytes is run; every stored setting it leaves is saved to a
// settings file, the table is cleared and the settings file is run. The same settings must come
// back: same names, texts and numbers, except what the settings file cannot hold by design
// (control characters are left out, an empty value cannot be written) and names a console
// variable takes. A UTF-8 byte-order mark at the start belongs to no line: the file behind one
// mark must store exactly what it stores behind an empty first line, which runs the file's text
// as it is (a second mark included).
//
// Input: the configuration file.

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console/ConsoleState.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/core/platform/Platform.h"
#include "engine/core/string/Strings.h"
#include "fuzz/common/FuzzCheck.h"
#include "fuzz/console/StoredSettingsModel.h"

namespace {

using qv::fuzz::Check;

std::string WithoutControls(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 32 && c != 127) out += *p;
  }
  return out;
}

void PrintNothing(const char*, ...) {}

// Runs the input behind a prefix, as a file of its own, into state.
void RunBehind(const char* prefix, const std::string& path, const uint8_t* data, size_t size,
               qv::CConsoleState& state) {
  {
    qv::CArchiveFile file;
    Check(file.OpenMode(path.c_str(), 0, qv::CArchiveFile::kModeWriteCreateAlways));
    Check(file.Write(prefix, std::strlen(prefix)));
    Check(file.Write(data, size));
  }
  state.SetPrintCallback(&PrintNothing);
  Check(qv::ExecuteConfigFile(state, path.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv;
  static const std::string folder = [] {
    char path[kMaxPathSize];
    Check(GetTempFolder(path, sizeof(path)));
    return std::string(path);
  }();
  const std::string input = folder + "input.cfg";
  const std::string settings = folder + "settings.cfg";
  {
    CArchiveFile file;
    Check(file.OpenMode(input.c_str(), 0, CArchiveFile::kModeWriteCreateAlways));
    Check(file.Write(data, size));
  }

  CConsoleState state;
  state.SetPrintCallback(&PrintNothing);
  Check(ExecuteConfigFile(state, input.c_str()));

  CConsoleState marked;
  CConsoleState blankFirst;
  RunBehind("\xEF\xBB\xBF", folder + "marked.cfg", data, size, marked);
  RunBehind("\n", folder + "blank_first.cfg", data, size, blankFirst);
  Check(marked.Count() == blankFirst.Count());
  for (const CConsoleValue& value : blankFirst.Values()) {
    const CConsoleValue* same = marked.FindValue(value.GetName());
    Check(same != nullptr);
    Check(std::string(same->GetName()) == value.GetName());
    Check(std::string(same->GetText()) == value.GetText());
  }

  std::vector<const char*> names;
  for (const CConsoleValue& value : state.Values()) names.push_back(value.GetName());
  const bool saved = SaveConsoleValues(state, settings.c_str(), static_cast<int>(names.size()), names.data());
  Check(saved == !names.empty());
  if (!saved) return 0;

  // What reading the settings file back must give, line by line in the order they were written.
  fuzz::StoredSettingsModel expected;
  for (const CConsoleValue& value : state.Values()) {
    const std::string name = WithoutControls(value.GetName());
    const std::string text = WithoutControls(value.GetText());
    const bool marked = name.empty() || name[0] == '+' || name[0] == '-';
    if (!marked && StrICompare(name.c_str(), g_consoleOutputTrace.GetName()) == 0) continue;
    if (text.empty()) continue;  // reads back as a lone name: an echo, not a setting
    expected.Store(name, text);
  }

  state.Clear();
  Check(ExecuteConfigFile(state, settings.c_str()));
  expected.CheckMatches(state);
  return 0;
}
