// CConsoleVar: the record every console variable and command derives from. The repository only
// reads its name and calls its virtual operations; the typed variables live in the engine
// (engine/core/console/ConsoleVars.h).
//
// A record registers itself with the repository when constructed and unregisters when destroyed,
// so it is normally a global object of the source file that owns it. Construction and
// destruction happen on the main thread (static initialisers and exit handlers included).
#pragma once

#include "modules/console/ConsoleRepository.h"

namespace qv {

class CConsoleVar {
 public:
  CConsoleVar(const CConsoleVar&) = delete;
  CConsoleVar& operator=(const CConsoleVar&) = delete;

  // The destructor runs while the record's type is already back to this base, so nothing can
  // reach the destroyed typed part; after it the repository holds no pointer to the record.
  virtual ~CConsoleVar() { GetConsoleRepository().Unregister(this); }

  // argv holds the argc tokens after the name. True when the value was set or the command ran;
  // false when the value was only printed or left unchanged.
  virtual bool Execute(int argc, const char* const* argv) = 0;
  // "Bool", "Int", "UInt", "Float", "String" or "Program".
  virtual const char* GetTypeName() const = 0;

  const char* GetName() const { return name_; }
  const char* GetHelp() const { return help_; }
  const char* GetSourceFile() const { return sourceFile_; }
  int GetLine() const { return line_; }

 protected:
  // name, help and file must outlive the record (they are normally string literals). The typed
  // constructors default file and line to their caller's, the place of the declaration.
  CConsoleVar(const char* name, const char* help, const char* file, int line)
      : name_(name), help_(help), sourceFile_(file), line_(line) {
    GetConsoleRepository().Register(this);
  }

 private:
  const char* name_;
  const char* help_;
  const char* sourceFile_;
  int line_;
};

}  // namespace qv
