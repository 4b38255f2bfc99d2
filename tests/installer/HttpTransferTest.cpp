// One HTTP GET (THttpTransfer) against the test web site on loopback, with
// the site's failure switches.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "installer/HttpTransfer.h"

namespace {

// Larger than the most the transfer hands over at once (4 MiB).
constexpr size_t PackSize = 9000000;
// Only a guard against a transfer that never ends: no test expects to come
// near it.
constexpr int GuardPumps = 1200;

std::string PackContent() {
  std::string content(PackSize, '\0');
  uint32_t x = 2463534242u;
  for (char& c : content) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return content;
}

class HttpTransfer : public ::testing::Test {
protected:
  void SetUp() override {
    FPack = PackContent();
    WriteTestFile(FSite.Folder() + u"\\VeltrimSetupPack_7.odb", FPack);
  }

  std::string PackAddress() const { return FSite.Address() + "/SetupPacks/GetLatest.php?CurrentVersionName=6"; }

  // Starts a GET whose body is kept in Body, chunk by chunk.
  bool Start(const std::string& address, int timeoutMs = 30000) {
    Body.clear();
    Chunks = 0;
    THttpTransfer::TRequest request;
    request.URL = address;
    request.UserAgent = "VeltrimTest";
    request.Accept = "application/octet-stream";
    request.TimeoutMs = timeoutMs;
    return Transfer.Start(request, [this](const char* data, size_t length) {
      ++Chunks;
      const size_t take = length < Room ? length : Room;
      Body.append(data, take);
      Room -= take;
      return take;
    });
  }
  // Pumps until the transfer ends; false when it does not end.
  bool RunToEnd() {
    for (int pump = 0; pump < GuardPumps && Transfer.Running(); ++pump) Transfer.Pump(50);
    return !Transfer.Running();
  }

  TTestSite FSite;
  std::string FPack;
  THttpTransfer Transfer;
  std::string Body;
  int Chunks = 0;
  size_t Room = SIZE_MAX;
};

}  // namespace

TEST_F(HttpTransfer, ThePackArrivesWholeInChunks) {
  ASSERT_TRUE(Start(PackAddress()));
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Transfer.Succeeded()) << Transfer.ErrorText();
  EXPECT_EQ(Transfer.StatusCode(), 200);
  EXPECT_EQ(Transfer.ErrorText(), "");
  EXPECT_TRUE(Body == FPack) << Body.size() << " bytes arrived";
  // Progress: the body comes in pieces, not in one piece at the end.
  EXPECT_GT(Chunks, 1);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=6 | agent=VeltrimTest | "
                                "accept=application/octet-stream"),
            1);
}

TEST_F(HttpTransfer, RedirectsAreFollowed) {
  for (const char* status : {"301", "302", "303", "307", "308"}) {
    SCOPED_TRACE(status);
    FSite.Control(std::string("reset=1&pack=redirect&redirect_status=") + status);
    const int before = FSite.CountRequests("GET /SetupPacks/Packs/VeltrimSetupPack_7.odb | ");
    ASSERT_TRUE(Start(PackAddress()));
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(Transfer.Succeeded()) << Transfer.ErrorText();
    EXPECT_EQ(Transfer.StatusCode(), 200);
    EXPECT_TRUE(Body == FPack) << Body.size() << " bytes arrived";
    EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/Packs/VeltrimSetupPack_7.odb | "), before + 1);
  }
}

TEST_F(HttpTransfer, ErrorStatusesCompleteWithTheirBody) {
  // The transfer completes; the status tells the caller what came.
  ASSERT_TRUE(Start(FSite.Address() + "/no/such/page"));
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Transfer.Succeeded()) << Transfer.ErrorText();
  EXPECT_EQ(Transfer.StatusCode(), 404);

  FSite.Control("pack_status=503");
  ASSERT_TRUE(Start(PackAddress()));
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Transfer.Succeeded()) << Transfer.ErrorText();
  EXPECT_EQ(Transfer.StatusCode(), 503);
  EXPECT_TRUE(Body == FPack);
}

