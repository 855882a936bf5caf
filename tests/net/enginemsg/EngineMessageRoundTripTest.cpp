// Every engine message written with the sender's code, carried over paired loopback drivers and
// dispatched through the receiver's filled table: the sink sees exactly what was sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/world/object/EngineObject.h"
#include "tests/net/enginemsg/EngineMsgTestKit.h"
#include "tests/net/netmessage/StubTables.h"

namespace qv::test {
namespace {

// Makes a message of exactly `bits` bits to embed in another one. Payload(0xABC, 12) reaches the
// sinks' text as "12:abc", so the length is checked along with the value.
CMessageReader Payload(uint32_t value, uint32_t bits) {
  return Bits([&](CMessageWriter& w) { w.WriteBits(value, bits); });
}

// One string is enough because each client message must cause exactly one sink call. `write` runs
// later, inside the loop, so whatever it captures by reference has to outlive the table of cases.
struct ClientToServerCase {
  const char* name;
  std::function<void(CMessageWriter&)> write;
  std::string expected;
};

TEST(EngineMessageRoundTrip, EveryClientMessageReachesTheServerSink) {
  StubTables tables;
  CEngineObject object;
  object.stateHandle = 300;
  // Both tables carry the same index and the same second value, so the handle written on the
  // client side finds an entry on the server side. Here both entries lead to one object; the next
  // test uses two to tell the sides apart.
  tables.clientHandles.entries[300] = {&object, 0x1234, true};
  tables.serverHandles.entries[300] = {&object, 0x1234, true};

  const ClientToServerCase cases[] = {
      {"object message", [&](CMessageWriter& w) { WriteClientObjectMessage(w, &object, Payload(0xABC, 12)); },
       "object 12:abc"},
      {"rate code", [](CMessageWriter& w) { WriteRateCode(w, RateCodeFromBitsPerSecond(256000)); },
       "rate 32"},
      {"console line", [](CMessageWriter& w) { WriteConsoleLine(w, "Net.ShowStats 1"); },
       "console Net.ShowStats 1"},
      {"player message", [](CMessageWriter& w) { WritePlayerMessage(w, Payload(0x5, 3)); }, "player 3:5"},
      {"message", [](CMessageWriter& w) { WriteClientMessage(w, Payload(0xBEEF, 16)); }, "message 16:beef"},
      {"bundle ready", [](CMessageWriter& w) { WriteBundleReady(w, 0xCAFEF00D, true); }, "bundle cafef00d 1"},
      {"empty message", [](CMessageWriter& w) { WriteClientMessage(w, CMessageReader()); }, "message 0:0"},
  };
  // Pair, sink and table are new for each case, so the call count below belongs to this one
  // message and nothing is left over from the case before.
  for (const ClientToServerCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    RecordingServerSink sink;
    ServerMessageTable table;
    // The pair's address serves purely as an identity. Nothing in this test reads through the cast
    // pointer; it is handed in as the owner, returned by the lambda and compared with the source's
    // client.
    CClientLink* const record = reinterpret_cast<CClientLink*>(&pair);
    FillServerMessageTable(
        table, &sink, [](void* owner, CNetDriverConnection*) { return static_cast<CClientLink*>(owner); },
        record);
    CMessageWriter writer;
    c.write(writer);
    ASSERT_TRUE(pair.ClientSends(writer));
    EXPECT_EQ(DispatchClientMessages(pair.server, table), 0);
    // This has to be an ASSERT: with no recorded call, calls[0] on the next line would read past
    // the end.
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0], c.expected);
    EXPECT_EQ(sink.lastSource.client, record);
    EXPECT_EQ(sink.lastSource.connection, pair.ServerConnection());
  }
}

// The two sides hold different objects under index 7, so the sink can report &serverObject only if
// the handle was looked up in the server's table.
TEST(EngineMessageRoundTrip, ObjectMessageResolvesTheServerObject) {
  StubTables tables;
  CEngineObject clientObject;
  CEngineObject serverObject;
  clientObject.stateHandle = 7;
  tables.clientHandles.entries[7] = {&clientObject, 9, true};
  tables.serverHandles.entries[7] = {&serverObject, 9, true};
  LoopbackPair pair;
  RecordingServerSink sink;
  ServerMessageTable table;
  // With neither a lookup function nor an owner, the message must still be dispatched, and the
  // source's client stays null, as checked at the end.
  FillServerMessageTable(table, &sink, nullptr, nullptr);
  CMessageWriter writer;
  WriteClientObjectMessage(writer, &clientObject, Payload(1, 1));
  ASSERT_TRUE(pair.ClientSends(writer));
  EXPECT_EQ(DispatchClientMessages(pair.server, table), 0);
  EXPECT_EQ(sink.lastObject, &serverObject);
  EXPECT_EQ(sink.lastSource.client, nullptr);
}

