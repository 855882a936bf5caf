// The process's command line as a list of arguments, and switches looked up by name.
//
// Contract
// - One object, registered as "ICommandLineArgs.Default" (class "ICommandLineArgsCommonImp"),
//   holds the command line. The program entry fills it once at start-up with SetFromArgv
//   (argument 0 is the program path); all later code reads it through its interface holder:
//   GetValue("workingdir"), or GetCount/GetArg to walk every argument (the "+" console commands).
// - Arguments are at most kMaxArgLength characters; longer ones are cut.
// - Parse and ParseFile read a Windows-style command-line text: white space separates arguments;
//   double quotes group text with spaces; 2n backslashes before a quote give n backslashes and the
//   quote opens or closes the grouping, 2n+1 give n backslashes and a literal quote; backslashes
//   before anything else are kept as they are.
// - Filling (SetFromArgv, Parse, ParseFile) happens on the main thread before other threads read
//   the arguments; afterwards the reads (GetCount, GetArg, GetValue) may come from any thread.
//   Returned texts live until the object is refilled or destroyed.
#pragma once

#include <cstddef>

#include "engine/core/memory/GrowableArray.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

class ICommandLineArgs : public IBaseInterface {
 public:
  // Replaces the arguments with those of `text`. Null or empty text gives none. False only when
  // an argument cannot be stored (the arguments read so far stay).
  virtual bool Parse(const char* text) = 0;
  // Replaces the arguments with those of the whole file at `path`. Always true: a file that
  // cannot be read (or an empty path) leaves no arguments.
  virtual bool ParseFile(const char* path) = 0;
  virtual int GetCount() const = 0;
  // The argument at `index`, or null outside 0..GetCount()-1.
  virtual const char* GetArg(int index) const = 0;
  // The argument after the first "-name" (name compared ignoring ASCII case), taken verbatim even
  // when it is another switch; "" when the switch is the last argument; null when it is absent.
  virtual const char* GetValue(const char* name) const = 0;
  // Replaces the arguments with argv[0..argc-1] as they are (no quote or backslash rules: the
  // system has split them already), each cut to kMaxArgLength. False as for Parse.
  virtual bool SetFromArgv(int argc, const char* const* argv) = 0;
};

class ICommandLineArgsCommonImp final : public ICommandLineArgs {
 public:
  static constexpr int kMaxArgLength = 259;

  ICommandLineArgsCommonImp() = default;
  ~ICommandLineArgsCommonImp() override;
  ICommandLineArgsCommonImp(const ICommandLineArgsCommonImp&) = delete;
  ICommandLineArgsCommonImp& operator=(const ICommandLineArgsCommonImp&) = delete;

  const char* GetClassName() const override { return "ICommandLineArgsCommonImp"; }

  bool Parse(const char* text) override;
  bool ParseFile(const char* path) override;
  int GetCount() const override;
  const char* GetArg(int index) const override;
  const char* GetValue(const char* name) const override;
  bool SetFromArgv(int argc, const char* const* argv) override;

 private:
  void Clear();
  // Stores a copy of the first `length` characters of `text`; false when that fails.
  bool Append(const char* text, size_t length);

  PtrArray<char> args_;  // heap copies (StrDupEngine), owned
};

}  // namespace qv
