// The web-site client against the real test web site on loopback.
#include <windows.h>

#include <memory>

#include "TestPacks.h"
#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "installer/HttpClient.h"
#include "odb/PackSignature.h"
#include "installer/ServerClient.h"

namespace {

// Expected when the information request gives nothing usable: no answer, an empty answer, or an
// answer under any status other than 200. In each of those cases no pack request is made.
const std::string UnavailableText =
    "Usługa jest niedostępna. Sprawdź połączenie z internetem lub spróbuj ponownie później."_cp;
// Shown with MB_ICONINFORMATION rather than a warning, when the answer has no usable "size|name"
// pair. Examples are "12|" (no name), "|||", or a bare name with no size.
const std::string NoNewerText = "Najnowsza z dostępnych wersji jest już zainstalowana."_cp;
// Only for a pack that carries no signature at all; the \r\n puts the advice on a second line of
// the box.
const std::string MissingSignatureText =
    "Pobrany pakiet instalacyjny nie jest podpisany przez producenta.\r\n"
    "Ze względów bezpieczeństwa nie zostanie zainstalowany."_cp;
// The signature is well formed but was made with a key that FSettings.TrustedKeys does not hold.
const std::string UntrustedKeyText =
    "Pobrany pakiet instalacyjny jest podpisany kluczem, którego ten instalator nie uznaje.\r\n"
    "Pobierz aktualny instalator ze strony producenta."_cp;
// Shared by failures that a retry may cure: connection or status errors on the pack request,
// wrong-sized or stalled bodies, damaged signatures, and announcements that name nothing
// fetchable.
const std::string DownloadFailedText =
    "Nie powiodło się pobieranie pakietu instalacyjnego. Sprawdź połączenie z internetem lub spróbuj ponownie później."_cp;

// Stands in for the main window: records what the download shows.
class TTestWindow : public TDownloadWindow {
public:
  // Each window owns a fresh client, and the loops build one window per case, so no client state
  // carries from one case to the next.
  TTestWindow() : FHttp(std::make_unique<THttpClient>(nullptr)) {}
  HWND Handle() const override { return nullptr; }
  THttpClient& HTTP1() override { return *FHttp; }
  // The client fills this buffer; the tests check that it ends empty after any failure and after a
  // plain desktop save.
  TMemoryStream& DownloadStream() override { return FStream; }
  // Statuses are kept in call order, so MessagesAreTranslated can look at the first one.
  void ShowStatus(const std::string& text) override { Statuses.push_back(text); }
  // Position is overwritten on every call, while ProgressShown latches: a later call that hides
  // the bar does not clear it.
  void SetProgressPosition(int64_t position, bool show) override {
    Position = position;
    if (show) ProgressShown = true;
  }
  // Also moves Position, so a Position of 0 at the end proves the client reset the display after
  // the last progress report.
  void DownloadProgress(TDownloadHelper&, int64_t received, int64_t expected) override {
    ++ProgressCalls;
    Position = received;
    Maximum = expected;
    LastReceived = received;
  }

