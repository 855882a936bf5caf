// Collecting members and directories: path checks, case-insensitive merging of directory names,
// and folder trees.

#include "tools/archive/ArchiveWriter.h"

#include <filesystem>
#include <system_error>

#include "engine/core/string/Strings.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv::tools {
namespace {

// Uses the comparison that Build sorts by, so names refused here as equal can never tie in the
// record order.
bool SameName(const std::string& a, const std::string& b) { return StrICompare(a.c_str(), b.c_str()) == 0; }

// The path with '\' separators, or an error text.
bool NormalisePath(std::string_view path, std::string& out, std::string& error) {
  // The text in out is changed even when the path is then refused, so callers use it only after a
  // true result.
  out.assign(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  const std::string shown = "\"" + out + "\"";
  if (out.empty()) {
    error = "empty member path";
    return false;
  }
  // Has to come before the engine's check, which gets a C string and would see only the part
  // before the NUL.
  if (out.find('\0') != std::string::npos) {
    error = "member path " + shown + " holds a NUL byte";
    return false;
  }
  // front() and back() need a non-empty string, which the first check ensures.
  if (out.front() == '\\' || out.back() == '\\') {
    error = "member path " + shown + " starts or ends with a separator";
    return false;
  }
  size_t start = 0;
  // Walks the components between separators. For "a\..\b" the parts are "a" and then "..", which
  // is refused; a doubled separator shows up as an empty part.
  while (start <= out.size()) {
    size_t end = out.find('\\', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view part(out.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") {
      error = "member path " + shown + " has an empty, \".\" or \"..\" component";
      return false;
    }
    start = end + 1;
  }
  // What is left for the engine's own check to refuse is a ':' or a path too long for it.
  if (CheckGameName(out.c_str()) != out.c_str()) {
    error = "member path " + shown + " is a name the engine refuses (a ':', or " +
            std::to_string(kMaxPathSize) + " characters or more)";
    return false;
  }
  return true;
}

}  // namespace

// Returns false so that callers can set the text and leave in one statement. The text stays until
// the next failure or Build; a successful Add does not clear it.
bool ArchiveWriter::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

// Expects a path that NormalisePath accepted, or "" for the root, which is returned without being
// registered because Build adds the root itself.
std::string ArchiveWriter::EnsureDirectory(const std::string& path) {
  // Built component by component so that every intermediate folder exists, each in the spelling it
  // was first seen in.
  std::string canonical;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    // Extends the canonical parent, not the caller's spelling. With "Data" known, "data\Maps"
    // first matches "Data" and then registers "Data\Maps", so a folder never appears under two
    // spellings of its parent.
    std::string candidate = canonical.empty() ? path.substr(start, end - start)
                                              : canonical + '\\' + path.substr(start, end - start);
    bool found = false;
    for (const std::string& existing : directories_) {
      if (SameName(existing, candidate)) {
        canonical = existing;
        found = true;
        break;
      }
    }
    if (!found) {
      directories_.push_back(candidate);
      canonical = std::move(candidate);
    }
    start = end + 1;
  }
  return canonical;
}

// Every kind of member ends up here, with its contents and packing already set; this fills in the
// directory and name.
bool ArchiveWriter::AddEntry(std::string_view path, Member member) {
  std::string normalised;
  std::string error;
  if (!NormalisePath(path, normalised, error)) return Fail(error);
  // "maps\e1\a.txt" splits into the directory "maps\e1" and the name "a.txt"; a path without a
  // separator belongs to the root.
  const size_t split = normalised.rfind('\\');
  const std::string directory = split == std::string::npos ? std::string() : normalised.substr(0, split);
  member.name = split == std::string::npos ? normalised : normalised.substr(split + 1);
  member.directory = EnsureDirectory(directory);
  // Ignores case, so "data/a.TXT" is refused after "Data\A.txt". A refused duplicate adds no
  // directory either, as its folder was already registered.
  for (const Member& existing : members_) {
    if (SameName(existing.directory, member.directory) && SameName(existing.name, member.name)) {
      return Fail("duplicate member \"" + normalised + "\"");
    }
  }
  members_.push_back(std::move(member));
  return true;
}

bool ArchiveWriter::AddMember(std::string_view path, std::span<const uint8_t> bytes, MemberPacking packing) {
  Member member;
  // Copies the bytes, so the caller's buffer need not outlive the call.
  member.bytes.assign(bytes.begin(), bytes.end());
  member.packing = packing;
  return AddEntry(path, std::move(member));
}

bool ArchiveWriter::AddMember(std::string_view path, std::string_view bytes, MemberPacking packing) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // The length comes from the view, so NUL bytes in the text are kept.
  return AddMember(path, std::span<const uint8_t>(data, bytes.size()), packing);
}

bool ArchiveWriter::AddFile(std::string_view path, const std::string& sourceFile, MemberPacking packing) {
  Member member;
  // Only the path is kept here. A file that cannot be opened makes Build fail, not this call, and
  // changes made before Build end up in the archive.
  member.sourceFile = sourceFile;
  member.packing = packing;
  return AddEntry(path, std::move(member));
}

bool ArchiveWriter::AddRawMember(std::string_view path, std::span<const uint8_t> storedBytes,
                                 uint64_t unpackedSize, uint32_t compressed) {
  Member member;
  member.bytes.assign(storedBytes.begin(), storedBytes.end());
  // Member gives packing no default, so it has to be set; the raw flag alone already keeps Build
  // from compressing these bytes.
  member.packing = MemberPacking::kPlain;
  member.raw = true;
  member.rawUnpackedSize = unpackedSize;
  member.rawCompressed = compressed;
  return AddEntry(path, std::move(member));
}

bool ArchiveWriter::AddDirectory(std::string_view path) {
  std::string normalised;
  std::string error;
  if (!NormalisePath(path, normalised, error)) return Fail(error);
  // A directory that is already known is no error. AddFolderTree can therefore be used on folders
  // that earlier members brought in.
  EnsureDirectory(normalised);
  return true;
}

// Stops at the first failure, and the entries added before it stay in the writer.
bool ArchiveWriter::AddFolderTree(const std::string& folder, MemberPacking packing) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail("\"" + folder + "\" is not a folder");
  // Links to folders are not entered, so a link cycle cannot make the walk endless.
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  // increment(ec) reports a listing error through ec where ++ would throw. The loop then ends, and
  // the test after it tells an error from a finished walk.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // For the folder "game", the entry "game/maps/a.txt" becomes "maps/a.txt".
    const fs::path relative = it->path().lexically_relative(folder);
    // Entries whose kind cannot be read (a dangling link) are left out.
    std::error_code entryError;
    const bool link = it->is_symlink(entryError);
    const bool directory = it->is_directory(entryError);
    // is_directory and is_regular_file look through links. A link to a folder is thus skipped, a
    // link to a file is added, and a dangling link is neither kind and falls out here.
    if (directory ? link : !it->is_regular_file(entryError)) continue;
    // Archive paths separate folders with '\', so one inside a name would make a folder of it.
    if (relative.filename().string().find('\\') != std::string::npos) {
      std::string reason = "\"";
      reason += it->path().string();
      reason += "\": a '\\' in a file or folder name would become a folder in the archive";
      return Fail(reason);
    }
    // generic_string separates with '/', which NormalisePath turns into '\'.
    if (directory ? !AddDirectory(relative.generic_string())
                  : !AddFile(relative.generic_string(), it->path().string(), packing)) {
      return false;
    }
  }
  if (ec) return Fail("cannot list \"" + folder + "\": " + ec.message());
  return true;
}

}  // namespace qv::tools
