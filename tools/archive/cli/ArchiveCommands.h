// The commands of qv-archive. Each answers the process exit code: 0 done, 1 failed (a message is on
// stderr), 2 bad usage.
//
// Usage
//   qv-archive create OUT.Arch04 DIR [--store]  packs the folder tree (compressed unless --store)
//   qv-archive list ARCHIVE                     one line per member: path, size, CRC-32 (8 hex digits)
//   qv-archive extract ARCHIVE DIR              writes every member below DIR
//
// create packs only names the engine can look up: a tree holding a name the engine's name check
// refuses (a ':', a path of 260 characters or more) or a '\' inside a file or folder name fails,
// naming the path, and writes nothing.
// list and extract read through the engine's own reader, so they show what the engine would see.
// The archive is outside input: member paths that would leave DIR are refused.
#pragma once

#include <string>

namespace qv::tools {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int RunCreate(const std::string& archive, const std::string& folder, bool store);
int RunList(const std::string& archive);
int RunExtract(const std::string& archive, const std::string& folder);

// Whether a member path read from an archive stays below the folder it is extracted to: no empty,
// "." or ".." component (so nothing absolute) and no drive prefix. Both separators count.
bool IsSafeMemberPath(const std::string& path);

}  // namespace qv::tools
