// Our UDP connection and our mesh connection against ENet on 127.0.0.1 at the same configured
// bandwidth, with the same seeded receive-side loss at both ends, plus a raw UDP ping-pong as the
// floor under all three.
//
// Workloads (defaults; --scale shrinks them for a quick check):
//   reliable 64 B      1,000,000 reliable messages of 64 bytes
//   reliable 16 KB     10,000 reliable messages of 16 KB
//   unreliable 60 Hz   10 s of 60 ticks a second, 20 unreliable 64-byte messages a tick
// at 0, 1, 5 and 20 % loss. Each run is one Google Benchmark entry (manual time = completion time)
// with its figures as counters; a side-by-side table follows at the end.
//
// Both transports are configured at 100 Mbit/s: far above what either needs for the 60 Hz run and
// above what either reaches one-way on loopback under loss, so the configured figure itself is not
// what limits a run. ENet takes it as the host's incoming and outgoing bandwidth (it sizes its
// reliable window from it, 64 KB at this rate, and throttles unreliable packets against it); ours
// takes it as the maximum and the peer's rate, and paces at 90 % of it with a 200 ms burst. The
// mesh connection has no pacing and no rate: its hold rule (no new reliable node while 9 sent ones
// are unacknowledged) is what limits its reliable runs.
//
// Own flags (before the Google Benchmark ones):
//   --scale=F            multiply message counts and ticks by F (default 1)
//   --cap_s=S            stop a run after S seconds and report it partial (default 30)
//   --loss=0,1,5,20      loss percentages
//   --rate_mbit=M        configured bandwidth of both transports (default 100)
//   --outstanding_kb=K   reliable runs keep at most K KB queued-but-undelivered (default 256)
//   --reverse_hz=N       the receiver sends a 16-byte unreliable message back N times a second
//                        (default 0: one-way, as the workloads are defined)
//   --per_tick=N         unreliable messages a tick (default 20)
//   --only=ours|mesh|enet  run one transport
//   --floor_trips=N      round trips of the raw ping-pong (default 200000)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/net/transport/EnetPair.h"
#include "bench/net/transport/MeshConnectionPair.h"
#include "bench/net/transport/RawUdpFloor.h"
#include "bench/net/transport/TransportHarness.h"
#include "bench/net/transport/UdpConnectionPair.h"

namespace {

using namespace qv::bench;

struct Options {
  double scale = 1.0;
  double capSeconds = 30.0;
  std::vector<double> losses{0.0, 1.0, 5.0, 20.0};
  uint32_t rateMbit = 100;
  uint64_t outstandingKb = 256;
  uint32_t reverseHz = 0;
  uint32_t perTick = 20;
  std::string only;
  uint64_t floorTrips = 200000;
};

struct Row {
  std::string workload;
  double loss = 0.0;
  RunResult result;
  uint64_t total = 0;
};

std::vector<Row> g_rows;
std::vector<FloorResult> g_floor;

bool TakeFlag(const char* arg, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

bool ParseOptions(int* argc, char** argv, Options* options) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    std::string value;
    char* end = nullptr;
    bool bad = false;
    if (TakeFlag(argv[i], "--scale", &value)) {
      options->scale = std::strtod(value.c_str(), &end);
      bad = *end != 0 || !(options->scale > 0.0);
    } else if (TakeFlag(argv[i], "--cap_s", &value)) {
      options->capSeconds = std::strtod(value.c_str(), &end);
      bad = *end != 0 || !(options->capSeconds > 0.0);
    } else if (TakeFlag(argv[i], "--rate_mbit", &value)) {
      const unsigned long rate = std::strtoul(value.c_str(), &end, 10);
      bad = *end != 0 || rate == 0 || rate > 2000;
      options->rateMbit = static_cast<uint32_t>(rate);
    } else if (TakeFlag(argv[i], "--outstanding_kb", &value)) {
      options->outstandingKb = std::strtoull(value.c_str(), &end, 10);
      bad = *end != 0 || options->outstandingKb == 0;
    } else if (TakeFlag(argv[i], "--reverse_hz", &value)) {
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      bad = *end != 0 || n > 1000;
      options->reverseHz = static_cast<uint32_t>(n);
    } else if (TakeFlag(argv[i], "--per_tick", &value)) {
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      bad = *end != 0 || n == 0 || n > 100000;
      options->perTick = static_cast<uint32_t>(n);
    } else if (TakeFlag(argv[i], "--floor_trips", &value)) {
      options->floorTrips = std::strtoull(value.c_str(), &end, 10);
      bad = *end != 0;
    } else if (TakeFlag(argv[i], "--only", &value)) {
      options->only = value;
      bad = value != "ours" && value != "mesh" && value != "enet";
    } else if (TakeFlag(argv[i], "--loss", &value)) {
      options->losses.clear();
      const char* p = value.c_str();
      while (*p && !bad) {
        const double loss = std::strtod(p, &end);
        bad = end == p || loss < 0.0 || loss > 90.0 || (*end != ',' && *end != 0);
        options->losses.push_back(loss);
        p = *end == ',' ? end + 1 : end;
      }
      bad = bad || options->losses.empty();
    } else {
      argv[kept++] = argv[i];
      continue;
    }
    if (bad) {
      std::fprintf(stderr, "bad value in %s\n", argv[i]);
      return false;
    }
  }
  *argc = kept;
  return true;
}

