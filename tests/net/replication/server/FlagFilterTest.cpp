/*
 * Feeds FilterReplFlags one input at a time and compares both halves of its result: `written`, the
 * bits that go into the record now, and `sticky`, the bits left for the movement stream or a later
 * pass. Nothing but the input decides the result here, so no server, world or client is set up and
 * the rows can stand in any order. Two cases need the object state and the user value, which the
 * table does not carry; they follow the loop and start from the same lambda.
 */
#include <gtest/gtest.h>

#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/net/replication/server/ReplicationNode.h"
#include "engine/net/replication/server/ReplicationServer.h"

namespace qv {
namespace {

TEST(ReplFlagFilter, Table) {
  struct Case {
    const char* what;
    ReplFilterInput in;
    uint32_t written;
    uint32_t sticky;
  };
  // Fields not set here keep the defaults of ReplFilterInput, so the rows lean on them too: a new
  // default for objectState or userValue could change the expected values.
  auto in = [](uint32_t pending, uint16_t classFlags, uint8_t kind, uint32_t engineFlags, bool local) {
    ReplFilterInput i;
    i.pending = pending;
    i.classFlags = classFlags;
    i.objectKind = kind;
    i.engineFlags = engineFlags;
    i.local = local;
    return i;
  };
  const Case cases[] = {
      {"movement bits and the marker never travel", in(0x78080 | 0x2, 0, 0, 0, false), 0x2, 0x80000},
      {"no-position class keeps the position for the movement stream",
       in(0x2, kReplClassNoPosition, 0, 0, false), 0, 0x8000 | 0x80000},
      {"no-position class is ignored by a local client", in(0x2, kReplClassNoPosition, 0, 0, true), 0x2,
       0x8000 | 0x80000},
      {"no-rotation class drops both rotations", in(0x404, kReplClassNoRotation, 0, 0, false), 0, 0x10000},
      {"tracker updates of a model instance go to the movement stream",
       in(0x20, kReplClassNoModelTrackerUpdates, 1, 0, false), 0, 0x20000},
      {"the tracker class bit means nothing for a plain object",
       in(0x20, kReplClassNoModelTrackerUpdates, 0, 0, false), 0x20, 0},
      {"user value only to a local client", in(0x4000, 0, 0, 0, false), 0, 0},
      {"user value to a local client", in(0x4000, 0, 0, 0, true), 0x4000, 0},
      {"complete trackers add the update bit", in(0x1000, 0, 1, 0, false), 0x1020, 0},
      {"initial state: placement, no model file", in(0x801, 0, 1, 0, false), 0x7, 0},
      {"initial state with engine flags sends the flag words", in(0x201, 0, 0, 0x4, false), 0x20F, 0},
      {"client physics drops position and rotation", in(0x6, 0, 0, 0x1000, false), 0, 0x80000},
      {"local client resends a position the batch already sent", in(0x80000, 0, 0, 0, true), 0x2, 0},
      {"no later position after the initial state", in(0x202, kReplClassNoLaterPosition, 0, 0, false), 0,
       0x80000},
      {"no later position does not touch the initial state",
       in(0x203, kReplClassNoLaterPosition, 0, 0, false), 0x207, 0x80000},
      {"no trackers at all", in(0x1000, kReplClassNoTrackers, 1, 0, true), 0x1000, 0},
      {"appearance of a plain object is dropped", in(0x40, 0, 0, 0, false), 0, 0},
      {"appearance of a world model stays", in(0x40, 0, 2, 0, false), 0x40, 0},
      {"half extents only with engine flag 0x400", in(0x2000, 0, 0, 0, false), 0, 0},
      {"half extents with engine flag 0x400", in(0x2000, 0, 0, 0x400, false), 0x2000, 0},
      {"game data pass", in(0x100000, 0, 0, 0, false), 0x100000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplFilteredFlags f = FilterReplFlags(c.in);
    // Whole words are compared, so a stray bit fails a row just as a missing one does: 0x201 with
    // engine flag 0x4 must give exactly 0x20F, the input plus 0x2, 0x4 and 0x8.
    EXPECT_EQ(f.written, c.written);
    EXPECT_EQ(f.sticky, c.sticky);
  }
  // Attached objects follow their parent: no placement outside the initial state.
  ReplFilterInput attached = in(0x606, 0, 0, 0, false);
  // 0x606 lacks the initial bit 0x1. The position and rotation bits must vanish from both results,
  // while the client physics row still leaves 0x80000 behind.
  attached.objectState = kObjectStateAttached;
  EXPECT_EQ(FilterReplFlags(attached).written, 0u);
  EXPECT_EQ(FilterReplFlags(attached).sticky, 0u);
  // User value kept for the movement stream only when it is not 0.
  ReplFilterInput user = in(0x4000, 0, 0, 0, false);
  user.userValue = 9;
  EXPECT_EQ(FilterReplFlags(user).sticky, 0x40000u);
}

}  // namespace
}  // namespace qv
