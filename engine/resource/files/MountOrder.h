// The order of the file manager's mounts. Archives of downloadable content are searched first so
// that they can replace the game's files, the greatest name first (a later package outranks an
// earlier one); everything else stays newest first.
//
// Only the part of an archive's path below its source's base (the working, user or content folder
// it was found in) is looked at, so a user or install folder whose name happens to hold "DLC"
// promotes nothing. Pure functions: any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/resource/files/FileMgr.h"

namespace qv {

// Whether mount a goes before mount b. Only two archives are ever ordered (a folder compares equal
// to everything). When both order names hold ':', each is taken from the second character after
// its last ':' (a drive or device prefix and its separator). a goes first when its name contains
// "DLC" (ignoring case) and b's does not, or when both do and a's is greater in StrICompare order.
bool CompareMountsDlcFirst(const FileMount& a, const FileMount& b);

// A stable insertion sort by CompareMountsDlcFirst: mounts that compare equal keep their order.
void SortMounts(std::vector<std::unique_ptr<FileMount>>& mounts);

// The order name of a mounted path: the path after baseLength characters (clamped), or, for
// CFileMgr::kBaseFromWorkingFolder, a relative path as it is and an absolute one below the
// working folder without the working folder, with '\' separators as a relative path has them.
std::string MountOrderName(const char* path, size_t baseLength);

}  // namespace qv
