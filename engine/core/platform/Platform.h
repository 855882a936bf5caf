// The platform layer: the thin set of free functions the engine uses for time, sleeping, files and
// folders, the user's folder, shared modules, profile strings and text files of lines, and the
// engine's buffered file object CArchiveFile (ArchiveFile.h, included here). Every operating-system
// call of the engine core for these services lives in this folder.
//
// Contract
// - Engine paths keep '\' as the separator (name hashes depend on it); '/' is accepted beside it.
//   They become native paths only inside this folder (ToNativePath): each component is matched
//   against its folder's listing ignoring ASCII case, an exact match preferred, so game data keeps
//   working on a case-sensitive file system. A path that starts with '\' or '/' is absolute; any
//   other path is relative to the current working folder. "." and ".." are applied by name.
// - Folder listings are cached. Files and folders created or deleted through this layer (and files
//   opened for writing with CArchiveFile) refresh the folder they touch; code that changes the file
//   system by other means calls InvalidatePathCache.
// - Fixed path buffers hold kMaxPathSize (260) characters; outputs are always terminated and never
//   overrun the size they are given.
// - Outside input read here (profile-string files, config-line texts, the registry file) is parsed
//   within bounds; bad text gives defaults or a failed call, never a crash.
//
// Threads
// - Any thread: the clock, sleeping, paths (the listing cache has its own lock), files and folders,
//   the temporary folder, modules, profile strings, registry values and config lines.
// - SetUserDirectoryOverride: the main thread at start-up; GetUserDirectory/GetUserDirectoryFor
//   from any thread afterwards.
// - CArchiveFile: one thread at a time per object; the read buffers they share come from a pool
//   under its own lock, so different objects may be used on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/platform/ArchiveFile.h"
#include "engine/core/string/Strings.h"

namespace qv {

// ---- Clock (Clock.cpp) ----

// Milliseconds since the platform clock started (a start-up initialiser, or the first call,
// whichever comes first); wraps after about 49 days, so compare with unsigned differences.
uint32_t GetMillisecondsSinceStart();
// The same in seconds.
float GetSecondsSinceStart();
// A monotonic tick count in nanoseconds.
int64_t GetPerformanceCounter();
// The same count in seconds, at full resolution; only differences between two readings mean
// anything (frame pacing and limits).
double GetPerformanceSeconds();
// The signed difference later - earlier of two counts, in milliseconds or seconds.
double PerfCountsToMilliseconds(int64_t earlier, int64_t later);
double PerfCountsToSeconds(int64_t earlier, int64_t later);
void SleepMs(uint32_t milliseconds);
// Gives the rest of the time slice to other threads.
void YieldThread();

// ---- Paths (PathResolver.cpp, PathText.cpp) ----

// The native path of an engine path: the existing prefix resolved case-insensitively, the rest
// (components that do not exist yet) kept as given. Relative paths come back absolute. Empty for
// a null or empty path.
std::string ToNativePath(const char* enginePath);
// Forgets every cached folder listing.
void InvalidatePathCache();
// The current working folder as a native path; empty when unknown.
std::string GetWorkingFolder();

// Splits a path into folder (up to and including the last '\'; '/' is not a separator), name and
// extension (from the last '.' after that folder, dot included). Each output is optional (null),
// holds kStrSize256 characters and is cleared first.
void SplitPath(const char* path, char* folder, char* name, char* extension);
// Turns every '/' into '\'.
void ConvertSlashes(char* path);

// ---- Files and folders (Files.cpp, DirSearch.cpp, TempFiles.cpp) ----

// False for an empty path; one trailing '\' is ignored.
bool IsDirectory(const char* path);
// An existing file system entry that is not a folder.
bool IsPlainFile(const char* path);
bool PlatformDeleteFile(const char* path);
bool PlatformCreateDirectory(const char* path);
// Puts source in target's place in one step (readers see the old file or the new one, never a
// mix); an existing target is replaced.
bool PlatformReplaceFile(const char* source, const char* target);
// Writes a whole file so that a crash never leaves half of it: the bytes go to "<path>.tmp",
// which is flushed to disk and then replaces the path. On failure the previous file stays as it
// was and the temporary file is removed.
bool PlatformWriteWholeFile(const char* path, const void* data, size_t size);
// Creates every missing folder of the path, piece by piece. True for an empty path or an existing
// folder; false for a path ending in ':' or when a folder cannot be made.
bool CreateDirectoryTree(const char* path);

struct DirEntry {
  uint8_t isDirectory;  // 1 for a folder (also one reached through a link)
  uint8_t isLink;       // 1 for a symbolic link (isDirectory tells what it points to)
  char name[kMaxPathSize];
};

// An open folder listing; closed by its destructor or the next FindFirstDirEntry.
class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch() { Close(); }
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  void Close();

 private:
  friend bool FindFirstDirEntry(const char*, DirSearch&, DirEntry&);
  friend bool FindNextDirEntry(DirSearch&, DirEntry&);
  void* dir_ = nullptr;  // the platform's folder stream
};

// Lists every entry of the folder ("." and ".." included, in no particular order). False for an
// empty path, a folder that cannot be listed, and at the end of the listing.
bool FindFirstDirEntry(const char* directory, DirSearch& search, DirEntry& entry);
bool FindNextDirEntry(DirSearch& search, DirEntry& entry);

