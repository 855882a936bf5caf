// The client's online request object as the client's online side drives it: made, published as
// slot 13's answer, stopped and deleted, and its active request holding back the content scans
// of the client's content packages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/client/ClientContent.h"
#include "engine/client/stubs/OnlineStub.h"
#include "engine/world/common/CommonOps.h"

namespace qv::test {
namespace {

// Accepts every scan and records its kind; no result ever finishes.
class CountingLoader final : public IContentLoader {
 public:
  bool RequestScan(uint32_t kind, uint8_t, const std::vector<CContentPackage*>&) override {
    kinds.push_back(kind);
    return true;
  }
  ContentScanResultPtr TakeResult(bool) override { return nullptr; }
  ContentScanResultPtr Cancel() override { return nullptr; }
  bool ScanNow(const ContentChange&, std::vector<ContentChange>&) override { return false; }
  std::vector<uint32_t> kinds;
};

class ClientRequestObjectsTest : public ::testing::Test {
 protected:
  ClientRequestObjectsTest() {
    ClientContentSources sources;
    sources.loader = &loader;
    sources.location = "\\content\\";
    content = std::make_unique<CClientContent>(sources);
    online = std::make_unique<COnlineStub>(content.get());
  }

  CountingLoader loader;
  std::unique_ptr<CClientContent> content;
  std::unique_ptr<COnlineStub> online;
};

TEST_F(ClientRequestObjectsTest, TheObjectLivesFromCreateToStopAndIsSlot13sAnswer) {
  // Before it is made the steps do nothing.
  online->StartRequestObject();
  online->UpdateRequestObject();
  online->StopRequestObject();
  EXPECT_EQ(common::GetRequestObject(), nullptr);

  online->CreateRequestObject();
  CClientRequestObject* object = online->GetRequestObjects().Get();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(common::GetRequestObject(), object);
  online->CreateRequestObject();  // keeps the one made first
  EXPECT_EQ(online->GetRequestObjects().Get(), object);
  online->StartRequestObject();
  online->UpdateRequestObject();
  EXPECT_EQ(common::GetRequestObject(), object);

  online->StopRequestObject();
  EXPECT_EQ(online->GetRequestObjects().Get(), nullptr);
  EXPECT_EQ(common::GetRequestObject(), nullptr);
  EXPECT_FALSE(online->IsSessionActive());
}

TEST_F(ClientRequestObjectsTest, AnActiveRequestHoldsBackTheContentScans) {
  content->Open();
  online->CreateRequestObject();
  CClientRequestObject* object = online->GetRequestObjects().Get();
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(content->IsSessionActive());

  object->OnStatus(kRequestStateActive);
  EXPECT_TRUE(online->IsSessionActive());
  EXPECT_TRUE(content->IsSessionActive());
  // Neither an asked-for scan nor the frame step's scan starts while the request is active.
  EXPECT_EQ(content->StartContentScan(kContentScanKindFull, true), 0);
  content->ScanStep();
  EXPECT_TRUE(loader.kinds.empty());

  // The answer ends the request: scans start again.
  object->OnStatus(kRequestStateAnswered);
  EXPECT_FALSE(content->IsSessionActive());
  content->StartContentScan(kContentScanKindFull, true);
  EXPECT_FALSE(loader.kinds.empty());
}

TEST_F(ClientRequestObjectsTest, TheOnlineSideGoingAwayTakesTheObjectAndItsSessionAnswerAlong) {
  online->CreateRequestObject();
  online->GetRequestObjects().Get()->OnStatus(kRequestStateActive);
  ASSERT_TRUE(content->IsSessionActive());
  online.reset();
  EXPECT_EQ(common::GetRequestObject(), nullptr);
  // The packages no longer ask an online side that is gone.
  EXPECT_FALSE(content->IsSessionActive());
}

}  // namespace
}  // namespace qv::test
