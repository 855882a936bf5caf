// The server's error text: what the game module's SetErrorMessage keeps, how it is bounded, and
// how the client in the same process reports it when the next server frame fails.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/errors/EngineErrors.h"
#include "engine/client/ClientNet.h"
#include "engine/client/EngineClient.h"
#include "engine/client/LocalServer.h"
#include "engine/client/ServerLink.h"
#include "engine/core/cmdline/CommandLineArgs.h"
#include "engine/core/string/TextConvert.h"
#include "engine/server/EngineServer.h"
#include "engine/server/EngineServerInterface.h"
#include "tests/client/ClientFakes.h"
#include "tests/server/StubServerShell.h"

namespace qv::test {
namespace {

// Each test gets a client running with a local server in the same process, already connected. The
// pending error is cleared before the client exists and again after it is gone, so text left by
// one test cannot show up in the next.
class ServerErrorTextTest : public ::testing::Test {
 protected:
  ServerErrorTextTest() : messages_(QV_ERROR_TEXT_TEST_MESSAGE_FILE) {
    ClearPendingError();
    args_.SetFromArgv(0, nullptr);
    ClientServices services = fakes_.Services();
    services.net = &net_;
    services.serverLink = &link_;
    services.localServer = &local_;
    fakes_.module.serverShell = &serverShell_;
    client_ = std::make_unique<CZTClient>(services, DefaultClientClock(), &fakes_.module, &args_);
    EXPECT_EQ(client_->Init(ConfigFileList{}), 0);
    EXPECT_TRUE(client_->StartLocalServer(nullptr));
    EXPECT_TRUE(client_->ConnectToLocalServer());
    // Both frames must return 0, so a test body begins with a healthy server and a connected
    // client.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(client_->Frame(), 0);
  }
  ~ServerErrorTextTest() override {
    client_->Terminate();
    // The client goes before the final clearing, so an error raised during its teardown is cleared
    // too.
    client_.reset();
    ClearPendingError();
  }

  // Dereferences the current server, so it must not be called after DestroyLocalServer.
  // RestartServer replaces the object, which is why tests call this afresh instead of holding the
  // reference.
  CZTServer& Server() { return *client_->GetLocalServer(); }
  // Only the first text is kept, so a test that sets several needs a new server for each. A failed
  // ASSERT here leaves only this helper, not the calling test.
  void RestartServer() {
    client_->DestroyLocalServer();
    ASSERT_TRUE(client_->StartLocalServer(nullptr));
  }