std::vector<Workload> MakeWorkloads(const Options& options) {
  auto scaled = [&](double n) { return static_cast<uint64_t>(std::max(1.0, std::floor(n * options.scale))); };
  std::vector<Workload> workloads(3);
  workloads[0].name = "reliable 64 B";
  workloads[0].messages = scaled(1000000);
  workloads[0].messageBytes = 64;
  workloads[1].name = "reliable 16 KB";
  workloads[1].messages = scaled(10000);
  workloads[1].messageBytes = 16 * 1024;
  workloads[2].name = "unreliable 60 Hz";
  workloads[2].kind = WorkloadKind::kUnreliableTicks;
  workloads[2].ticks = static_cast<uint32_t>(scaled(600));
  workloads[2].perTick = options.perTick;
  workloads[2].messageBytes = 64;
  return workloads;
}

using PairFactory = std::unique_ptr<ITransportPair> (*)();

void RunOne(benchmark::State& state, const Workload& workload, RunConfig config, PairFactory factory) {
  Row row;
  row.workload = workload.name;
  row.loss = config.lossPercent;
  row.total = workload.TotalMessages();
  for (auto _ : state) {
    std::unique_ptr<ITransportPair> pair = factory();
    row.result = RunWorkload(*pair, workload, config);
    state.SetIterationTime(std::max(row.result.seconds, 1e-9));
  }
  const RunResult& r = row.result;
  const double seconds = std::max(r.seconds, 1e-9);
  state.counters["goodput_Mbit"] = static_cast<double>(r.deliveredBytes) * 8e-6 / seconds;
  state.counters["msg_per_s"] = static_cast<double>(r.delivered) / seconds;
  state.counters["delivered_pct"] =
      row.total ? 100.0 * static_cast<double>(r.delivered) / static_cast<double>(row.total) : 0.0;
  state.counters["p50_ms"] = r.p50Ms;
  state.counters["p99_ms"] = r.p99Ms;
  state.counters["wire_B_per_msg"] =
      r.delivered ? static_cast<double>(r.wire.bytes) / static_cast<double>(r.delivered) : 0.0;
  state.counters["cpu_s"] = r.cpuSeconds;
  if (!r.failure.empty()) {
    state.SetLabel("FAILED: " + r.failure);
  } else if (!r.completed) {
    state.SetLabel("stopped at the time cap");
  }
  g_rows.push_back(std::move(row));
}

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

const Row* FindRow(const std::string& workload, double loss, const char* transport) {
  for (const Row& row : g_rows) {
    if (row.workload == workload && row.loss == loss && row.result.transport == transport) return &row;
  }
  return nullptr;
}

