/*
 * Checks how long the registry root and its database live, by counting the references that holders
 * and registrations take. The first test nests scopes: each closing brace takes objects away, and
 * a plain cached pointer shows which implementation the holders were switched to. The second test
 * makes hand-overs that must leave the current database as it was.
 */
#include <gtest/gtest.h>

#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "tests/core/registry/RegistryFakes.h"

namespace qv::test {
namespace {

// This program registers nothing statically, so the root of its registry lives exactly as long
// as the objects a test makes.
TEST(InterfaceRegistryRoot, LivesFromTheFirstReferenceToTheLastAndDropsAnEmptyDatabase) {
  FakeImplementation alpha("Alpha", "CAlpha");
  FakeImplementation zulu("Zulu", "CZulu");
  ASSERT_EQ(CInterfaceRegistry::PeekRoot(), nullptr);
  RegisterInterface(&alpha, "IFoo");  // no reference taken: ignored
  EXPECT_EQ(CInterfaceRegistry::PeekRoot(), nullptr);
  {
    // Starts as &zulu, not null, so that the null check below proves the holder itself wrote to
    // the pointer.
    IBaseInterface* cached = &zulu;
    CInterfaceHolder holder("IFoo", &cached);
    EXPECT_EQ(cached, nullptr);
    EXPECT_EQ(CInterfaceRegistry::GetRefCount(), 2);
    CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot();
    ASSERT_NE(root, nullptr);
    CInterfaceDatabase* database = root->GetCurrent();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(GetInterfaceDatabase(), database);
    {
      CInterfaceRegistration first(&alpha, "IFoo");
      TInterfaceHolder<FakeImplementation> typed("IFoo");
      EXPECT_EQ(cached, &alpha);
      EXPECT_EQ(typed.GetInterface(), &alpha);
      {
        CInterfaceRegistration second(&zulu, "IFoo");
        EXPECT_EQ(cached, &zulu);
        EXPECT_STREQ(typed->Label(), "Zulu");
        // Two holders and two registrations are alive here: 2 * 2 + 2 * 1 = 6.
        EXPECT_EQ(CInterfaceRegistry::GetRefCount(), 6);  // two per holder, one per registration
      }
      // Only the second registration has gone, so its end must switch both holders back to alpha.
      EXPECT_EQ(cached, &alpha);
      EXPECT_EQ(typed.Get(), &alpha);
    }
    EXPECT_EQ(cached, nullptr);
    EXPECT_EQ(root->GetCurrent(), database);  // the holder keeps the entry alive
    // The holder object outlives its unregistration. It is destroyed at the brace below, and the
    // count must still end at exactly 0.
    UnregisterInterfaceHolder(&holder);
    EXPECT_EQ(root->GetCurrent(), nullptr);  // an empty database is destroyed
    EXPECT_EQ(root->GetLocal(), nullptr);
  }
  EXPECT_EQ(CInterfaceRegistry::GetRefCount(), 0);
  EXPECT_EQ(CInterfaceRegistry::PeekRoot(), nullptr);
}

TEST(InterfaceRegistryRoot, SetMasterDatabaseIgnoresNullAndTheModulesOwnLocalDatabase) {
  FakeImplementation alpha("Alpha", "CAlpha");
  CInterfaceRegistration registration(&alpha, "IFoo");
  CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot();
  ASSERT_NE(root, nullptr);
  CInterfaceDatabase* local = GetInterfaceDatabase();
  SetMasterDatabase(nullptr);
  SetMasterDatabase(local);
  // With no master taken, the current database stays the local one.
  EXPECT_EQ(root->GetMaster(), nullptr);
  EXPECT_EQ(root->GetCurrent(), local);
  EXPECT_EQ(GetInterfaceDatabase(), local);
}

}  // namespace
}  // namespace qv::test