TEST_F(HttpTransfer, BrokenAnswersFailWithAReason) {
  // A reset may reach the client as an error or as an early end: both name
  // what went wrong.
  const std::vector<std::string> resetReasons = {"was reset", "ended after"};
  const struct {
    const char* Name;
    std::string Query;
    int TimeoutMs;
    std::vector<std::string> Reasons;  // one of them is part of the error text
  } cases[] = {
      // The site closes the connection after its stall: a timeout that is
      // not applied lets the transfer end as a short body instead.
      {"a stall longer than the timeout", "pack=stall&stall_seconds=20", 1000, {"timed out"}},
      {"a connection reset in the body", "pack=cut&cut_bytes=1000000", 30000, resetReasons},
      {"a connection reset before the body", "pack=cut&cut_bytes=0", 30000, resetReasons},
      {"a body shorter than announced", "pack=short&announce=pack", 30000,
       {"ended after 8999999 of the 9000000 bytes"}},
      {"no answer at all", "pack=none", 30000, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FSite.Control("reset=1&" + c.Query);
    ASSERT_TRUE(Start(PackAddress(), c.TimeoutMs));
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(Transfer.Succeeded());
    EXPECT_NE(Transfer.ErrorText(), "");
    bool named = false;
    for (const std::string& reason : c.Reasons) named = named || Transfer.ErrorText().find(reason) != std::string::npos;
    EXPECT_TRUE(named) << Transfer.ErrorText();
    EXPECT_LT(Body.size(), FPack.size());
    EXPECT_EQ(Body, FPack.substr(0, Body.size()));
  }
}

TEST_F(HttpTransfer, ASinkThatTakesLessEndsTheTransfer) {
  const struct {
    const char* Name;
    std::string Query;
    size_t Room;
  } cases[] = {
      // A receiver that stops in the middle.
      {"full after a part", "", 1000},
      // A receiver that takes the size it expects and refuses the rest.
      {"a body longer than expected", "pack=long", PackSize},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    FSite.Control("reset=1&" + c.Query);
    Room = c.Room;
    ASSERT_TRUE(Start(PackAddress()));
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(Transfer.Succeeded());
    EXPECT_NE(Transfer.ErrorText().find("the receiver took"), std::string::npos) << Transfer.ErrorText();
    EXPECT_EQ(Body, FPack.substr(0, c.Room));
  }
}

TEST_F(HttpTransfer, PumpReturnsWhileTheServerIsSilent) {
  FSite.Control("pack=stall&stall_seconds=60");
  ASSERT_TRUE(Start(PackAddress()));
  // Half of the pack comes, then nothing: the pumps return, the transfer
  // still runs.
  for (int pump = 0; pump < GuardPumps && Body.size() < PackSize / 2; ++pump) Transfer.Pump(50);
  ASSERT_EQ(Body.size(), PackSize / 2);
  for (int pump = 0; pump < 3; ++pump) Transfer.Pump(20);
  EXPECT_TRUE(Transfer.Running());
  Transfer.Abort();
  EXPECT_FALSE(Transfer.Running());
}

TEST_F(HttpTransfer, AbortEndsATransferAndTheObjectServesAgain) {
  FSite.Control("pack=drip&drip_bytes=1000&drip_seconds=0.05");
  ASSERT_TRUE(Start(PackAddress()));
  for (int pump = 0; pump < GuardPumps && Chunks == 0; ++pump) Transfer.Pump(50);
  ASSERT_GT(Chunks, 0);
  Transfer.Abort();
  EXPECT_FALSE(Transfer.Running());
  // The sink is not called after the abort.
  const int chunks = Chunks;
  for (int pump = 0; pump < 5; ++pump) Transfer.Pump(20);
  EXPECT_EQ(Chunks, chunks);

  FSite.Control("reset=1");
  ASSERT_TRUE(Start(PackAddress()));
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Transfer.Succeeded()) << Transfer.ErrorText();
  EXPECT_TRUE(Body == FPack);
}

TEST_F(HttpTransfer, ATransferMayEndWithItsOwner) {
  // A read under way when the owner goes, and a request still waiting for
  // its answer: neither reaches the sink afterwards.
  for (const char* query : {"pack=stall&stall_seconds=60", "pack=drip&drip_bytes=10&drip_seconds=0.05"}) {
    SCOPED_TRACE(query);
    FSite.Control(std::string("reset=1&") + query);
    int chunks = 0;
    {
      THttpTransfer transfer;
      THttpTransfer::TRequest request;
      request.URL = PackAddress();
      ASSERT_TRUE(transfer.Start(request, [&chunks](const char*, size_t length) {
        ++chunks;
        return length;
      }));
      for (int pump = 0; pump < GuardPumps && chunks == 0; ++pump) transfer.Pump(50);
      ASSERT_GT(chunks, 0);
    }
    const int seen = chunks;
    Sleep(300);
    EXPECT_EQ(chunks, seen);
  }
}

TEST(HttpTransferAddresses, UnusableAddressesAreRefused) {
  for (const char* address : {"", "not an address", "ftp://127.0.0.1/x", "http://"}) {
    SCOPED_TRACE(address);
    THttpTransfer transfer;
    THttpTransfer::TRequest request;
    request.URL = address;
    EXPECT_FALSE(transfer.Start(request, nullptr));
    EXPECT_FALSE(transfer.Running());
    EXPECT_NE(transfer.ErrorText(), "");
  }
}

TEST(HttpTransferAddresses, NoServerFails) {
  // A loopback port that is taken but not listening: every connection to it
  // is refused.
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  const SOCKET taken = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(taken, INVALID_SOCKET);
  sockaddr_in local = {};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof local;
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&local), &length), 0);
  THttpTransfer transfer;
  THttpTransfer::TRequest request;
  request.URL = "http://127.0.0.1:" + std::to_string(ntohs(local.sin_port)) + "/";
  ASSERT_TRUE(transfer.Start(request, nullptr));
  for (int pump = 0; pump < GuardPumps && transfer.Running(); ++pump) transfer.Pump(50);
  closesocket(taken);
  WSACleanup();
  EXPECT_FALSE(transfer.Running());
  EXPECT_FALSE(transfer.Succeeded());
  EXPECT_EQ(transfer.StatusCode(), 0);
  EXPECT_NE(transfer.ErrorText().find("could not connect"), std::string::npos) << transfer.ErrorText();
}
