// A daemon on a thread of the test: one universe, a server on 127.0.0.1 at a free port, and its
// token file (mode 0600) in a fresh folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/online/local/daemon/client/RemoteClient.h"
#include "engine/online/local/daemon/server/DaemonServer.h"

namespace qv::test {

class DaemonFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qv-daemon-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tokenFile_ = dir_ + "/token";
    DaemonToken token;
    std::string error;
    ASSERT_TRUE(MakeDaemonToken(token, error)) << error;
    server_ = std::make_unique<DaemonServer>(universe_, token, LocalClientFactory());
    ASSERT_TRUE(server_->Listen(0, error)) << error;
    ASSERT_TRUE(WriteDaemonTokenFile(tokenFile_, server_->Token(), error)) << error;
    thread_ = std::thread([this] { server_->Run(); });
  }
  void TearDown() override {
    StopServer();
    unlink(tokenFile_.c_str());
    rmdir(dir_.c_str());
  }
  void StopServer() {
    if (thread_.joinable()) {
      server_->Stop();
      thread_.join();
    }
  }

  std::unique_ptr<RemoteClient> Connect(const std::string& persona) {
    RemoteClientConfig config;
    config.tokenFile = tokenFile_;
    config.personaName = persona;
    auto client = std::make_unique<RemoteClient>(config);
    EXPECT_TRUE(client->Init()) << client->InitError();
    return client;
  }

  // Pumps the clients until `done` holds (false when it never does within a generous bound).
  static bool PumpUntil(std::initializer_list<OnlinePlatform*> clients, const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      for (OnlinePlatform* client : clients) client->RunCallbacks();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  LocalUniverse universe_;
  std::unique_ptr<DaemonServer> server_;
  std::thread thread_;
  std::string dir_;
  std::string tokenFile_;
};

}  // namespace qv::test