  std::vector<std::string> Statuses;
  bool ProgressShown = false;
  // -1 means "never reported", which no real progress call can produce.
  int64_t Position = -1, Maximum = -1, LastReceived = -1;
  int ProgressCalls = 0;

private:
  std::unique_ptr<THttpClient> FHttp;
  TMemoryStream FStream;
};

// Every test gets its own loopback site and a freshly made key pair, so no signature can match a
// key from another run.
class ServerClient : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test runs without keys.
    const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
    ASSERT_TRUE(keys);
    FPrivate = keys->Private;
    FPublic = keys->Public;
    FSettings.SiteAddress = FSite.Address();
    // Only this run's public key is trusted. Packs signed with FPrivate verify, and packs signed
    // with any other key are untrusted.
    FSettings.TrustedKeys = {FPublic};
    // The stall and drip tests depend on the idle limit in these timings being above 0.4 s and
    // below 4 s.
    FSettings.Timings = TestTimings();
  }
  void TearDown() override {
    // Whole names: a name like "CON" or one that ends in a dot is a file too.
    for (const std::u16string& path : FDesktopFiles) DeleteFileW(W(LongPath(path)));
  }

  // A pack in the site's folder; its desktop copy is removed at the end.
  std::string PutPack(const std::string& name, const std::string& content) {
    // The site serves whatever file sits in its folder under the announced name. The desktop path
    // of that name is recorded because that is where a successful download lands.
    WriteTestFile(FSite.Folder() + u"\\" + TestWide(name), content);
    FDesktopFiles.push_back(Desktop(name));
    // The bytes are returned so that callers can compare them with the saved file and the download
    // stream.
    return content;
  }
  // A pack of one file of `size` bytes, signed with the key.
  std::string SignedPack(const std::string& name, size_t size, const std::string& privateKey) {
    // The signature is appended after the whole pack, and .value() throws if signing fails, so a
    // broken signer cannot produce an unsigned "signed" pack.
    std::string content = MakeTestPack({{"Veltrim.exe", SampleContent(size)}});
    return PutPack(name, content + MakePackSignature(content.data(), content.size(), privateKey).value());
  }
  // The default signer is the trusted key from SetUp.
  std::string SignedPack(const std::string& name, size_t size) { return SignedPack(name, size, FPrivate); }
  std::u16string Desktop(const std::string& name) { return DesktopFolder() + u"\\" + TestWide(name); }

  TTestSite FSite;
  TServerSettings FSettings;
  std::string FPrivate, FPublic;
  std::vector<std::u16string> FDesktopFiles;
};

}  // namespace

TEST_F(ServerClient, ValidSignedPackIsSavedOnTheDesktop) {
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 300000);
  TTestWindow window;
  // Stale bytes are placed in the stream first. The saved file matching the pack exactly shows the
  // stream was emptied before the download.
  window.DownloadStream().WriteBuffer("old", 3);
  std::u16string path = DownloadLatestPack(window, "8.0", FSettings);
  EXPECT_EQ(path, Desktop("VeltrimSetupPack_9.odb"));
  EXPECT_EQ(ReadTestFile(path), pack);
  // Status, progress up to the announced size, and the display emptied after.
  ASSERT_EQ(window.Statuses.size(), 1u);
  EXPECT_EQ(window.Statuses[0], "Pobieranie i zapis na pulpicie ..."_cp);
  EXPECT_TRUE(window.ProgressShown);
  EXPECT_GT(window.ProgressCalls, 0);
  // The announced size becomes the progress maximum. Received bytes reach it exactly, with no
  // extra or missing byte.
  EXPECT_EQ(window.Maximum, static_cast<int64_t>(pack.size()));
  EXPECT_EQ(window.LastReceived, static_cast<int64_t>(pack.size()));
  EXPECT_EQ(window.Position, 0);
  EXPECT_EQ(window.DownloadStream().Size(), 0);
  // One information request and one pack request, as the client describes itself.
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?command=PrintInfo&CurrentVersionName=8.0 | "), 1);
  // The " | " that ends each pattern stops a longer query from also matching. The agent and accept
  // fields appear on both requests, hence the count of 2.
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=8.0 | "), 1);
  EXPECT_EQ(FSite.CountRequests("| agent=Tarvelix | accept=image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"), 2);
}

// Blanks become %20 while '+' passes unchanged: "8.0 beta 2+x" goes out as "8.0%20beta%202+x".
TEST_F(ServerClient, BlanksInTheVersionNameAreSentEncoded) {
  SignedPack("VeltrimSetupPack_9.odb", 1000);
  TTestWindow window;
  EXPECT_NE(DownloadLatestPack(window, "8.0 beta 2+x", FSettings), u"");
  EXPECT_EQ(FSite.CountRequests("?command=PrintInfo&CurrentVersionName=8.0%20beta%202+x | "), 1);
  EXPECT_EQ(FSite.CountRequests("?CurrentVersionName=8.0%20beta%202+x | "), 1);
}

