// The object set-up of model instances (the init and term hooks of object kind 1): which model an
// instance shows after a create record, and who holds the file's references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstanceSetup.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "tests/model/instance/ModelInstanceTestSupport.h"

namespace qv::test {
namespace {

constexpr char kFallback[] = "internal\\engine\\default.mdl";

class ModelInstanceSetupTest : public ModelInstanceFixture {
 protected:
  // Serves a model and its key data under the name without loading it.
  void Serve(const std::string& name) {
    CModelFile* file = Load(name);
    ASSERT_NE(file, nullptr);
    ReleaseModelRef(file);
    cache_->PurgeUnused();
    ASSERT_EQ(cache_->Find(name.c_str()), nullptr);
  }
  static ObjectCreateParams Record(const char* model) {
    ObjectCreateParams record;
    std::strncpy(record.modelFile, model, sizeof(record.modelFile) - 1);
    return record;
  }
  static std::string Shown(const CModelInstance& instance) {
    return instance.GetModelFile() != nullptr ? instance.GetModelFile()->Name() : "(none)";
  }
};

// Every way a record meets an instance, under both sides' rules: the model shown afterwards, and
// the answer.
TEST_F(ModelInstanceSetupTest, RecordAndShownModelTable) {
  Serve("crate.mdl");
  Serve("barrel.mdl");
  const struct Case {
    const char* name;
    bool fallbackServed;
    const char* shownBefore;  // null: none
    const char* record;
    ModelSetupRule rule;
    bool ok;
    const char* shownAfter;
  } cases[] = {
      {"named model", true, nullptr, "crate.mdl", ModelSetupRule::kBindNamedModel, true, "crate.mdl"},
      {"named model replaces the shown one", true, "barrel.mdl", "crate.mdl", ModelSetupRule::kKeepShownModel, true,
       "crate.mdl"},
      {"named model that cannot be loaded", true, nullptr, "missing.mdl", ModelSetupRule::kBindNamedModel, true,
       kFallback},
      {"named model that cannot be loaded replaces the shown one", true, "barrel.mdl", "missing.mdl",
       ModelSetupRule::kKeepShownModel, true, kFallback},
      {"no name and no model", true, nullptr, "", ModelSetupRule::kBindNamedModel, true, kFallback},
      {"no name keeps the shown model (server)", true, "barrel.mdl", "", ModelSetupRule::kBindNamedModel, true,
       "barrel.mdl"},
      {"no name keeps the shown model (client)", true, "barrel.mdl", "", ModelSetupRule::kKeepShownModel, true,
       "barrel.mdl"},
      {"no fallback: named model missing", false, nullptr, "missing.mdl", ModelSetupRule::kBindNamedModel, false,
       "(none)"},
      {"no fallback: no name and no model", false, nullptr, "", ModelSetupRule::kKeepShownModel, false, "(none)"},
      {"no fallback: the shown model stays", false, "barrel.mdl", "missing.mdl", ModelSetupRule::kKeepShownModel,
       false, "barrel.mdl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fallbackServed) {
      Serve(kFallback);
    } else {
      files_.Remove(kFallback);
    }
    CModelInstance& instance = instances_.emplace_back();
    if (c.shownBefore != nullptr) {
      CModelFile* before = cache_->FindOrLoad(c.shownBefore);
      ASSERT_NE(before, nullptr);
      instance.SetModelFile(before, nullptr);
      ReleaseModelRef(before);
    }
    EXPECT_EQ(SetUpModelInstance(instance, Record(c.record), c.rule, *cache_), c.ok);
    EXPECT_EQ(Shown(instance), c.shownAfter);
    // The instance holds the only reference: set-up dropped its own.
    if (instance.GetModelFile() != nullptr) {
      EXPECT_EQ(instance.GetModelFile()->RefCount(), 1u);
    }
    TearDownModelInstance(instance);
    EXPECT_EQ(instance.GetModelFile(), nullptr);
    cache_->PurgeUnused();
    EXPECT_EQ(cache_->Count(), 0u) << "a reference was left behind";
  }
}

// The client keeps a model its record names again (ignoring case): nothing is loaded again and
// the trackers play on. The server binds it again.
TEST_F(ModelInstanceSetupTest, TheClientKeepsTheShownModelWhenTheRecordNamesItAgain) {
  Serve("crate.mdl");
  Serve(kFallback);
  CModelInstance& instance = instances_.emplace_back();
  ASSERT_TRUE(SetUpModelInstance(instance, Record("crate.mdl"), ModelSetupRule::kKeepShownModel, *cache_));
  CModelFile* shown = instance.GetModelFile();
  ASSERT_NE(instance.AddTracker(3), nullptr);
  const uint32_t opens = files_.OpenCount("crate.mdl");

  EXPECT_TRUE(SetUpModelInstance(instance, Record("CRATE.MDL"), ModelSetupRule::kKeepShownModel, *cache_));
  EXPECT_EQ(instance.GetModelFile(), shown);
  EXPECT_NE(instance.FindTracker(3), nullptr);
  EXPECT_EQ(files_.OpenCount("crate.mdl"), opens);
  EXPECT_EQ(shown->RefCount(), 1u);

  EXPECT_TRUE(SetUpModelInstance(instance, Record("crate.mdl"), ModelSetupRule::kBindNamedModel, *cache_));
  EXPECT_EQ(instance.GetModelFile(), shown);
  EXPECT_EQ(shown->RefCount(), 1u);
}

// A record from the game module may fill the whole name field without a terminator: only the
// field is read (ASan sees any read past it).
TEST_F(ModelInstanceSetupTest, AnUnterminatedNameIsReadOnlyToTheFieldsEnd) {
  Serve(kFallback);
  auto* record = new ObjectCreateParams;
  std::memset(record->modelFile, 'a', sizeof(record->modelFile));
  CModelInstance& instance = instances_.emplace_back();
  EXPECT_TRUE(SetUpModelInstance(instance, *record, ModelSetupRule::kBindNamedModel, *cache_));
  EXPECT_EQ(Shown(instance), kFallback);
  const std::string asked(kCreateModelNameSize, 'a');
  EXPECT_EQ(files_.OpenCount(asked), 1u);
  delete record;
}

}  // namespace
}  // namespace qv::test