  ScopedEngineMessageFile messages_;
  FakeServices fakes_;
  ICommandLineArgsCommonImp args_;
  CClientNet net_;
  // Built from net_, and local_ from link_, so these members must stay in this order. client_
  // follows them and is destroyed before them.
  CClientServerLink link_{net_.GetNetMgr(), net_.GetClientListener()};
  CClientLocalServer local_{link_};
  StubServerShell serverShell_;
  std::unique_ptr<CZTClient> client_;
  TInterfaceHolder<IEngineServer> engine_{"IEngineServer.Default"};
};

TEST_F(ServerErrorTextTest, TheFirstTextIsKeptAndTheNextFrameFailsAndReachesTheClient) {
  ASSERT_TRUE(client_->IsConnected());
  EXPECT_EQ(engine_->SetErrorMessage(u"arena %d collapsed", 3), 0);
  EXPECT_TRUE(Server().HasFailed());
  // The later call still returns 0 although its text is dropped; the result does not tell the
  // caller whether the words were kept.
  EXPECT_EQ(engine_->SetErrorMessage(u"second"), 0);
  EXPECT_TRUE(Server().HasFailed());
  EXPECT_EQ(Server().GetErrorText(), "arena 3 collapsed");

  // Frame returns 0 even though the server has failed. The failure shows in the client's error
  // text and the pending reset, and the link goes one frame later.
  EXPECT_EQ(client_->Frame(), 0);
  EXPECT_EQ(client_->GetErrorText(), "arena 3 collapsed");
  EXPECT_TRUE(client_->IsResetPending());
  EXPECT_EQ(client_->Frame(), 0);
  EXPECT_FALSE(client_->IsConnected()) << "the frame after the failure drops the link";
}

TEST_F(ServerErrorTextTest, AFailureWithoutTextStillLetsTheFirstTextIn) {
  // An empty text sets the failed flag but does not take the place of the first text, so what
  // counts is whether text is held, not whether the server has failed.
  Server().SetErrorMessage(std::string());
  ASSERT_TRUE(Server().HasFailed());
  EXPECT_EQ(engine_->SetErrorMessage(u"late words"), 0);
  EXPECT_EQ(Server().GetErrorText(), "late words");
}

std::string Repeat(const char* piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The text is bounded in the UTF-16 units the client's text holds, between characters.
TEST_F(ServerErrorTextTest, TheTextIsCutTo300UnitsBetweenCharacters) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  struct Case {
    const char* what;
    std::string text;
    std::string kept;
  };
  // With 299 letters and a pair the text has 301 units; a cut at 300 would split the pair, so 299
  // remain. With 298 letters the pair ends exactly at 300 and only the "b" is lost.
  const Case cases[] = {
      {"400 units keep 300", std::string(400, 'a'), std::string(300, 'a')},
      {"a pair across the cut is left out", std::string(299, 'a') + smile, std::string(299, 'a')},
      {"a pair just inside stays", std::string(298, 'a') + smile + "b", std::string(298, 'a') + smile},
      {"three-byte characters count one unit each", Repeat("\xE2\x82\xAC", 300), Repeat("\xE2\x82\xAC", 300)},
      {"and are cut by units", Repeat("\xE2\x82\xAC", 301), Repeat("\xE2\x82\xAC", 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestartServer();
    Server().SetErrorMessage(c.text);
    EXPECT_EQ(Server().GetErrorText(), c.kept) << "kept directly";
    // The same text formatted by the game module.
    std::u16string wide(c.text.size() + 1, u'\0');
    // UTF-16 never needs more units than UTF-8 needs bytes, so the byte count plus one is enough
    // room. For 300 three-byte characters that is 901 units of space for 300 units of text.
    wide.resize(Utf8ToUtf16(c.text.c_str(), wide.data(), wide.size()));
    // The direct call above has already filled this server's text, so the formatted one needs a
    // new server.
    RestartServer();
    EXPECT_EQ(engine_->SetErrorMessage(u"%s", wide.c_str()), 0);
    EXPECT_EQ(Server().GetErrorText(), c.kept) << "formatted";
  }
}

TEST_F(ServerErrorTextTest, WideDirectivesTakeWideTextAndHsTakesNarrow) {
  struct Case {
    const char16_t* format;
    std::string expected;
  };
  const Case cases[] = {
      {u"%s", "wide \xC3\xA9"},   // %s is UTF-16 text in a wide format
      {u"%ls", "wide \xC3\xA9"},  // and so is %ls
      {u"%hs", "narrow \xC3\xA9"},
      {u"%d%%", "-5%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.expected));
    RestartServer();
    int32_t result;
    // Variadic arguments are not converted to suit the format, so each directive must be given its
    // own argument type: an int here, narrow text for %hs, and UTF-16 text otherwise.
    if (c.expected == "-5%") {
      result = engine_->SetErrorMessage(c.format, -5);
    } else if (c.format[1] == u'h') {
      result = engine_->SetErrorMessage(c.format, "narrow \xC3\xA9");
    } else {
      result = engine_->SetErrorMessage(c.format, u"wide \u00E9");
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Server().GetErrorText(), c.expected);
  }
}

TEST_F(ServerErrorTextTest, NullFormatAndMissingServer) {
  // A null format is reported as 60 yet still fails the server, leaving its text empty.
  EXPECT_EQ(engine_->SetErrorMessage(nullptr), 60);
  EXPECT_TRUE(Server().HasFailed()) << "the failed flag is set whatever the text";
  EXPECT_EQ(Server().GetErrorText(), "");
  client_->DestroyLocalServer();
  // With the server destroyed the interface can still be called and answers 73.
  EXPECT_EQ(engine_->SetErrorMessage(u"nobody hears"), 73);
}

}  // namespace
}  // namespace qv::test