TEST_F(ServerClient, PacksThatAreNotAuthenticAreNotSaved) {
  const std::optional<TPackKeyPair> strangerKeys = GeneratePackKeyPair();
  ASSERT_TRUE(strangerKeys);
  const std::string stranger = strangerKeys->Private;
  const std::string pack = MakeTestPack({{"Veltrim.exe", SampleContent(4000)}});
  // The signature covers exactly the bytes given. Signing pack + "x" therefore yields a correct
  // signature over content that is not a valid pack followed by its trailer.
  auto signedBy = [](const std::string& content, const std::string& key) {
    return content + MakePackSignature(content.data(), content.size(), key).value();
  };
  // A missing or unknown signature is named as such; a pack damaged on the
  // way gets the download message, since trying again may help.
  const struct {
    const char* Name;
    std::string Query;
    // The bytes put on the site. The "pack=badsig" query makes the site change them on the way,
    // per the case name.
    std::string Served;
    TDownloadError Error;
    std::string Text;
  } cases[] = {
      {"unsigned", "", pack, TDownloadError::MissingSignature, MissingSignatureText},
      {"altered in transit", "pack=badsig", signedBy(pack, FPrivate), TDownloadError::BadSignature, DownloadFailedText},
      {"signed by another key", "", signedBy(pack, stranger), TDownloadError::UntrustedKey, UntrustedKeyText},
      {"bytes between the last entry and the trailer", "", signedBy(pack + "x", FPrivate),
       TDownloadError::BadSignature, DownloadFailedText},
      {"bytes after the trailer", "", signedBy(pack, FPrivate) + "x", TDownloadError::BadSignature,
       DownloadFailedText},
      {"not a pack", "", signedBy(SampleContent(4000), FPrivate), TDownloadError::BadSignature, DownloadFailedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // reset=1 clears the previous case's control queries before this case sets its own.
    FSite.Control("reset=1");
    if (!c.Query.empty()) FSite.Control(c.Query);
    // Rewrites the served file for each case. Repeated entries in FDesktopFiles only cause extra
    // failed deletions in TearDown.
    PutPack("VeltrimSetupPack_9.odb", c.Served);
    TMessageBoxRecorder boxes({IDOK});
    TTestWindow window;
    // The same final argument as in AVerifiedPackCanStayInTheDownloadStream, where a verified pack
    // stays in the stream. Here the stream must still end empty.
    const TPackDownload download = DownloadVerifiedPack(window, "8.0", FSettings, true);
    EXPECT_EQ(download.Error, c.Error);
    EXPECT_EQ(download.Path, u"");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, c.Text);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_FALSE(TestFileExists(Desktop("VeltrimSetupPack_9.odb")));
    // Nothing unverified is kept for the caller.
    EXPECT_EQ(window.DownloadStream().Size(), 0);
  }
}

TEST_F(ServerClient, ABuildWithoutTheSignersKeyNamesTheUntrustedKey) {
  // The build's own list (empty unless VELTRIM_TRUSTED_KEYS was given) never
  // holds a key made just now.
  FSettings.TrustedKeys = TServerSettings().TrustedKeys;
  SignedPack("VeltrimSetupPack_9.odb", 2000);
  TMessageBoxRecorder boxes({IDOK});
  TTestWindow window;
  // The final argument differs from the other cases, but the untrusted key is still reported as
  // UntrustedKey.
  EXPECT_EQ(DownloadVerifiedPack(window, "8.0", FSettings, false).Error, TDownloadError::UntrustedKey);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, UntrustedKeyText);
  // Guards against the key failure being folded into the generic download message.
  EXPECT_NE(boxes.Boxes()[0].Text, DownloadFailedText);
}

TEST_F(ServerClient, AVerifiedPackCanStayInTheDownloadStream) {
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 5000);
  TTestWindow window;
  const TPackDownload download = DownloadVerifiedPack(window, "8.0", FSettings, true);
  EXPECT_EQ(download.Error, TDownloadError::None);
  EXPECT_EQ(download.Status, 200);
  EXPECT_EQ(download.Path, Desktop("VeltrimSetupPack_9.odb"));
  // With the final argument true, the verified bytes stay in the stream and equal the saved file.
  EXPECT_EQ(std::string(window.DownloadStream().Memory(), static_cast<size_t>(window.DownloadStream().Size())), pack);
  EXPECT_EQ(ReadTestFile(download.Path), pack);
}