// The engine's private temporary folder, made on first use and removed with everything in it when
// the process exits; written as an engine path ending in '\'. False when it cannot be made or the
// buffer is too small.
bool GetTempFolder(char* buffer, size_t length);
// Creates a new, empty, uniquely named file in the folder: the first three characters of the
// prefix (characters other than letters, digits, '-' and '_' become '_'), six random characters
// and ".tmp". Writes its engine path into outName.
bool MakeTempFileName(const char* folder, const char* prefix, char* outName, size_t outSize);

// ---- User folder (UserFolder.cpp, Registry.cpp) ----

// Stores up to 259 characters (the "userdirectory" switch); an empty path clears it.
void SetUserDirectoryOverride(const char* path);
// With an override: the override followed by '\', nothing created. Otherwise the documents
// folder + "\ZTGames\" + product folder + '\' (when not empty) + the registry "USERID" + '\'
// (when set and a single path component), created on disk. False when the documents folder is
// unknown or does not exist, the result does not fit, or it cannot be created; the buffer is
// written only when the result fits.
bool GetUserDirectoryFor(const char* productFolder, char* buffer, size_t length);
// GetUserDirectoryFor("Quorvane"), with a trailing '\' ensured.
bool GetUserDirectory(char* buffer, size_t length);
// A value of the user's "registry.ini" ($XDG_CONFIG_HOME/ZTGames/, else ~/.config/ZTGames/):
// section = key path, key = value name, both ignoring case. False when the file, section or
// value is missing or the value and its terminator do not fit in size.
bool ReadRegistryValue(const char* keyPath, const char* valueName, char* out, size_t size);

// ---- Modules and the executable's folder (Modules.cpp) ----

// The running executable's folder as a native path without a trailing '/'; empty when unknown.
std::string GetExecutableFolder();
// A data file shipped beside the executable, named by a relative engine path, found from any
// working folder: the path itself when it names a file from the working folder, else the same
// path under the executable's folder when a file is there. Otherwise, and for an absolute path,
// the path as given (so a miss still reads as a missing file). Empty for null or empty.
std::string LocateShippedDataFile(const char* enginePath);

struct PlatformModule;  // opaque
using ModuleHandle = PlatformModule*;

// Loads a shared module: a bare name (no '\' or '/') from the executable's own folder, never from
// the library search path or the working folder; any other name as an engine path. Null on
// failure (PlatformModuleError tells why).
ModuleHandle PlatformLoadLibrary(const char* name);
// True when the module named as for PlatformLoadLibrary is already loaded (it stays unloaded
// otherwise).
bool PlatformIsModuleLoaded(const char* name);
void* PlatformGetProcAddress(ModuleHandle module, const char* symbol);
bool PlatformFreeLibrary(ModuleHandle module);
// The text of the calling thread's last module failure; "" when there was none.
const char* PlatformModuleError();

// ---- Profile strings (ProfileString.cpp) ----

// The value of key in section of an INI file: sections and keys ignore ASCII case, the first match
// wins, whitespace around names and values is trimmed and one pair of matching quotes around a
// value is removed; lines starting with ';' or '#' are comments; LF and CR LF end lines. A missing
// file, section or key (null included: there is no listing of names) gives the default text (null:
// ""). Copies at most size - 1 characters, always terminated; answers the characters copied.
uint32_t PlatformGetProfileString(const char* section, const char* key, const char* defaultText, char* out,
                                  uint32_t size, const char* iniPath);
// The same over text in memory (a zero byte ends it). Files above kMaxProfileFileSize are treated
// as missing.
uint32_t GetProfileStringFromText(const char* text, size_t length, const char* section, const char* key,
                                  const char* defaultText, char* out, uint32_t size);
constexpr uint64_t kMaxProfileFileSize = 1u << 20;
// Profile files are UTF-8 (a leading byte-order mark is skipped) or UTF-16LE starting with its
// byte-order mark; PlatformGetProfileString reads both. This turns UTF-16LE text with its mark into
// UTF-8 in place (unpaired surrogates become U+FFFD, an odd last byte is dropped) and leaves any
// other text as it is.
void DecodeProfileText(std::string& text);

// ---- Text files of lines (ConfigLines.cpp) ----

// Answers false to report that the line failed.
using ConfigLineCallback = bool (*)(const char* line, void* user);
// Longest line, comment lines included: a line of this many characters fails the call.
constexpr size_t kMaxConfigLineLength = 1024;

// Splits text into lines at LF or CR LF (any other CR belongs to the line, except a CR that is the
// text's last byte); a zero byte ends the text. Calls back for every non-empty line that does not
// start with ';', untrimmed. False when a line reaches kMaxConfigLineLength characters, or when a
// callback fails and stopOnFailure is set; true otherwise.
bool ForEachConfigLine(const char* text, size_t length, ConfigLineCallback callback, void* user,
                       bool stopOnFailure);
// Reads the whole file through CArchiveFile and runs ForEachConfigLine; false when the file cannot
// be opened, sized or read. An empty file is true.
bool ReadConfigLines(const char* path, ConfigLineCallback callback, void* user, bool stopOnFailure);

}  // namespace qv