// A list, unlike in the client cases, because one server message can cause several sink calls:
// replication first reports its time and then its records.
struct ServerToClientCase {
  const char* name;
  std::function<void(CMessageWriter&)> write;
  std::vector<std::string> expected;
};

TEST(EngineMessageRoundTrip, EveryServerMessageReachesTheClientSink) {
  StubTables tables;
  CEngineObject serverObject;
  CEngineObject clientObject;
  serverObject.stateHandle = 42;
  tables.serverHandles.entries[42] = {&serverObject, 3, true};
  tables.clientHandles.entries[42] = {&clientObject, 3, true};

  const ServerToClientCase cases[] = {
      {"net version",
       [](CMessageWriter& w) { WriteNetVersion(w, kEngineNetVersion, 512000); },
       {"version 7 512000"}},
      {"signal", [](CMessageWriter& w) { WriteServerSignal(w); }, {"signal"}},
      {"world info",
       [](CMessageWriter& w) { WriteWorldInfo(w, 12.5, "maps\\arena.bndl"); },
       {"world maps\\arena.bndl 12.500"}},
      {"replication",
       [](CMessageWriter& w) {
         // The header's time becomes a call of its own, so the sink's reader holds just the 6 bits
         // that follow it: 0x2D gives "6:2d".
         WriteServerTimeHeader(w, kServerMsgReplication, 90061);
         w.WriteBits(0x2D, 6);
       },
       {"time 90061", "replication 6:2d"}},
      {"object updates",
       [](CMessageWriter& w) {
         // The length is 16 + 32 + 2 = 50 bits. The text shows only the first 32 of them: 0xFFFF
         // in the low half and the low 16 bits of the time, 5, above it, which makes 5ffff. The
         // two record bits therefore show up in the length alone.
         WriteServerTimeHeader(w, kServerMsgObjectUpdates, 5);
         w.WriteBits(0x3, 2);
       },
       // The movement reader gets the whole body: 0xFFFF, the time, then the records.
       {"updates 50:5ffff"}},
      {"client id", [](CMessageWriter& w) { WriteClientId(w, 17, true); }, {"id 0 17 local"}},
      {"message", [](CMessageWriter& w) { WriteServerMessage(w, Payload(0x77, 8)); }, {"message 8:77"}},
      {"object message",
       [&](CMessageWriter& w) { WriteServerObjectMessage(w, &serverObject, Payload(0x9, 4)); },
       {"object 4:9"}},
  };
  for (const ServerToClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    RecordingClientSink sink;
    ClientMessageTable table;
    FillClientMessageTable(table, &sink);
    CMessageWriter writer;
    c.write(writer);
    ASSERT_TRUE(pair.ServerSends(writer));
    EXPECT_EQ(DispatchServerMessages(pair.client, table), 0);
    // Comparing whole lists checks the order and the number of calls as well as their text.
    EXPECT_EQ(sink.calls, c.expected);
  }
}

TEST(EngineMessageRoundTrip, ObjectMessageResolvesTheClientObject) {
  StubTables tables;
  CEngineObject serverObject;
  CEngineObject clientObject;
  serverObject.stateHandle = 42;
  tables.serverHandles.entries[42] = {&serverObject, 3, true};
  tables.clientHandles.entries[42] = {&clientObject, 3, true};
  LoopbackPair pair;
  RecordingClientSink sink;
  ClientMessageTable table;
  FillClientMessageTable(table, &sink);
  CMessageWriter writer;
  // The embedded message is empty, since only the object pointer matters here; the text is covered
  // by the cases above.
  WriteServerObjectMessage(writer, &serverObject, Payload(0, 0));
  ASSERT_TRUE(pair.ServerSends(writer));
  DispatchServerMessages(pair.client, table);
  EXPECT_EQ(sink.lastObject, &clientObject);
}