TEST_F(ServerClient, ErrorPagesAreFailedAttempts) {
  // Each answer comes with a body, as a real error page does; only the status
  // tells it apart.
  SignedPack("VeltrimSetupPack_9.odb", 3000);
  // Info and pack request counts per case. Three requests on the failing side and none or one
  // elsewhere show that each request gets three attempts, and the pack is never asked for while
  // the information fails.
  const struct {
    std::string Query;
    std::string Text;
    int Status;
    int InfoRequests, PackRequests;
  } cases[] = {
      // An error page without "|" once read as "nothing newer".
      {"info=raw&info_text=404 Not Found&info_status=404", UnavailableText, 404, 3, 0},
      // Even a body that reads as a pack announcement.
      {"info_status=500", UnavailableText, 500, 3, 0},
      {"info_status=302", UnavailableText, 302, 3, 0},
      // The pack's own bytes, of the announced size, under an error status.
      {"pack_status=500", DownloadFailedText, 500, 1, 3},
      {"pack_status=404", DownloadFailedText, 404, 1, 3},
      {"pack_status=203", DownloadFailedText, 203, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    FSite.Control("reset=1");
    FSite.Control(c.Query);
    // Counts are taken before each case and compared after, so the check does not depend on
    // whether reset clears the request log.
    const int info = FSite.CountRequests("?command=PrintInfo&");
    const int packs = FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=");
    TMessageBoxRecorder boxes({IDOK});
    TTestWindow window;
    const TPackDownload download = DownloadVerifiedPack(window, "8.0", FSettings, true);
    EXPECT_EQ(download.Error, TDownloadError::HttpStatus);
    // The reported status is the one the server sent. Even 203, a success class, fails, because
    // only 200 is taken.
    EXPECT_EQ(download.Status, c.Status);
    EXPECT_EQ(download.Path, u"");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, c.Text);
    EXPECT_EQ(FSite.CountRequests("?command=PrintInfo&") - info, c.InfoRequests);
    EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=") - packs, c.PackRequests);
    EXPECT_FALSE(TestFileExists(Desktop("VeltrimSetupPack_9.odb")));
    EXPECT_EQ(window.DownloadStream().Size(), 0);
  }
}

TEST_F(ServerClient, AFailedReportIsRetried) {
  // Every report gets a 500, so the count of 3 is the report's full number of attempts.
  FSite.Control("report_status=500");
  THttpClient http1(nullptr);
  NotifyWebSite(http1, "SuccessfulInstall", FSettings);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/PostInstall.php?command=SuccessfulInstall | "), 3);
}

TEST_F(ServerClient, WrongSizedBodiesFailEveryAttempt) {
  // A body shorter or longer than the announced size, or no body, counts as a failed attempt. Each
  // mode uses all three attempts.
  for (const char* mode : {"pack=short", "pack=long", "pack=none"}) {
    SCOPED_TRACE(mode);
    FSite.Control("reset=1");
    FSite.Control(mode);
    // Re-put after reset so every mode serves the same signed pack.
    SignedPack("VeltrimSetupPack_9.odb", 20000);
    int before = FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=");
    TMessageBoxRecorder boxes({IDOK});
    TTestWindow window;
    EXPECT_EQ(DownloadLatestPack(window, "8.0", FSettings), u"");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, DownloadFailedText);
    EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=") - before, 3);
    EXPECT_FALSE(TestFileExists(Desktop("VeltrimSetupPack_9.odb")));
  }
}

TEST_F(ServerClient, StallLongerThanTheIdleLimitFailsEachAttempt) {
  // A 4 s stall outlasts the idle limit, so each of the three attempts is abandoned midway.
  FSite.Control("pack=stall&stall_seconds=4");
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 200000);
  TMessageBoxRecorder boxes({IDOK});
  TTestWindow window;
  EXPECT_EQ(DownloadLatestPack(window, "8.0", FSettings), u"");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, DownloadFailedText);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=8.0 | "), 3);
  // Half the pack arrived before each stall.
  EXPECT_EQ(window.LastReceived, static_cast<int64_t>(pack.size() / 2));
  EXPECT_FALSE(TestFileExists(Desktop("VeltrimSetupPack_9.odb")));
}

