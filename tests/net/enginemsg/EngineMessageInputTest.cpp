// Messages as outside input: packed integers, object references, truncated bodies, the console
// line's local check and bounds, the world name's bound, and the dispatch loop's rules.
#include <gtest/gtest.h>

#include <string>

#include "engine/world/object/EngineObject.h"
#include "tests/net/enginemsg/EngineMsgTestKit.h"
#include "tests/net/netmessage/StubTables.h"

namespace qv::test {
namespace {

// Builds message 6 by hand: id, tag, then whatever the test writes for the reference, then an
// embedded message of 1 bit.
template <class Ref>
CMessageReader ObjectMessageWithRef(Ref ref) {
  // Bits runs the lambda on a writer and returns a reader over what was written, placed at the
  // message id.
  return Bits([&](CMessageWriter& w) {
    w.WriteBits(kClientMsgObjectMessage, 4);
    ref(w);
    // The size of the embedded message in bits, which precedes its content. It is correct here, so
    // the reference alone decides whether the message is delivered.
    w.WriteBits(1, 32);
    w.WriteBits(1, 1);
  });
}

// Does by hand what the dispatch loop does for one message: it reads the id, then calls the
// handler with the reader just behind it. The handler pointer is not checked, so callers may only
// pass ids that the table has filled. A null connection stands for a message without a known
// sender.
int32_t DispatchOne(const ServerMessageTable& table, CMessageReader message,
                    CNetDriverConnection* connection) {
  const uint32_t id = message.ReadBits(kEngineMessageIdBits);
  ServerMessageSource source;
  source.connection = connection;
  return table.handlers[id](table.owner, source, message);
}

TEST(PackedUInt, Boundaries) {
  struct Case {
    uint32_t value;
    uint32_t bits;
  };
  // The number is written in pieces of 8, 4 and then 2 bits, lowest first, each followed by a bit
  // that tells whether another piece comes. So 255 takes 8 + 1 = 9 bits, 4095 takes 9 + 5 = 14,
  // 4096 takes 14 + 3 = 17, and the largest value needs ten two-bit pieces: 14 + 10 × 3 = 44.
  const Case cases[] = {{0, 9}, {255, 9}, {256, 14}, {4095, 14}, {4096, 17}, {0xFFFFFFFFu, 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CMessageReader reader = Bits([&](CMessageWriter& w) { WritePackedUInt(c.value, w); });
    EXPECT_EQ(reader.GetLength(), c.bits);
    // Starts at 1 so that the case of value 0 shows the reader really stored its result.
    uint32_t value = 1;
    EXPECT_TRUE(ReadPackedUInt(reader, &value));
    EXPECT_EQ(value, c.value);
    EXPECT_FALSE(reader.IsMalformed());
  }
}

TEST(PackedUInt, OverLongContinuationIsMalformedAndDropsTheMessage) {
  StubTables tables;
  CEngineObject object;
  // Puts an object at the all-ones handle with serial 0, so a reader that accepted the over-long
  // number as 0xFFFFFFFF would find an entry there.
  tables.serverHandles.entries[0xFFFFFFFFu] = {&object, 0, true};
  // Thirteen pieces, every one saying another follows.
  CMessageReader overLong = Bits([](CMessageWriter& w) {
    w.WriteBits(0xFF, 8);
    w.WriteBits(1, 1);
    w.WriteBits(0xF, 4);
    w.WriteBits(1, 1);
    // 8 + 4 + 10 × 2 bits already make up 32, so the eleventh two-bit piece goes beyond what a
    // uint32_t can hold.
    for (int i = 0; i < 11; ++i) {
      w.WriteBits(3, 2);
      w.WriteBits(1, 1);
    }
  });
  uint32_t value = 0;
  EXPECT_FALSE(ReadPackedUInt(overLong, &value));
  EXPECT_TRUE(overLong.IsMalformed());

  RecordingServerSink sink;
  ServerMessageTable table;
  FillServerMessageTable(table, &sink, nullptr, nullptr);
  CMessageReader message = ObjectMessageWithRef([](CMessageWriter& w) {
    w.WriteBits(1, 2);
    // 1280 one bits keep the continuation bit set for as long as the reader follows it. The data
    // does not run out first, so the length limit has to end the read.
    for (int i = 0; i < 40; ++i) w.WriteBits(0xFFFFFFFF, 32);
  });
  // A dropped message still returns 0, because another value would stop the dispatch loop and hold
  // back the messages behind it.
  EXPECT_EQ(DispatchOne(table, message, nullptr), 0);
  EXPECT_TRUE(sink.calls.empty());
}

TEST(ObjectReference, UnresolvedReferencesDropTheObjectMessage) {
  StubTables tables;
  CEngineObject object;
  tables.serverHandles.entries[5] = {&object, 0x1235, true};
  // Fills client slot 0, so the tag 2 case below is refused because of its tag and not because the
  // slot is empty.
  tables.clientSlots.slots.push_back({&object, &object});
  struct Case {
    const char* name;
    std::function<void(CMessageWriter&)> ref;
    bool delivered;
  };
  // Tag 1 is followed by a packed handle and a 16-bit serial, tag 2 by a 16-bit client slot, and
  // tags 0 and 3 by nothing. The serial must match the one in the table, so a handle that was
  // reused for another object does not reach the new one.
  const Case cases[] = {
      {"live handle, matching serial",
       [](CMessageWriter& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(5, w);
         w.WriteBits(0x1235, 16);
       },
       true},
      {"stale serial",
       [](CMessageWriter& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(5, w);
         w.WriteBits(0x1234, 16);
       },
       false},
      {"handle beyond the table",
       [](CMessageWriter& w) {
         w.WriteBits(1, 2);
         WritePackedUInt(0x7FFFFFFF, w);
         w.WriteBits(0x1235, 16);
       },
       false},
      {"client-only object (tag 2)",
       [](CMessageWriter& w) {
         w.WriteBits(2, 2);
         w.WriteBits(0, 16);
       },
       false},
      {"null (tag 0)", [](CMessageWriter& w) { w.WriteBits(0, 2); }, false},
      {"tag 3", [](CMessageWriter& w) { w.WriteBits(3, 2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServerSink sink;
    ServerMessageTable table;
    FillServerMessageTable(table, &sink, nullptr, nullptr);
    EXPECT_EQ(DispatchOne(table, ObjectMessageWithRef(c.ref), nullptr), 0);
    // The handler returns 0 whether it delivers or drops, so only the sink's record tells the two
    // apart.
    EXPECT_EQ(sink.calls.size(), c.delivered ? 1u : 0u);
  }
}

TEST(ObjectReference, ClientTagTwoWrittenByTheClientReachesTheServerAsNull) {
  StubTables tables;
  CEngineObject clientOnly;  // no server handle: written as its client slot
  tables.clientSlots.slots.push_back({nullptr, &clientOnly});
  CMessageReader message =
      Bits([&](CMessageWriter& w) { WriteClientObjectMessage(w, &clientOnly, CMessageReader()); });
  // Skips the 4-bit id to look at the reference's 2-bit tag.
  message.Seek(4);
  EXPECT_EQ(message.ReadBits(2), 2u);  // the client wrote a client-only reference
  // Looking at the tag moved the reader, and ReadClientObjectMessage expects to start right behind
  // the id.
  message.Seek(4);
  ObjectMessageBody body;
  EXPECT_FALSE(ReadClientObjectMessage(message, &body));
  EXPECT_EQ(body.object, nullptr);
}

TEST(EngineMessageInput, TruncatedBodiesAreDropped) {
  struct Case {
    const char* name;
    uint32_t id;
    uint32_t bodyBits;
    bool server;  // read by the server's table
  };
  // The lengths stop inside a field or before the next one. World info, for example, begins with a
  // 64-bit time and gets 63 bits; the replication case has a full 16-bit marker and then only 31
  // more bits.
  const Case cases[] = {
      {"rate code", kClientMsgRateCode, 15, true},
      {"bundle ready", kClientMsgBundleReady, 32, true},
      {"object message without its size", kClientMsgObjectMessage, 2, true},
      {"net version", kServerMsgNetVersion, 63, false},
      {"world info", kServerMsgWorldInfo, 63, false},
      {"client id", kServerMsgClientId, 8, false},
      {"replication marker without its time", kServerMsgReplication, 16 + 31, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageReader message = Bits([&](CMessageWriter& w) {
      w.WriteBits(c.id, 4);
      // Ones, so a marker of 0xFFFF appears where one is read.
      for (uint32_t i = 0; i < c.bodyBits; ++i) w.WriteBits(1, 1);
    });
    // Handlers expect the id to be consumed already, as the dispatch loop does it.
    message.ReadBits(4);
    if (c.server) {
      RecordingServerSink sink;
      ServerMessageTable table;
      FillServerMessageTable(table, &sink, nullptr, nullptr);
      EXPECT_EQ(table.handlers[c.id](table.owner, ServerMessageSource{}, message), 0);
      EXPECT_TRUE(sink.calls.empty());
    } else {
      // Client handlers take no message source, so this side needs its own table type and call.
      RecordingClientSink sink;
      ClientMessageTable table;
      FillClientMessageTable(table, &sink);
      EXPECT_EQ(table.handlers[c.id](table.owner, message), 0);
      EXPECT_TRUE(sink.calls.empty());
    }
  }
}

TEST(EngineMessageInput, SignalWithOnlyTheIdStillWorks) {
  LoopbackPair pair;
  RecordingClientSink sink;
  ClientMessageTable table;
  FillClientMessageTable(table, &sink);
  CMessageWriter writer;
  // The message is just its 4-bit id, the shortest one that the dispatch loop can still accept. It
  // goes through the whole path of send, receive and dispatch.
  writer.WriteBits(kServerMsgSignal, 4);
  ASSERT_TRUE(pair.ServerSends(writer));
  EXPECT_EQ(DispatchServerMessages(pair.client, table), 0);
  EXPECT_EQ(sink.calls, std::vector<std::string>{"signal"});
}

TEST(EngineMessageInput, ReplicationWithoutMarkerLeavesTheRecordsWhole) {
  RecordingClientSink sink;
  ClientMessageTable table;
  FillClientMessageTable(table, &sink);
  CMessageReader message = Bits([](CMessageWriter& w) {
    w.WriteBits(kServerMsgReplication, 4);
    // These 16 bits are not the marker 0xFFFF, so they already belong to the records. The handler
    // has to look for the marker without using the bits up, and the sink must receive all 16 of
    // them.
    w.WriteBits(0x1234, 16);
  });
  message.ReadBits(4);
  table.handlers[kServerMsgReplication](table.owner, message);
  EXPECT_EQ(sink.calls, std::vector<std::string>{"replication 16:1234"});
}

TEST(ConsoleLine, OnlyFromALoopbackConnection) {
  CNetDriverConnection remote(nullptr);
  CNetDriverConnection local(nullptr);
  local.SetLocal(true);
  struct Case {
    const char* name;
    CNetDriverConnection* connection;
    bool run;
  };
  // The case without a connection shows that the check must handle null before it asks whether the
  // connection is local.
  const Case cases[] = {
      {"loopback", &local, true}, {"remote", &remote, false}, {"no connection", nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServerSink sink;
    ServerMessageTable table;
    FillServerMessageTable(table, &sink, nullptr, nullptr);
    CMessageReader message = Bits([](CMessageWriter& w) { WriteConsoleLine(w, "quit"); });
    EXPECT_EQ(DispatchOne(table, message, c.connection), 0);
    EXPECT_EQ(sink.calls.size(), c.run ? 1u : 0u);
  }
}

TEST(ConsoleLine, OverLongOrUnterminatedLinesAreDropped) {
  CNetDriverConnection local(nullptr);
  local.SetLocal(true);
  // kConsoleLineSize includes the terminator, so the longest accepted text is one character
  // shorter.
  const std::string longest(kConsoleLineSize - 1, 'x');
  const std::string tooLong(kConsoleLineSize, 'x');
  struct Case {
    const char* name;
    std::function<void(CMessageWriter&)> write;
    bool run;
  };
  // A line counts only with a complete terminator. In the cut case just 5 zero bits follow the
  // 'a', and the missing 3 must not be taken as zeros that end the line. An empty line is complete
  // and is passed on.
  const Case cases[] = {
      {"longest line", [&](CMessageWriter& w) { WriteConsoleLine(w, longest.c_str()); }, true},
      {"one too long", [&](CMessageWriter& w) { WriteConsoleLine(w, tooLong.c_str()); }, false},
      {"no terminator",
       [](CMessageWriter& w) {
         w.WriteBits(kClientMsgConsoleLine, 4);
         w.WriteBits('a', 8);
         w.WriteBits('b', 8);
       },
       false},
      {"terminator cut short",
       [](CMessageWriter& w) {
         w.WriteBits(kClientMsgConsoleLine, 4);
         w.WriteBits('a', 8);
         w.WriteBits(0, 5);
       },
       false},
      {"empty line", [](CMessageWriter& w) { WriteConsoleLine(w, ""); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingServerSink sink;
    ServerMessageTable table;
    FillServerMessageTable(table, &sink, nullptr, nullptr);
    // The connection is local in each case, so a drop can only be due to the line itself.
    EXPECT_EQ(DispatchOne(table, Bits(c.write), &local), 0);
    EXPECT_EQ(sink.calls.size(), c.run ? 1u : 0u);
  }
}

TEST(WorldInfo, NameIsBoundedAndTerminated) {
  const std::string longName(400, 'n');
  struct Case {
    const char* name;
    std::function<void(CMessageWriter&)> write;
    size_t keptLength;
  };
  // Unlike a console line, a world name that is too long or lacks its terminator does not cost the
  // message: the name is cut to 259 characters, or ends where the data ends, as with "ma".
  const Case cases[] = {
      {"259 characters", [](CMessageWriter& w) { WriteWorldInfo(w, 0.0, std::string(259, 'n').c_str()); },
       259},
      {"400 characters", [&](CMessageWriter& w) { WriteWorldInfo(w, 0.0, longName.c_str()); }, 259},
      {"no terminator",
       [](CMessageWriter& w) {
         w.WriteBits(kServerMsgWorldInfo, 4);
         w.WriteBits64(0, 64);
         w.WriteBits('m', 8);
         w.WriteBits('a', 8);
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMessageReader message = Bits(c.write);
    message.ReadBits(4);
    WorldInfoBody body;
    ASSERT_TRUE(ReadWorldInfo(message, &body));
    // Building a std::string from the array relies on the terminator, which the reader has to add
    // when the data has none.
    EXPECT_EQ(std::string(body.worldName).size(), c.keptLength);
    // Even for the 400-character name nothing is left over: the reader passes over the characters
    // that it does not keep, so a field behind the name would still be found.
    EXPECT_EQ(message.GetBitsLeft(), 0u);
  }
}

TEST(EmbeddedMessage, SizeIsClampedToWhatIsLeft) {
  StubTables tables;
  CEngineObject object;
  tables.serverHandles.entries[1] = {&object, 1, true};
  CMessageReader message = Bits([](CMessageWriter& w) {
    w.WriteBits(kClientMsgObjectMessage, 4);
    w.WriteBits(1, 2);
    WritePackedUInt(1, w);
    w.WriteBits(1, 16);
    w.WriteBits(0xFFFFFFFF, 32);  // claims four billion bits
    w.WriteBits(0x5, 3);
  });
  message.ReadBits(4);
  ObjectMessageBody body;
  ASSERT_TRUE(ReadClientObjectMessage(message, &body));
  EXPECT_EQ(body.object, &object);
  // Only 3 bits follow the size field, so the claimed size is reduced to 3 and the message is
  // still accepted.
  EXPECT_EQ(body.message.GetLength(), 3u);
  EXPECT_EQ(body.message.ReadBits(3), 0x5u);
  // The embedded bits are taken out of the outer message, which ends up at its end and not past
  // it.
  EXPECT_EQ(message.GetBitsLeft(), 0u);
}

TEST(Dispatch, StopsAtTheFirstFailureAndDropsUnknownIds) {
  LoopbackPair pair;
  RecordingServerSink sink;
  ServerMessageTable table;
  FillServerMessageTable(table, &sink, nullptr, nullptr);
  sink.result = 0;
  CMessageWriter unknown;
  // Id 3 is empty in the server's table. Together with the message of 2 bits it is sent ahead of
  // the valid ones, so the loop must get past both to reach them.
  unknown.WriteBits(3, 4);  // no handler
  CMessageWriter tiny;
  tiny.WriteBits(1, 2);  // shorter than an id
  CMessageWriter first;
  WriteRateCode(first, 1);
  CMessageWriter second;
  WriteRateCode(second, 2);
  ASSERT_TRUE(pair.ClientSends(unknown));
  ASSERT_TRUE(pair.ClientSends(tiny));
  ASSERT_TRUE(pair.ClientSends(first));
  ASSERT_TRUE(pair.ClientSends(second));
  // The sink's result becomes the handler's return value, and a non-zero one makes the loop stop
  // and hand it to the caller.
  sink.result = 49;
  EXPECT_EQ(DispatchClientMessages(pair.server, table), 49);
  // The second rate message is missing here: it was neither delivered nor thrown away.
  EXPECT_EQ(sink.calls, std::vector<std::string>{"rate 1"});
  // The rest waits for the next dispatch.
  sink.result = 0;
  EXPECT_EQ(DispatchClientMessages(pair.server, table), 0);
  // The message that caused the stop was used up and is not delivered again; only the waiting one
  // follows.
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"rate 1", "rate 2"}));
}

TEST(Dispatch, FilledTablesHoldExactlyTheirIds) {
  RecordingServerSink serverSink;
  ServerMessageTable serverTable;
  FillServerMessageTable(serverTable, &serverSink, nullptr, nullptr);
  RecordingClientSink clientSink;
  ClientMessageTable clientTable;
  FillClientMessageTable(clientTable, &clientSink);
  // Goes through each slot, so a handler in a slot that should be empty fails the test just as a
  // missing one does.
  for (uint32_t id = 0; id < kMessageHandlerCount; ++id) {
    // Ids are numbered separately for each direction, so 6, 7, 9, 10 and 11 are filled in both
    // tables. A new message type needs its id added to the matching line here.
    const bool server = id == 6 || id == 7 || id == 9 || id == 10 || id == 11 || id == 12;
    const bool client = id >= 4 && id <= 11;
    EXPECT_EQ(serverTable.handlers[id] != nullptr, server) << id;
    EXPECT_EQ(clientTable.handlers[id] != nullptr, client) << id;
  }
}

}  // namespace
}  // namespace qv::test