// Mesh against ours, cell by cell: above 1 the mesh delivers more (goodput, msg/s) or waits longer
// (p50, p99). A run stopped at the cap compares at the rate it reached.
void PrintMeshRatios() {
  bool header = false;
  for (const Row& mesh : g_rows) {
    if (mesh.result.transport != "mesh") continue;
    const Row* ours = FindRow(mesh.workload, mesh.loss, "ours");
    if (ours == nullptr) continue;
    if (!header) {
      std::printf("\n=== mesh / ours ===\n%-16s %4s %9s %9s %9s %9s  %s\n", "workload", "loss", "Mbit/s",
                  "msg/s", "p50_ms", "p99_ms", "note");
      header = true;
    }
    const RunResult& m = mesh.result;
    const RunResult& o = ours->result;
    auto ratio = [](double a, double b) { return b > 0.0 ? Fixed(a / b, 2) : std::string("-"); };
    const double mSeconds = std::max(m.seconds, 1e-9);
    const double oSeconds = std::max(o.seconds, 1e-9);
    std::string note;
    if (!m.failure.empty() || !o.failure.empty()) {
      note = "a run FAILED";
    } else if (!m.completed || !o.completed) {
      note = std::string(!m.completed ? "mesh" : "ours") + (!m.completed && !o.completed ? ", ours" : "") +
             " stopped at cap";
    }
    std::printf(
        "%-16s %4s %9s %9s %9s %9s  %s\n", mesh.workload.c_str(), Fixed(mesh.loss, 0).c_str(),
        ratio(static_cast<double>(m.deliveredBytes) / mSeconds,
              static_cast<double>(o.deliveredBytes) / oSeconds)
            .c_str(),
        ratio(static_cast<double>(m.delivered) / mSeconds, static_cast<double>(o.delivered) / oSeconds)
            .c_str(),
        ratio(m.p50Ms, o.p50Ms).c_str(), ratio(m.p99Ms, o.p99Ms).c_str(), note.c_str());
  }
}

