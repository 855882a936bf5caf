// qv-onlined: hosts one local online universe on 127.0.0.1 for several engine processes.
//
//   qv-onlined --token-file PATH [--port N] [--test-mode]
//
// Writes the token file (mode 0600: the port and a random token the engine needs to connect),
// prints "qv-onlined: listening on 127.0.0.1:<port>", serves until SIGINT or SIGTERM, then removes
// the token file. The token itself is never printed. --test-mode lets clients choose their ids.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/online/local/daemon/server/DaemonServer.h"

namespace {

qv::DaemonServer* g_server = nullptr;

void OnSignal(int) {
  if (g_server != nullptr) g_server->Stop();  // an atomic store and an eventfd write
}

int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "qv-onlined: %s\n", why);
  std::fprintf(stderr, "usage: qv-onlined --token-file PATH [--port N] [--test-mode]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string tokenFile;
  long port = 0;
  bool testMode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--token-file" && i + 1 < argc) {
      tokenFile = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) return Usage("the port is a number from 0 to 65535");
    } else if (arg == "--test-mode") {
      testMode = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(nullptr);
      return 0;
    } else {
      return Usage(("unknown switch " + arg).c_str());
    }
  }
  if (tokenFile.empty()) return Usage("--token-file is needed");

  qv::LocalUniverseConfig config;
  config.testMode = testMode;
  qv::LocalUniverse universe(config);
  qv::DaemonToken token;
  std::string error;
  if (!qv::MakeDaemonToken(token, error)) {
    std::fprintf(stderr, "qv-onlined: %s\n", error.c_str());
    return 1;
  }
  qv::DaemonServer server(universe, token, qv::LocalClientFactory());
  if (!server.Listen(static_cast<uint16_t>(port), error)) {
    std::fprintf(stderr, "qv-onlined: %s\n", error.c_str());
    return 1;
  }
  if (!qv::WriteDaemonTokenFile(tokenFile, server.Token(), error)) {
    std::fprintf(stderr, "qv-onlined: %s\n", error.c_str());
    return 1;
  }

  g_server = &server;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::printf("qv-onlined: listening on 127.0.0.1:%u%s\n", static_cast<unsigned>(server.Port()),
              testMode ? " (test mode)" : "");
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  unlink(tokenFile.c_str());
  std::printf("qv-onlined: stopped\n");
  return 0;
}
