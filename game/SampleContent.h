// The sample game's content, read through the engine's file manager ("IFileMgr.Default"): the
// client shell reads one file of the mounted archive at start-up and reports its size and CRC-32.
// Content packages dropped into the user folder's content location bring a descriptor each in the
// game folder "packages" (first line: the package's archive name); the shell reports them.
//
// Threads: main thread.
#pragma once

namespace game {

// The content file the report reads.
inline constexpr char kSampleContentFile[] = "config\\arena.cfg";

// Prints "Game: read <file> from the game files: <n> bytes, CRC-32 <hex>", or why it could not.
void ReportSampleContent();

// The folder content packages put their descriptors in.
inline constexpr char kContentPackageFolder[] = "packages";

// Prints "Game: content packages mounted: <n> (<name>, <name>...)" (no brackets for 0).
void ReportContentPackages();

}  // namespace game
