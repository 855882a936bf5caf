// The engine's error texts and its fatal-error path: the table of error codes that have texts for
// the player, the formatting of those texts from the data file ".\enginemsg.txt", the pending
// error that ends the program, and how the last error reaches the player at shutdown.
//
// Contract
// - Texts are UTF-8. Sizes that the player-facing buffers impose are counted in UTF-16 units (the
//   width of wide text), terminator included, and texts are only ever cut between characters.
// - Error texts are formatted from a typed list of inserts. A template asks for an insert with
//   %1..%99, optionally with a printf-style directive between '!' marks (%1!u!, %2!08x!, %3!s!); a directive
//   whose conversion does not suit the insert's type, or that is not understood, gives the insert
//   in its natural form (decimal number, text as it is). %% is '%', %n a line break ("\n"), %0
//   ends the text. A number with no insert behind it, and any other '%' sequence, stays as written.
// - The templates come from section "ErrorMsg" of the message file (".\enginemsg.txt" unless a
//   test names another): a relative name is looked for in the working folder first, then beside
//   the executable, where the build puts the shipped texts. The file is read like a profile file:
//   section and key ignore ASCII case, the first match wins, white space around values is trimmed
//   and one pair of quotes removed, UTF-8 or UTF-16LE with its byte-order mark. Any miss (no row for the code,
//   no file, no key, an empty template, a result that is empty or too long) gives
//   "<Unknown error>" and result 1.
// - Every fatal path ends in PostQuitWithError. The pending error keeps the last text given; a
//   null or empty text clears it. The quit request goes out only while the application runs.
//   A pending error at shutdown makes the exit code non-zero.
//
// Threads
// - FormatEngineError, FormatErrorTemplate, FindEngineErrorKey, MissingExportErrorText: any thread.
// - PostQuitWithError, the pending-error accessors, IsAppRunning, ExitCodeForShutdown: any thread
//   (the out-of-memory handler may fire on a job thread). PostQuitWithError does not allocate.
// - SetAppRunning, SetQuitRequestHook, SetEngineMessageFilePath, SetErrorMessageSink: the main
//   thread, at start-up and shutdown (and in tests).
// - ShowErrorMessage and ShowFinalError: the main thread (the default sink may open a message box).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

// ---- Error table ----

struct EngineErrorRow {
  int code;
  const char* key;  // key in section "ErrorMsg" of the message file
};

// Searched in this order; the first row whose code matches is used.
inline constexpr std::array<EngineErrorRow, 10> EngineErrorTable = {{
    {49, "SERVERERROR"},
    {27, "CANTLOADGAMERESOURCES"},
    {28, "CANTINITIALIZEINPUT"},
    {29, "MISSINGSHELLDLL"},
    {30, "INVALIDSHELLDLL"},
    {41, "MISSINGWORLDFILE"},
    {42, "INVALIDWORLDFILE"},
    {48, "UNABLETORESTOREVIDEO"},
    {53, "CANTCREATESERVERSHELL"},
    {78, "INVALIDNETVERSION"},
}};

// The key of the code's first row; null when the code has no row.
const char* FindEngineErrorKey(int code);

// ---- Formatting ----

// One insert: a signed number, an unsigned 32-bit number or a text. A plain int literal becomes
// the signed kind; pass uint32_t for unsigned values (versions, rates).
using ErrorInsert = std::variant<int64_t, uint32_t, std::string>;
using ErrorInserts = std::span<const ErrorInsert>;

inline constexpr char kEngineMessageFile[] = ".\\enginemsg.txt";
inline constexpr char kEngineMessageSection[] = "ErrorMsg";
inline constexpr char kUnknownEngineErrorText[] = "<Unknown error>";
// UTF-16 units, terminator included, of the template buffer and of the largest result.
inline constexpr size_t kEngineErrorBufferSize = 2048;

// Formats a template (see the contract). The result must fit in bufferUnits - 1 UTF-16 units
// (bufferUnits is at most kEngineErrorBufferSize; larger values count as that). False when it does
// not fit, with out cleared; true otherwise (an empty result included).
bool FormatErrorTemplate(std::string_view templateText, ErrorInserts inserts, std::string& out,
                         size_t bufferUnits = kEngineErrorBufferSize);

