// qv-soundbank descriptions: the small text form a bank is built from.
//
// One directive a line; "#" starts a comment; words are separated by spaces or tabs, so names and
// labels have no spaces. Every name becomes an id through the kit's name-to-id function; media,
// switch containers and events share one name space, so a target names exactly one thing.
//   bank NAME                           the bank's name (required, once)
//   media NAME FILE                     embedded media: FILE's Ogg Vorbis bytes (a path as the
//                                       caller's file loader takes it)
//   stream NAME                         media streamed from files by its id
//   marker MEDIA FRAME LABEL            a marker of MEDIA at FRAME (markers are sorted by frame)
//   container NAME GROUP DEFAULT [SWITCH=MEDIA]...
//                                       a switch container over the switch group GROUP
//   event NAME RADIUS                   starts an event; the action lines below belong to it
//     play TARGET [loop] [gain=G] [radius=R]   TARGET: a media or container; gain default 1,
//                                              radius default 0 (the event's)
//     stop TARGET [fade=MS]                    TARGET: an event or media; also pause, resume
//     state GROUP STATE                        sets a global state
//     switch GROUP SWITCH                      sets a switch on the posting object
// Names may be used before the line that defines them.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sound/bank/BankWriter.h"

namespace qv::tools {

// Reads the bytes of an embedded media file; false with the reason in error.
using SoundBankFileLoader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)>;

// The bank a description describes, or false with "line N: why" (or why, for the whole bank).
bool BuildSoundBankSource(std::string_view text, const SoundBankFileLoader& loadFile, SoundBankSource& out,
                          std::string& error);

// BuildSoundBankSource, then WriteSoundBank.
bool BuildSoundBank(std::string_view text, const SoundBankFileLoader& loadFile, std::vector<uint8_t>& out,
                    std::string& error);

}  // namespace qv::tools
