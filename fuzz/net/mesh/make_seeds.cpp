// Writes the seed corpus of mesh_connection_datagram from real mesh links: two connections talk
// over the simulated network, and every datagram one end reads is written down as a record
// {clock step since the previous one: u16, length: u16, bytes}, one file per scenario.
// Usage: mesh_connection_seeds <corpus folder>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/net/environment/SimulatedNetwork.h"
#include "engine/net/environment/VirtualClock.h"
#include "engine/net/mesh/connection/NetConnection.h"

namespace {

using qv::CMessageReader;
using qv::CMessageWriter;

// Fills a message with xorshift words started from `seed`, so the same arguments give the same
// bits on each run and the corpus can be reproduced.
CMessageReader Pattern(uint32_t seed, uint32_t bits) {
  CMessageWriter w;
  uint32_t x = seed * 2654435761u + 1;
  for (uint32_t done = 0; done < bits; done += 32) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    // The last word is cut to what remains: for 53 bits the loop writes 32, then 21.
    w.WriteBits(x, bits - done < 32 ? bits - done : 32);
  }
  return CMessageReader(w);
}

// Runs a scenario for `ticks` ticks of 10 ms; `act` queues traffic at a tick.
std::vector<uint8_t> Run(uint64_t seed, const qv::ImpairmentSettings& impairment, int ticks,
                         const std::function<void(int, qv::CNetConnection&, qv::CNetConnection&)>& act) {
  // The fuzz target starts its clock at this same value, so recorded steps replay from the same
  // time.
  qv::CVirtualClock clock(0xFFFFF000u);
  qv::CSimulatedNetwork network(clock, seed);
  network.SetDefaultImpairment(impairment);
  qv::MeshTransport transport;
  transport.net.clock = &clock;
  transport.net.sockets = &network;
  qv::CNetConnection* a = qv::CreateNetConnection(0, 0, true, transport);
  qv::CNetConnection* b = qv::CreateNetConnection(0, 0, true, transport);
  a->AddRef();
  b->AddRef();
  uint16_t portA = 0, portB = 0;
  // Both ends must be open before either address is set, because Open() reports the port that the
  // other end has to send to.
  a->Open(0, &portA);
  b->Open(0, &portB);
  a->SetRemoteAddress(qv::MeshAddress::FromSocket(0x7f000001, portB));
  b->SetRemoteAddress(qv::MeshAddress::FromSocket(0x7f000001, portA));
  std::vector<uint8_t> records;
  // Taken before the first Advance(), so a datagram read in tick 0 gets step 10.
  uint32_t lastRecord = clock.NowMs();
  for (int t = 0; t < ticks; ++t) {
    clock.Advance(10);
    act(t, *a, *b);
    CMessageReader datagram;
    qv::MeshAddress sender;
    while (a->ReadPacket(&datagram, &sender)) a->HandleDatagram(datagram);
    while (b->ReadPacket(&datagram, &sender)) {
      // Datagrams read in the same tick after the first get step 0. The fuzz target also uses low
      // bits of the step as switches: 10 (binary 1010) sets neither bit 0 nor bit 2, while 20
      // (binary 10100) sets bit 2 and makes it empty the received queue. Steps here are multiples
      // of 10, so bit 0 stays clear.
      const uint32_t step = clock.NowMs() - lastRecord;
      lastRecord = clock.NowMs();
      // The length is in bits and the record holds whole bytes, so it rounds up: 81 bits take 11
      // bytes.
      const uint32_t bytes = (datagram.GetLength() + 7) / 8;
      records.push_back(static_cast<uint8_t>(step)), records.push_back(static_cast<uint8_t>(step >> 8));
      records.push_back(static_cast<uint8_t>(bytes)), records.push_back(static_cast<uint8_t>(bytes >> 8));
      const size_t start = records.size();
      records.resize(start + bytes);
      datagram.Seek(0);
      datagram.ReadData(records.data() + start, datagram.GetLength());
      b->HandleDatagram(datagram);
      // This leaves only the inner loop: past 48 KB, later ticks still run and can add one
      // datagram apiece. The fuzz target returns at once on inputs above 64 KB.
      if (records.size() > 48 * 1024) break;
    }
    // Updates come after both read loops, so what they send is read in a later tick at the
    // earliest.
    a->Update();
    b->Update();
  }
  a->Release();
  b->Release();
  return records;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose() comes first in the condition so the file is closed even after a short write. Its
  // result counts too, since buffered bytes may fail only at that point.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  qv::ImpairmentSettings clean;
  qv::ImpairmentSettings lossy;
  lossy.lossRate = 0.2;
  lossy.duplicateRate = 0.1;
  lossy.reorderRate = 0.2;
  struct Scenario {
    const char* name;
    qv::ImpairmentSettings impairment;
    int ticks;
    std::function<void(int, qv::CNetConnection&, qv::CNetConnection&)> act;
  };
  const Scenario scenarios[] = {
      {"small_messages", clean, 40,
       [](int t, qv::CNetConnection& a, qv::CNetConnection&) {
         // Ten messages of 40 to 157 bits, most of them not ending on a byte boundary; the flag
         // alternates by tick.
         if (t < 10) a.QueueMessage(Pattern(t, 40 + 13 * t), (t & 1) != 0);
       }},
      {"split_message", clean, 40,
       [](int t, qv::CNetConnection& a, qv::CNetConnection&) {
         if (t == 0) a.QueueMessage(Pattern(1, 20000), true), a.QueueMessage(Pattern(2, 100), true);
       }},
      {"join_request", clean, 20,
       [](int t, qv::CNetConnection& a, qv::CNetConnection&) {
         if (t != 0) return;
         CMessageWriter w;
         w.WriteBits(0x01337f10, 32), w.WriteBits(0, 1), w.WriteBits(1234, 32);
         w.WriteBits(0xFFFFFFFF, 32), w.WriteBits(0xFFFFFFFF, 32);
         w.WriteString("UNKNOWN"), w.WriteString("UNKNOWN"), w.WriteBits(0, 1);
         a.QueueMessage(CMessageReader(w), false);
       }},
      {"lossy_resends", lossy, 300,
       [](int t, qv::CNetConnection& a, qv::CNetConnection& b) {
         // Sizes cycle from 300 to 882 bits. Queueing stops after 60 of the 300 ticks, which
         // leaves 2.4 seconds for resends.
         if (t < 60) a.QueueMessage(Pattern(t, 300 + 97 * (t % 7)), true);
         // Traffic from b is not recorded itself; it gives a something to answer, and b reads
         // those answers.
         if (t % 5 == 0) b.QueueMessage(Pattern(t, 64), true);
       }},
      {"idle_keepalive", clean, 300, [](int, qv::CNetConnection&, qv::CNetConnection&) {}},
  };
  for (const Scenario& s : scenarios) {
    // The fixed seed 7 keeps the simulated network repeatable. The folder must already exist, as
    // fopen() does not create it.
    if (!Write(folder + "/" + s.name, Run(7, s.impairment, s.ticks, s.act))) {
      std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), s.name);
      return 1;
    }
  }
  return 0;
}
