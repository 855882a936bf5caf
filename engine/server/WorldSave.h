// The server world's save and restore: the whole state of the engine server's worlds written to a
// byte stream and rebuilt from it later (engine server slots 128 and 129, the game module asking).
//
// Contract
// - Callers: the engine server interface, inside a server-side scope, with a loaded world.
// - Every number is little-endian. The stream holds, in order: the tag 2003; the server's timers
//   (the timer list), the id of its game timer and the ids of its top-level timers (a count, then
//   the ids); the server shell's own bits (a u32 bit count, then the bytes);
//   the physics filter state; the object count; one header per saved object (worlds newest first,
//   each world's list from its active end; classes with flag 8 are left out), each opened by the
//   absolute stream offset of its end; one data record per saved object (the replication node's
//   pre-packed class data, then the game instance's save bits); attachment records ending with
//   0xFFFF.
// - SaveWorld needs a seekable stream (each header's end offset is patched in). It refuses any
//   other by setting the stream's sticky error and writing nothing; every failed write shows in
//   that same error, which is the only report a save gives (a write or seek the stream answers
//   with a failure is marked there even when the stream does not mark it itself).
// - RestoreWorld treats the stream as outside input: every count, length and index is checked
//   against what the stream still holds and what the restore made. It answers 0, kRestoreWrongTag,
//   kRestoreTimersUnreadable, kRestoreCreateFailed (the first object the server could not make;
//   the rest of the save is still restored) or kRestoreMalformed (a record the stream cannot hold).
//   An object whose world is missing, whose game class cannot be found or refuses it, or that the
//   server cannot make, is passed over with its data record and the attachments that name it.
//   Everything but a failed creation is found before the server changes: every other refusal
//   leaves it as it was (each world model's saved body record, and each model instance's saved
//   bodies, follow scale and state index, are checked before any object is made; a record that
//   saved no state of its kind leaves that state as creation made it, and so does a model
//   instance's state that is sound but does not fit the model bound at the restore: its body
//   count or state index, with a console warning).
// - Object references in the game's save data (save-kind messages) are save indices while the
//   call runs: an object's position in the saved order, 0xFFFF for none or an object the save
//   leaves out. A restore resolves them through the objects it made (null for an index whose
//   header was passed over or that is out of range), so the references hold in a fresh server
//   whose ids differ. For the same reason the shell's data, read at their place, are handed to
//   the shell after the object headers are restored and before the objects' own data.
// - A restored object's game class is the class of its world's object-list entry of the object's
//   name; an object that no list made is restored when the class table holds a class of its name.
// - Bookkeeping state bits stay as creation and the restore's own steps set them: only the moving
//   bit comes from the file, and the attached bit only when a restored attachment names the object
//   as a child.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CZTServer;
class IStreamIn;
class IStreamOut;

inline constexpr uint32_t kWorldSaveTag = 2003;
inline constexpr int32_t kRestoreOk = 0;
inline constexpr int32_t kRestoreTimersUnreadable = 1;
inline constexpr int32_t kRestoreCreateFailed = 1;
inline constexpr int32_t kRestoreWrongTag = 69;
inline constexpr int32_t kRestoreMalformed = 73;

// Header flags.
inline constexpr uint8_t kSaveHeaderVelocity = 0x1;
inline constexpr uint8_t kSaveHeaderColour = 0x2;
inline constexpr uint8_t kSaveHeaderScale = 0x4;
inline constexpr uint8_t kSaveHeaderCountdown = 0x8;
inline constexpr uint8_t kSaveHeaderTimer = 0x10;

// Objects of classes with this flag are not saved.
inline constexpr uint32_t kClassFlagNotSaved = 0x8;

void SaveWorld(CZTServer& server, IStreamOut& stream, uint32_t flags);
int32_t RestoreWorld(CZTServer& server, IStreamIn& stream, uint32_t flags);

}  // namespace qv