TEST(EngineMessageLayout, GoldenBits) {
  // id in 4 bits, then the body, least significant bit first.
  CMessageReader rate = Bits([](CMessageWriter& w) { WriteRateCode(w, 0x1234); });
  // 4 bits of id and 16 of code. The id 7 takes the low four bits and the code sits above it:
  // (0x1234 << 4) | 7 = 0x12347.
  EXPECT_EQ(rate.GetLength(), 20u);
  EXPECT_EQ(rate.ReadBits(20), 0x12347u);

  CMessageReader signal = Bits([](CMessageWriter& w) { WriteServerSignal(w); });
  EXPECT_EQ(signal.GetLength(), 8u);
  // The id is 5 and the four bits after it are zero.
  EXPECT_EQ(signal.ReadBits(8), 0x05u);

  CMessageReader version = Bits([](CMessageWriter& w) { WriteNetVersion(w, 7, 0x00112233); });
  // 4 + 32 + 32 bits: the id, the version and then the rate.
  ASSERT_EQ(version.GetLength(), 68u);
  EXPECT_EQ(version.ReadBits(4), 4u);
  EXPECT_EQ(version.ReadBits(32), 7u);
  EXPECT_EQ(version.ReadBits(32), 0x00112233u);

  CMessageReader id = Bits([](CMessageWriter& w) { WriteClientId(w, 0xAB, true); });
  EXPECT_EQ(id.GetLength(), 13u);
  // From the lowest bit up: the id 9, the client id 0xAB in bits 4 to 11 and the flag in bit 12,
  // together 0x1AB9.
  EXPECT_EQ(id.ReadBits(13), (1u << 12) | (0xABu << 4) | 9u);

  CMessageReader bundle = Bits([](CMessageWriter& w) { WriteBundleReady(w, 0x80000001, false); });
  EXPECT_EQ(bundle.GetLength(), 37u);
  EXPECT_EQ(bundle.ReadBits(4), 12u);
  // The value has both its top and its lowest bit set, so a field that is cut or shifted by one
  // bit cannot pass.
  EXPECT_EQ(bundle.ReadBits(32), 0x80000001u);
  EXPECT_EQ(bundle.ReadBits(1), 0u);

  CMessageReader world = Bits([](CMessageWriter& w) { WriteWorldInfo(w, 1.0, "a"); });
  // The time comes before the name. It is the raw 64-bit pattern of the double, which for 1.0 is
  // 0x3FF0000000000000, and the name takes 16 bits: 'a' and its terminating zero.
  EXPECT_EQ(world.GetLength(), 4u + 64u + 16u);
  EXPECT_EQ(world.ReadBits(4), 6u);
  EXPECT_EQ(world.ReadBits64(64), 0x3FF0000000000000ull);
  EXPECT_EQ(world.ReadBits(16), static_cast<uint32_t>('a'));

  CMessageReader header =
      Bits([](CMessageWriter& w) { WriteServerTimeHeader(w, kServerMsgObjectUpdates, 0xDEADBEEF); });
  EXPECT_EQ(header.GetLength(), 52u);
  EXPECT_EQ(header.ReadBits(4), 8u);
  EXPECT_EQ(header.ReadBits(16), 0xFFFFu);
  EXPECT_EQ(header.ReadBits(32), 0xDEADBEEFu);

  // Object message with no object: tag 0, then the embedded message's size and bits.
  CMessageReader object =
      Bits([](CMessageWriter& w) { WriteClientObjectMessage(w, nullptr, Payload(0x3, 2)); });
  EXPECT_EQ(object.GetLength(), 4u + 2u + 32u + 2u);
  // Reads id and tag at once: id 6 in the low four bits and tag 0 in the two above leave 6.
  EXPECT_EQ(object.ReadBits(6), 6u);
  EXPECT_EQ(object.ReadBits(32), 2u);
  EXPECT_EQ(object.ReadBits(2), 3u);
}

// The code counts whole units of 8000 bits per second, rounded down and held at 65535. 7999 gives
// 0 and 256000 gives 32. 0xFFFFFFFF would give 536870, which does not fit 16 bits; plain
// truncation would turn it into 12582, a far lower rate.
TEST(EngineMessageLayout, RateCode) {
  EXPECT_EQ(RateCodeFromBitsPerSecond(0), 0);
  EXPECT_EQ(RateCodeFromBitsPerSecond(7999), 0);
  EXPECT_EQ(RateCodeFromBitsPerSecond(256000), 32);
  EXPECT_EQ(RateCodeFromBitsPerSecond(65535u * 8000u), 65535);
  EXPECT_EQ(RateCodeFromBitsPerSecond(0xFFFFFFFFu), 65535);
}

}  // namespace
}  // namespace qv::test