TEST_F(ServerClient, SlowDripNeverTimesOut) {
  // Six chunks 0.4 s apart: longer in all than the idle limit, never idle that long.
  FSite.Control("pack=drip&drip_bytes=700&drip_seconds=0.4");
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 4000);
  TTestWindow window;
  std::u16string path = DownloadLatestPack(window, "8.0", FSettings);
  EXPECT_EQ(path, Desktop("VeltrimSetupPack_9.odb"));
  EXPECT_EQ(ReadTestFile(path), pack);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=8.0 | "), 1);
  // At least one progress call per chunk arrives.
  EXPECT_GE(window.ProgressCalls, 6);
}

TEST_F(ServerClient, InformationAnswersThatStopTheDownload) {
  const struct {
    std::string Query;
    std::string Text;
    UINT Icon;
  } cases[] = {
      {"info=none", UnavailableText, MB_ICONWARNING},
      {"info=empty", UnavailableText, MB_ICONWARNING},
      {"info=raw&info_text=12|", NoNewerText, MB_ICONINFORMATION},
      {"info=raw&info_text=|||", NoNewerText, MB_ICONINFORMATION},
      {"info=raw&info_text=VeltrimSetupPack_9.odb", NoNewerText, MB_ICONINFORMATION},
      // Answers that announce something unusable: nothing is fetched.
      {"info=raw&info_text=abc|VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=-5|VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=99999999999|VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=104|..", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=104|.", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=104|..\\VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=104|sub/VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
      {"info=raw&info_text=104|C:VeltrimSetupPack_9.odb", DownloadFailedText, MB_ICONWARNING},
  };
  // A valid pack is on the site, so any fetch would succeed. The unchanged pack request count is
  // what proves none was made.
  SignedPack("VeltrimSetupPack_9.odb", 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Query);
    FSite.Control("reset=1");
    FSite.Control(c.Query);
    int packRequests = FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName=");
    TMessageBoxRecorder boxes({IDOK});
    TTestWindow window;
    EXPECT_EQ(DownloadLatestPack(window, "8.0", FSettings), u"");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, c.Text);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_OK | c.Icon));
    // No pack request in any case: every stop happens at the information answer.
    EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/GetLatest.php?CurrentVersionName="), packRequests);
    EXPECT_FALSE(TestFileExists(Desktop("VeltrimSetupPack_9.odb")));
  }
}

TEST_F(ServerClient, MessagesAreTranslated) {
  // Every text that goes through translation gets "EN:" in front, so both the box and the status
  // show whether they were translated.
  SetTextTranslationHook([](const std::string& text) { return "EN:" + text; });
  FSite.Control("info=empty");
  TMessageBoxRecorder boxes({IDOK});
  TTestWindow window;
  EXPECT_EQ(DownloadLatestPack(window, "8.0", FSettings), u"");
  // The hook is removed before any ASSERT, so a failed check cannot leave it installed for later
  // tests.
  SetTextTranslationHook(nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, "EN:" + UnavailableText);
  EXPECT_EQ(window.Statuses.at(0), "EN:" + "Pobieranie i zapis na pulpicie ..."_cp);
}

TEST_F(ServerClient, ReportsReachTheSite) {
  THttpClient http1(nullptr);
  for (const char* command : {"SuccessfulInstall", "SuccessfulUpdate", "SuccessfulUnInstall"})
    NotifyWebSite(http1, command, FSettings);
  // One request per command, each carrying the client's agent name.
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/PostInstall.php?command=SuccessfulInstall | agent=Tarvelix"), 1);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/PostInstall.php?command=SuccessfulUpdate | agent=Tarvelix"), 1);
  EXPECT_EQ(FSite.CountRequests("GET /SetupPacks/PostInstall.php?command=SuccessfulUnInstall | agent=Tarvelix"), 1);
}

