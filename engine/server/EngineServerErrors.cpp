#include <cstdarg>

#include "engine/core/string/Strings.h"
#include "engine/core/string/TextConvert.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/world/helpers/ObjectHelpers.h"

namespace qv {

namespace {

// The server's text as UTF-16 with its terminator: what the client reports must fit it whole.
using ServerErrorUnits = char16_t[kServerErrorTextSize + 1];

}  // namespace

void CZTServer::SetErrorMessage(const std::string& text) {
  failed_ = true;
  if (!errorText_.empty()) return;
  // Through UTF-16 so that the bound counts the units the client's text holds and never cuts a
  // character in two.
  ServerErrorUnits wide = {};
  Utf8ToUtf16(text.c_str(), text.size(), wide, kServerErrorTextSize + 1);
  char narrow[kServerErrorTextSize * 3 + 1] = {};
  Utf16ToUtf8(wide, narrow, sizeof(narrow));
  errorText_ = narrow;
}

// 134
int32_t CEngineServerInterface::SetErrorMessage(const char16_t* format, ...) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  if (format == nullptr) {
    server->SetErrorMessage(std::string());
    return kHelperNullArgument;
  }
  if (!server->GetErrorText().empty()) {
    server->SetErrorMessage(std::string());  // only the failed flag
    return kHelperOk;
  }
  // A text too long for the server's is cut (WStrFormatV never splits a surrogate pair); a
  // directive the formatter does not know leaves the text empty, and the client then reports
  // the server's failure in its own words.
  ServerErrorUnits wide = {};
  va_list args;
  va_start(args, format);
  WStrFormatV(wide, kServerErrorTextSize + 1, format, args);
  va_end(args);
  char narrow[kServerErrorTextSize * 3 + 1] = {};
  Utf16ToUtf8(wide, narrow, sizeof(narrow));
  server->SetErrorMessage(narrow);
  return kHelperOk;
}

// 136
IEngineModel* CEngineServerInterface::GetModelInterfaceAgain() { return GetModelInterface(); }

}  // namespace qv
