// qv-dump: shows what a content file holds, as the engine reads it.
//
// Usage
//   qv-dump [--format NAME] FILE
// prints one JSON object on stdout: a "format" field, the header fields and then the records in
// file order, named as the engine names them, numbers as numbers and names as UTF-8 strings. The
// file is read through the engine's own readers (the code the loader runs), never through the
// writers, so the output is what the engine would see. Exit codes: 0 shown; 1 the file cannot be
// opened, has no known format, or its reader refuses it (the reader's error on stderr, nothing on
// stdout); 2 bad usage.
//
// Formats are recognised by their first four bytes; a format without such a mark (a bare
// sub-resource, such as world collision data) is named with --format and its option name.
// Adding one: write a DumpFn in its own file (Dump<Format>.cpp) and add a line to the table in
// DumpFormats.cpp.
//
// Threads: everything here runs on the tool's one thread.
#pragma once

#include <span>
#include <string>

#include "tools/dump/JsonWriter.h"

namespace qv {
class IStreamIn;
}

namespace qv::tools {

constexpr int kDumpDone = 0;
constexpr int kDumpFailed = 1;
constexpr int kDumpUsage = 2;

// Writes the whole file (stream at offset 0) as one JSON object into out, its "format" field
// first. False when the reader refuses the file, with the reader's error in error; out is then
// discarded.
using DumpFn = bool (*)(IStreamIn& stream, JsonWriter& out, std::string& error);

struct DumpFormat {
  char magic[5];     // the first four bytes of the file (and a terminator); empty for none
  const char* name;  // the value of the "format" field
  DumpFn dump;
  const char* option = nullptr;  // the name --format takes; formats without a magic need one
};

// Every format qv-dump knows.
std::span<const DumpFormat> DumpFormats();

// Dumps one file: the JSON on stdout or an error on stderr; answers the exit code. A format option
// (null for none) picks the format by its option name instead of the file's first bytes.
int RunDump(const std::string& path, const char* formatOption = nullptr);

}  // namespace qv::tools