TEST_F(ServerClient, HttpGetTextTakesOnlyAnAnswerWithStatus200) {
  THttpClient client(nullptr);
  std::string text;
  // The fourth argument is the attempt count; the request tallies below bear this out.
  EXPECT_TRUE(HttpGetText(client, FSite.Address() + "/veltrim_eula.html?lang=en", 1, &text, FSettings.Timings));
  EXPECT_EQ(text, "{\\rtf1 Veltrim EULA}");
  // A missing page has a body, but it is not the answer asked for.
  text = "untouched";
  const THttpOutcome missing = HttpRequestText(client, FSite.Address() + "/no such page", 2, &text, FSettings.Timings);
  EXPECT_EQ(missing.Error, TDownloadError::HttpStatus);
  EXPECT_EQ(missing.Status, 404);
  // A failed request leaves the output text as it was, and the 404 page body is not copied into
  // it.
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(HttpGetText(client, FSite.Address() + "/no such page", 1, &text, FSettings.Timings));
  // Two attempts from HttpRequestText plus one from HttpGetText give 3. The blanks in the path go
  // out as %20.
  EXPECT_EQ(FSite.CountRequests("GET /no%20such%20page | "), 3);
  // The client ends idle after failures and can serve the next request.
  EXPECT_TRUE(client.Ready());
}

TEST(HttpClientUnreachable, NoServerFailsEveryAttempt) {
  // A port that was free a moment ago: nothing listens there.
  std::string address;
  {
    // The site lives only inside this block. Its port is taken, then freed when the site is
    // destroyed at the closing brace.
    TTestSite site;
    address = site.Address();
  }
  // Gives the closed listener time to go away before the connection attempts.
  Sleep(300);
  THttpClient client(nullptr);
  TMemoryStream stream;
  THttpTimings timings = TestTimings();
  // Three attempts with an expected size of 10; no server answers, so all of them fail.
  EXPECT_FALSE(HttpGet(client, address + "/SetupPacks/GetLatest.php?CurrentVersionName=1", stream, 3, nullptr, 10,
                       timings));
  EXPECT_TRUE(client.Ready());
  const THttpOutcome outcome = HttpRequest(client, address + "/", stream, 1, nullptr, 0, timings);
  // No HTTP answer arrived, so the status stays 0 and the error is a connection error.
  EXPECT_EQ(outcome.Error, TDownloadError::Connection);
  EXPECT_EQ(outcome.Status, 0);
}

TEST_F(ServerClient, TwoClientsShareTheMessageLoop) {
  // HTTP2 fetches the licence text while HTTP1's download runs; both move on
  // in the same loop.
  FSite.Control("pack=drip&drip_bytes=2000&drip_seconds=0.2");
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 6000);
  THttpClient http1(nullptr), http2(nullptr);
  http1.SetName("HTTP1");
  http2.SetName("HTTP2");
  TMemoryStream licence;
  http2.SetURL(FSite.Address() + "/veltrim_eula.html?lang=pl");
  http2.SetRcvdStream(&licence);
  // Starts http2 without waiting. The next line shows it is still busy when http1 begins.
  http2.GetASync();
  EXPECT_FALSE(http2.Ready());
  TMemoryStream stream;
  // The dripping pack keeps http1 waiting for about three 0.2 s gaps. The loop that drives it also
  // has to finish http2's request.
  EXPECT_TRUE(HttpGet(http1, FSite.Address() + "/SetupPacks/GetLatest.php?CurrentVersionName=8.0", stream, 1, nullptr, static_cast<int64_t>(pack.size()),
                      FSettings.Timings));
  EXPECT_EQ(std::string(stream.Memory(), static_cast<size_t>(stream.Size())), pack);
  EXPECT_TRUE(http2.Ready());
  EXPECT_TRUE(http2.LastRequestSucceeded());
  EXPECT_EQ(std::string(licence.Memory(), static_cast<size_t>(licence.Size())), "{\\rtf1 Veltrim EULA}");
}

namespace {

// A control query's value with every byte but letters and digits encoded.
std::string QueryValue(const std::string& text) {
  // Percent-encodes every byte except ASCII letters and digits, using upper-case hex. For example,
  // "104|.." becomes "104%7C%2E%2E".
  static const char hex[] = "0123456789ABCDEF";
  std::string encoded;
  // The byte is read as unsigned char, so bytes of 0x80 and above index the table correctly: 0xC3
  // gives "%C3".
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      // High nibble first, then low nibble.
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  return encoded;
}

}  // namespace