// Formats the text of code from the message file into out: 0 on success; 1 with
// "<Unknown error>" on any miss. bufferUnits is the caller's buffer in UTF-16 units (terminator
// included, at most kEngineErrorBufferSize): a longer result is a miss, as a full buffer was.
int FormatEngineError(int code, ErrorInserts inserts, std::string& out,
                      size_t bufferUnits = kEngineErrorBufferSize);
// The same over the contents of a message file held in memory (raw bytes, either encoding).
int FormatEngineErrorFromText(std::string_view fileText, int code, ErrorInserts inserts, std::string& out,
                              size_t bufferUnits = kEngineErrorBufferSize);

// Braced lists of inserts: FormatEngineError(29, {"Game.so"}, text).
inline int FormatEngineError(int code, std::initializer_list<ErrorInsert> inserts, std::string& out,
                             size_t bufferUnits = kEngineErrorBufferSize) {
  return FormatEngineError(code, ErrorInserts(inserts.begin(), inserts.size()), out, bufferUnits);
}
inline int FormatEngineErrorFromText(std::string_view fileText, int code,
                                     std::initializer_list<ErrorInsert> inserts, std::string& out,
                                     size_t bufferUnits = kEngineErrorBufferSize) {
  return FormatEngineErrorFromText(fileText, code, ErrorInserts(inserts.begin(), inserts.size()), out,
                                   bufferUnits);
}

// The message file FormatEngineError reads (an engine path); null or empty restores
// kEngineMessageFile.
void SetEngineMessageFilePath(const char* path);
std::string GetEngineMessageFilePath();

// Test seam: names another message file while alive.
class ScopedEngineMessageFile {
 public:
  explicit ScopedEngineMessageFile(const char* path);
  ~ScopedEngineMessageFile();
  ScopedEngineMessageFile(const ScopedEngineMessageFile&) = delete;
  ScopedEngineMessageFile& operator=(const ScopedEngineMessageFile&) = delete;

 private:
  std::string previous_;
};

// "Game module does not support the function '<name>'" for an export the game module lacks.
std::string MissingExportErrorText(const char* exportName);

// ---- Pending error and quit request ----

// UTF-16 units, terminator included, the pending error keeps.
inline constexpr size_t kPendingErrorSize = 500;
// Exit code of a run that ends with a pending error and no other code.
inline constexpr int kFatalErrorExitCode = 1;

// Asks the main loop to quit with the given exit code (the program entry posts its quit message).
using QuitRequestHook = void (*)(int exitCode);
// Returns the previous hook; null removes it.
QuitRequestHook SetQuitRequestHook(QuitRequestHook hook);

// Set by the program entry once initialisation succeeded, cleared at shutdown.
void SetAppRunning(bool running);
bool IsAppRunning();

// Keeps text (cut to kPendingErrorSize - 1 UTF-16 units; ill-formed UTF-8 becomes U+FFFD) as the
// pending error, replacing any earlier one; null or empty clears it. While the application runs,
// asks the main loop to quit with exit code 0.
void PostQuitWithError(const char* text);
bool HasPendingError();
std::string GetPendingError();
void ClearPendingError();

// The process exit code at shutdown: with a pending error, quitExitCode when that is not 0 and
// kFatalErrorExitCode otherwise; without one, quitExitCode.
int ExitCodeForShutdown(int quitExitCode = 0);

// ---- Showing errors to the player ----

using ErrorMessageSink = std::function<void(std::string_view caption, std::string_view text)>;

// The default sink writes "caption: text" to stderr and, when a display exists (neither the
// offscreen nor the dummy video driver), also shows a message box without an owner window.
void DefaultErrorMessageSink(std::string_view caption, std::string_view text);
// Returns the previous sink; an empty sink restores the default.
ErrorMessageSink SetErrorMessageSink(ErrorMessageSink sink);

// Test seam: routes messages to sink while alive.
class ScopedErrorMessageSink {
 public:
  explicit ScopedErrorMessageSink(ErrorMessageSink sink);
  ~ScopedErrorMessageSink();
  ScopedErrorMessageSink(const ScopedErrorMessageSink&) = delete;
  ScopedErrorMessageSink& operator=(const ScopedErrorMessageSink&) = delete;

 private:
  ErrorMessageSink previous_;
};

// Shows one message through the sink (null texts count as empty).
void ShowErrorMessage(const char* caption, const char* text);
// Shows the pending error, captioned with the window caption; false when there is none.
bool ShowFinalError(const char* caption);

}  // namespace qv
