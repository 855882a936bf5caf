/*
 * Checks the start and stop rules of the shared physics system and the simulations it hands out.
 * The system is a single global object, so the fixture stops it before and after each test to keep
 * one test's state out of the next. A simulation can be created only between Init and Term, and
 * each is destroyed before the system stops.
 */
#include "engine/physics/system/PhysicsSystem.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class PhysicsSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { CPhysicsSystem::Get().Term(); }
  void TearDown() override { CPhysicsSystem::Get().Term(); }
};

TEST_F(PhysicsSystemTest, InitIsIdempotentAndTermNeedsInit) {
  CPhysicsSystem& system = CPhysicsSystem::Get();
  EXPECT_FALSE(system.Term());
  EXPECT_TRUE(system.Init());
  // Init calls are not counted: after two of them a single Term stops the system, and the next
  // Term reports false.
  EXPECT_TRUE(system.Init());
  EXPECT_TRUE(system.Term());
  EXPECT_FALSE(system.Term());
}

TEST_F(PhysicsSystemTest, WorldsExistOnlyWhileStarted) {
  CPhysicsSystem& system = CPhysicsSystem::Get();
  EXPECT_EQ(system.CreateSimulation(), nullptr);
  // Destroying null is accepted even before the system has started.
  system.DestroySimulation(nullptr);
  ASSERT_TRUE(system.Init());
  CPhysicsSimulation* client = system.CreateSimulation();
  CPhysicsSimulation* server = system.CreateSimulation();
  ASSERT_NE(client, nullptr);
  ASSERT_NE(server, nullptr);
  EXPECT_NE(client, server);
  EXPECT_EQ(client->sideTag, 0u);
  client->sideTag = kClientSimulationTag;
  server->sideTag = kServerSimulationTag;
  EXPECT_FALSE(client->IsMultithreaded());
  system.DestroySimulation(client);
  system.DestroySimulation(server);
}

}  // namespace
}  // namespace qv