TEST_F(ServerClient, TheDesktopNameIsTheInstallersOwn) {
  // The announced name comes unsigned: it only gives the saved name its
  // version, and never names a folder, a device, another kind of file or a
  // file that the shell reads by itself. An empty expectation: refused.
  const std::string pid = std::to_string(GetCurrentProcessId());
  // An empty Saved means the announcement is refused. Otherwise the client prefixes
  // "VeltrimSetupPack_" unless it is already there, turns control bytes and blanks into '_', and
  // adds ".vsp" unless the name ends in .odb or .vsp in any case. Example: "VeltrimSetupPack_9.odb
  // " becomes "..._9.odb_", whose ending is not an allowed extension, giving "..._9.odb_.vsp". For
  // the long name, 17 prefix chars plus MaxDesktopPackName - 21 letters plus 4 for ".odb" come to
  // exactly MaxDesktopPackName.
  const struct {
    std::string Announced;
    std::string Saved;
  } cases[] = {
      {"..\\..\\x", ""},
      {"C:\\Windows\\x", ""},
      {"VeltrimSetupPack_9.odb:stream", ""},
      {"desktop.ini", "VeltrimSetupPack_desktop.ini.vsp"},
      {"VeltrimSetupPack_9\x01\x1f\t.odb", "VeltrimSetupPack_9___.odb"},
      {"VeltrimSetupPack 9 beta.odb", "VeltrimSetupPack_9_beta.odb"},
      {"VeltrimSetupPack_9.lnk", "VeltrimSetupPack_9.lnk.vsp"},
      {"VeltrimSetupPack_9.url", "VeltrimSetupPack_9.url.vsp"},
      {"VeltrimSetupPack_9.odb.", "VeltrimSetupPack_9.odb..vsp"},
      {"VeltrimSetupPack_9.odb ", "VeltrimSetupPack_9.odb_.vsp"},
      {"CON", "VeltrimSetupPack_CON.vsp"},
      {"nul.VeltrimSetupPack.vsp", "VeltrimSetupPack_nul.VeltrimSetupPack.vsp"},
      {"Veltrim.exe", "VeltrimSetupPack_Veltrim.exe.vsp"},
      {"VeltrimSetupPack_9_" + pid + ".ODB", "VeltrimSetupPack_9_" + pid + ".ODB"},
      {"VeltrimSetupPack_9_" + pid + ".vsp", "VeltrimSetupPack_9_" + pid + ".vsp"},
      {std::string(300, 'a') + ".odb", "VeltrimSetupPack_" + std::string(MaxDesktopPackName - 21, 'a') + ".odb"},
  };
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Announced);
    // Whatever the desktop held before stays; what this case may write goes.
    for (const std::string& name : {c.Announced, c.Saved})
      if (!name.empty() && name.find_first_of("\\:") == std::string::npos && !TestFileExists(Desktop(name)))
        FDesktopFiles.push_back(Desktop(name));
    if (!c.Saved.empty()) {
      // The name function is checked directly only for names it accepts; refused ones are checked
      // through the download below.
      EXPECT_EQ(DesktopPackName(c.Announced), c.Saved);
    }
    FSite.Control("reset=1");
    // The announcement is "size|name" with the real pack size. It is encoded so that blanks,
    // control bytes and '|' reach the site unchanged.
    FSite.Control("info=raw&info_text=" + QueryValue(std::to_string(pack.size()) + "|" + c.Announced));
    TMessageBoxRecorder boxes({IDOK});
    TTestWindow window;
    const std::u16string path = DownloadLatestPack(window, "8.0", FSettings);
    if (c.Saved.empty()) {
      EXPECT_EQ(path, u"");
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].Text, DownloadFailedText);
    } else {
      EXPECT_EQ(path, Desktop(c.Saved));
      EXPECT_EQ(ReadTestFile(path), pack);
      EXPECT_TRUE(boxes.Boxes().empty());
      // The saved copy is deleted at once so it cannot sit in the way of a later case's name.
      DeleteFileW(W(path));
    }
  }
}