void PrintTable(const Options& options) {
  std::printf(
      "\n=== Transport comparison on 127.0.0.1, ours and ENet configured at %u Mbit/s (mesh: no rate), "
      "reverse traffic %u Hz ===\n",
      options.rateMbit, options.reverseHz);
  for (const FloorResult& f : g_floor) {
    if (!f.ok) {
      std::printf("raw UDP ping-pong floor: FAILED (%s)\n", f.failure.c_str());
      continue;
    }
    std::printf(
        "raw UDP ping-pong floor (64 B, two threads, blocking): %.0f round trips/s, RTT p50 %.1f us, p99 "
        "%.1f us, "
        "CPU %.2f s for %llu trips\n",
        static_cast<double>(f.roundTrips) / f.seconds, f.p50Us, f.p99Us, f.cpuSeconds,
        static_cast<unsigned long long>(f.roundTrips));
  }
  std::printf("\n%-16s %4s %-4s %6s %7s %6s %8s %8s %8s %8s %8s %8s %8s %5s %6s  %s\n", "workload", "loss",
              "impl", "done%", "time_s", "proj_s", "Mbit/s", "msg/s", "p50_ms", "p99_ms", "wireB/m",
              "+hdrB/m", "resent", "cpu_s", "rbufdr", "note");
  std::string lastGroup;
  for (const Row& row : g_rows) {
    const RunResult& r = row.result;
    const std::string group = row.workload + Fixed(row.loss, 1);
    if (!lastGroup.empty() && group != lastGroup) std::printf("\n");
    lastGroup = group;
    const double seconds = std::max(r.seconds, 1e-9);
    const double delivered = static_cast<double>(r.delivered);
    const double done = row.total ? 100.0 * delivered / static_cast<double>(row.total) : 0.0;
    const double rate = delivered / seconds;
    // For a run stopped at the cap: the time the whole workload would take at the rate reached.
    const std::string projected =
        r.completed ? "-" : (rate > 0.0 ? Fixed(static_cast<double>(row.total) / rate, 0) : "inf");
    const double perMessage = r.delivered ? static_cast<double>(r.wire.bytes) / delivered : 0.0;
    const double withHeaders =
        r.delivered ? static_cast<double>(r.wire.bytes + 28 * r.wire.datagrams) / delivered : 0.0;
    const std::string note =
        r.failure.empty() ? (r.completed ? "" : "stopped at cap") : "FAILED: " + r.failure;
    std::printf("%-16s %4s %-4s %6s %7s %6s %8s %8.0f %8s %8s %8s %8s %8s %5s %6s  %s\n",
                row.workload.c_str(), Fixed(row.loss, 0).c_str(), r.transport.c_str(), Fixed(done, 1).c_str(),
                Fixed(r.seconds, 2).c_str(), projected.c_str(),
                Fixed(static_cast<double>(r.deliveredBytes) * 8e-6 / seconds, 2).c_str(), rate,
                Fixed(r.p50Ms, 2).c_str(), Fixed(r.p99Ms, 2).c_str(), Fixed(perMessage, 1).c_str(),
                Fixed(withHeaders, 1).c_str(), r.resends < 0 ? "-" : std::to_string(r.resends).c_str(),
                Fixed(r.cpuSeconds, 2).c_str(),
                r.receiveBufferDrops < 0 ? "-" : std::to_string(r.receiveBufferDrops).c_str(), note.c_str());
  }
  std::printf(
      "\ntime_s: start to the last delivery; a run still going after %.0f s is stopped, proj_s extrapolates "
      "its rate to the whole workload.\n"
      "Mbit/s: delivered payload (goodput). p50/p99: one-way latency from queueing by the sender to "
      "delivery; "
      "reliable runs keep at most %llu KB queued but undelivered, so it includes that queue.\n"
      "wireB/m: UDP payload bytes of all datagrams in both directions per delivered message; +hdrB/m adds 28 "
      "bytes of IP/UDP header per datagram.\n"
      "resent: reliable nodes resent (ours and mesh). cpu_s: both endpoint threads, user + system. rbufdr: "
      "datagrams the kernel dropped at a full receive buffer during the run (whole machine).\n",
      options.capSeconds, static_cast<unsigned long long>(options.outstandingKb));
  PrintMeshRatios();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(&argc, argv, &options)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  if (!InitEnet()) {
    std::fprintf(stderr, "ENet did not initialise\n");
    return 1;
  }

  benchmark::RegisterBenchmark("raw_udp_pingpong/64B",
                               [options](benchmark::State& state) {
                                 FloorResult f;
                                 for (auto _ : state) {
                                   f = RunRawUdpPingPong(options.floorTrips, 64);
                                   state.SetIterationTime(std::max(f.seconds, 1e-9));
                                 }
                                 state.counters["round_trips_per_s"] =
                                     f.seconds > 0 ? static_cast<double>(f.roundTrips) / f.seconds : 0.0;
                                 state.counters["rtt_p50_us"] = f.p50Us;
                                 state.counters["rtt_p99_us"] = f.p99Us;
                                 state.counters["cpu_s"] = f.cpuSeconds;
                                 if (!f.ok) state.SetLabel("FAILED: " + f.failure);
                                 g_floor.push_back(f);
                               })
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);

  struct Transport {
    const char* name;
    const char* flag;
    PairFactory factory;
  };
  const Transport transports[] = {{"ours", "ours", &MakeUdpConnectionPair},
                                  {"mesh", "mesh", &MakeMeshConnectionPair},
                                  {"ENet", "enet", &MakeEnetPair}};
  uint64_t seed = 1;
  for (const Workload& workload : MakeWorkloads(options)) {
    for (double loss : options.losses) {
      RunConfig config;
      config.lossPercent = loss;
      config.seed = seed++;  // the same seed for both transports of one cell
      config.rateBitsPerSecond = options.rateMbit * 1000000u;
      config.capSeconds = options.capSeconds;
      config.outstandingBytes = options.outstandingKb * 1024;
      config.reverseHz = options.reverseHz;
      for (const Transport& transport : transports) {
        if (!options.only.empty() && options.only != transport.flag) continue;
        std::string name = "transport/";
        for (char c : workload.name) name += c == ' ' ? '_' : c;
        name += "/loss:" + Fixed(loss, 0) + "/" + transport.name;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [workload, config, transport](benchmark::State& state) {
                                       RunOne(state, workload, config, transport.factory);
                                     })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintTable(options);
  return 0;
}
