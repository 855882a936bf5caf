// The sample game's content, read through the engine's file manager ("IFileMgr.Default"): the
// client shell reads one file of the mounted archive at start-up and reports its size and CRC-32.
//
// Threads: main thread.
#pragma once

namespace game {

// The content file the report reads.
inline constexpr char kSampleContentFile[] = "config\\arena.cfg";

// Prints "Game: read <file> from the game files: <n> bytes, CRC-32 <hex>", or why it could not.
void ReportSampleContent();

}  // namespace game