TEST_F(ServerClient, FilesOnTheDesktopKeepTheirBytes) {
  // A file of the pack's name that the installer did not write stays as it
  // is, even one that is a link to a file elsewhere; the pack takes the next
  // free name. A file with the pack's very bytes is the pack already.
  TTestFolder work("vdesk");
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string pack = SignedPack("VeltrimSetupPack_9.odb", 3000);
  // own is a user's file under the pack's name, linked a symbolic link to a file elsewhere, and
  // dangling a link to nothing.
  const std::string own = "VeltrimSetupPack_own" + pid;
  const std::string linked = "VeltrimSetupPack_linked" + pid;
  const std::string dangling = "VeltrimSetupPack_dangling" + pid;
  // Every name the downloads may create is recorded first, so TearDown removes them even if a
  // check fails.
  for (const std::string& name : {own + ".odb", own + " (2).odb", own + " (3).odb", linked + ".odb",
                                  linked + " (2).odb", dangling + " (2).odb", "VeltrimSetupPack_notes" + pid + ".txt.vsp"})
    FDesktopFiles.push_back(Desktop(name));
  const std::string notes = "notes" + pid + ".txt";
  FDesktopFiles.push_back(WriteTestFile(Desktop(notes), "the user's notes"));
  WriteTestFile(Desktop(own + ".odb"), "the user's own file");
  const std::u16string outside = WriteTestFile(work / "outside.txt", "a file elsewhere");
  // Links may be refused by the host. The link cases below run only when the link was made.
  const bool link = MakeHostSymbolicLink(Desktop(linked + ".odb"), outside);
  const std::u16string nowhere = work / "nowhere.txt";
  const bool danglingLink = MakeHostSymbolicLink(Desktop(dangling + ".odb"), nowhere);

  const auto download = [&](const std::string& announced) {
    FSite.Control("reset=1");
    FSite.Control("info=raw&info_text=" + QueryValue(std::to_string(pack.size()) + "|" + announced));
    TMessageBoxRecorder boxes;
    TTestWindow window;
    return DownloadLatestPack(window, "8.0", FSettings);
  };
  // notes.txt is not a pack name, so the prefix and ".vsp" keep the download off the user's notes.
  EXPECT_EQ(download(notes), Desktop("VeltrimSetupPack_notes" + pid + ".txt.vsp"));
  EXPECT_EQ(ReadTestFile(Desktop(notes)), "the user's notes");

  // own.odb holds other bytes, so the pack takes " (2)", the next free name.
  EXPECT_EQ(download(own + ".odb"), Desktop(own + " (2).odb"));
  EXPECT_EQ(ReadTestFile(Desktop(own + ".odb")), "the user's own file");
  EXPECT_EQ(ReadTestFile(Desktop(own + " (2).odb")), pack);
  // The same pack again: the copy already there serves.
  EXPECT_EQ(download(own + ".odb"), Desktop(own + " (2).odb"));
  // No " (3)" was written: the existing copy with identical bytes was returned instead.
  EXPECT_FALSE(TestFileExists(Desktop(own + " (3).odb")));
  EXPECT_EQ(ReadTestFile(Desktop(own + ".odb")), "the user's own file");

  if (link) {
    // A link counts as taken even though it points elsewhere. The pack goes to " (2)" and the
    // target keeps its bytes.
    EXPECT_EQ(download(linked + ".odb"), Desktop(linked + " (2).odb"));
    EXPECT_EQ(ReadTestFile(outside), "a file elsewhere");
    EXPECT_EQ(ReadTestFile(Desktop(linked + " (2).odb")), pack);
    RemoveLink(Desktop(linked + ".odb"));
  }
  if (danglingLink) {
    // A link that leads nowhere yet would have the pack written outside the
    // desktop.
    EXPECT_EQ(download(dangling + ".odb"), Desktop(dangling + " (2).odb"));
    // Nothing was created at the link's target.
    EXPECT_FALSE(TestFileExists(nowhere));
    RemoveLink(Desktop(dangling + ".odb"));
  }
}
