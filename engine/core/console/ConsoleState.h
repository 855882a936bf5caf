// Configuration files, console lines and stored settings, and the console text buffer.
//
// Contract
// - A configuration file ("projectconsole.cfg", "settings.cfg", "autoexec.cfg", "s_autoexec.cfg")
//   is text of console lines. Each line is split into commands and tokens (ConsoleTokenizer.h);
//   each command goes to the console repository's Execute, which applies it to a registered
//   console variable (ConsoleVars.h). A command no variable takes is told to the repository's
//   Unhandled and then kept as a stored setting in a CConsoleState: "name value" (one leading
//   '+' or '-' of the name is dropped) stores the value unless it already holds the same text
//   ignoring case; a lone "name" echoes "name = value" through the state's print callback.
// - CConsoleState is a name-keyed table of CConsoleValue (128 buckets by ComputeNameHash; names
//   match ignoring ASCII case). The engine client and the engine server each own one and read
//   their window size, device name, ports and last addresses from it by name.
// - A UTF-8 byte-order mark at the very start of a file is skipped (anywhere else it is text).
// - Lines are read whole, of any length (LF or CR LF). What the tokenizer cannot keep (a 65th
//   token, tokens past the 6144-byte buffer) is dropped with a warning (colour 0xff7f0000) and
//   never run as a line of its own.
// - SaveConsoleValues writes chosen settings as "\"name\" \"value\"" lines that read back as
//   written: '%', '"', '(' and ')' are escaped with '%', control characters (which no line can
//   hold) are dropped, and a name that is empty or starts with '+' or '-' gets one more '+'.
//   The file is written under a temporary name and renamed over the old one, so a crash never
//   leaves half a settings file.
// - Paths are engine paths ('\' or '/'), resolved case-insensitively by the platform layer.
// - CConsoleOutput (ConsoleOutput.h) is the console text buffer: the last 4096 characters of
//   printed text of one colour. It can be attached to the console repository as an output sink,
//   so everything printed through the repository reaches it.
//
// Threads
// - ExecuteConsoleLine, ExecuteConfigFile, SaveConsoleValues and every CConsoleState operation:
//   the thread that owns the state (the main thread for the client's and the server's). The
//   repository calls they make are main-thread calls.
// - NextConsoleToken, SplitConsoleCommand: any thread, one reader per thread.
// - CConsoleOutput: any thread (it has its own lock); attach and detach from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/console/ConsoleOutput.h"
#include "engine/core/console/ConsoleTokenizer.h"
#include "engine/core/memory/IntrusiveHash.h"

namespace qv {

// The texts of a Boolean stored value: only the exact text "True" reads as true.
inline constexpr char kConsoleTextTrue[] = "True";
inline constexpr char kConsoleTextFalse[] = "False";

// printf-style echo of stored values.
using ConsolePrintCallback = void (*)(const char* format, ...);

// One stored setting. The record and its name are one allocation, made by CConsoleState.
class CConsoleValue : public HashNode<> {
 public:
  // Texts of up to kInlineTextSize - 1 characters are kept inside the record.
  static constexpr size_t kInlineTextSize = 16;

  CConsoleValue(const CConsoleValue&) = delete;
  CConsoleValue& operator=(const CConsoleValue&) = delete;

  const char* GetName() const { return name_; }
  uint32_t GetHash() const { return HashKey(); }
  const char* GetText() const { return text_; }  // never null
  float GetFloat() const { return value_; }
  bool IsTextOnHeap() const { return text_ != inline_; }

  // Replaces the text (null counts as ""); the float form is left alone. When a long text cannot
  // be copied the value holds "".
  void SetString(const char* text);

 private:
  friend class CConsoleState;
  explicit CConsoleValue(const char* name);  // name: the characters stored right after the record
  ~CConsoleValue();

  float value_ = 0.0f;
  const char* name_;
  char* text_;
  char inline_[kInlineTextSize] = {};
};

class CConsoleState {
 public:
  using Table = CNameHashTable128<CConsoleValue>;

  // The print callback starts as one that prints through the console repository in the value
  // colour (0xff007f00).
  CConsoleState();
  ~CConsoleState() { Clear(); }
  CConsoleState(const CConsoleState&) = delete;
  CConsoleState& operator=(const CConsoleState&) = delete;

  // Null for a null or missing name.
  CConsoleValue* FindValue(const char* name) const;
  // The existing value, or a new one (float 0, text "") at the end of its bucket; null for a null
  // name or when memory runs out.
  CConsoleValue* AddValue(const char* name);

  // An existing value takes text and number only when its text differs from text ignoring case;
  // a missing one is created and set. Answers the value (null as for AddValue).
  CConsoleValue* SetValue(const char* name, const char* text, float value);
  // The number is the text read with atof.
  CConsoleValue* SetValueString(const char* name, const char* text);
  // The text is the number formatted with "%f".
  CConsoleValue* SetValueFloat(const char* name, float value);
  // The same on a value already found (nothing for null).
  void SetValueFromString(CConsoleValue* target, const char* text);
  void SetValueFromFloat(CConsoleValue* target, float number);

  // Deletes every value.
  void Clear();

  void SetPrintCallback(ConsolePrintCallback callback) { print_ = callback; }
  ConsolePrintCallback GetPrintCallback() const { return print_; }

  // Every value, bucket by bucket, each bucket in insertion order.
  const Table& Values() const { return values_; }
  size_t Count() const { return values_.Count(); }

 private:
  static void SetFromText(CConsoleValue& value, const char* text, float number);

  ConsolePrintCallback print_;
  Table values_;
};

// Runs every command of the line (null or empty: nothing).
void ExecuteConsoleLine(CConsoleState& state, const char* line);

// Runs every line of the file. False when it cannot be opened (or read to its end: the lines
// before the failure have run).
bool ExecuteConfigFile(CConsoleState& state, const char* path);

// Writes the line of every stored value whose name equals one of names (ignoring case; a name
// listed twice writes its line twice), in table order. False, with nothing written, for a null
// or empty name list; false when the file cannot be written or put in place.
bool SaveConsoleValues(const CConsoleState& state, const char* path, int count, const char* const* names);

// Gives the state a print callback that prints nothing (the client echoes no stored values).
void InstallConsoleOutputHook(CConsoleState& state);

}  // namespace qv
