/*
 * Runs the test web site as a host Python process over a fresh /tmp folder for one test. The
 * constructor starts the script on that folder, waits for it to write its port file and forms the
 * loopback address from it. Control and the destructor talk to the site over HTTP with the short
 * test timings, the destructor asking it to quit before the folder is removed. Requests and
 * CountRequests read requests.log from the folder.
 */
#include "TestSite.h"

#include <windows.h>

#include <stdexcept>

#include "TestSupport.h"
#include "common/Files.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

#ifndef VELTRIM_SITE_SCRIPT
#error "VELTRIM_SITE_SCRIPT must name the script of the test web site"
#endif

// The host's own process id of this program (Wine's process ids are its own).

namespace {

// A host path as seen on Wine's Z: drive: "/tmp/x" becomes "Z:\tmp\x".
std::u16string WindowsPathOf(const std::string& unixPath) {
  std::u16string path = u"Z:" + Utf8ToWide(unixPath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

}  // namespace

THttpTimings TestTimings() {
  THttpTimings timings;
  timings.IdleLimitMs = 1000;
  timings.RetryPauseMs = 200;
  return timings;
}

TTestSite::TTestSite() : FClient(std::make_unique<THttpClient>(nullptr)) {
  static int counter = 0;
  // The counter keeps apart sites of one process; the id and tick count keep apart other runs.
  FUnixFolder = "/tmp/veltrim-site-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) +
                "-" + std::to_string(++counter);
  FFolder = WindowsPathOf(FUnixFolder);
  if (!CreateDirectoryW(W(FFolder), nullptr)) throw std::runtime_error("cannot create " + FUnixFolder);
  // The site stops by itself when this process ends, or after five minutes.
  std::string command = "/usr/bin/python3 " + std::string(VELTRIM_SITE_SCRIPT) + " --root " + FUnixFolder +
                        " --port-file " + FUnixFolder + "/port --lifetime 300 --parent-pid " +
                        std::to_string(HostProcessId());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start the test web site");
  // The site ends by itself; its handles are only closed.
  const TProcessHandles site(process);
  const std::u16string portFile = FFolder + u"\\port";
  // Up to 200 waits of 50 ms, ten seconds, then one read, which gives "<missing>" if the file
  // never came.
  for (int wait = 0; wait < 200 && !TestFileExists(portFile); ++wait) Sleep(50);
  std::string port = ReadTestFile(portFile);
  while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
  if (port.empty() || port == "<missing>") throw std::runtime_error("the test web site did not start");
  FAddress = "http://127.0.0.1:" + port;
}

TTestSite::~TTestSite() {
  HttpGetText(*FClient, FAddress + "/__quit", 1, nullptr, TestTimings());
  DeleteFolderContents(FFolder, true);
  RemoveDirectoryW(W(FFolder));
}

void TTestSite::Control(const std::string& query) {
  std::string answer;
  if (!HttpGetText(*FClient, FAddress + "/__control?" + query, 1, &answer, TestTimings()) || answer != "OK")
    throw std::runtime_error("the test web site refused " + query);
}

std::string TTestSite::Requests() const {
  std::string log = ReadTestFile(FFolder + u"\\requests.log");
  return log == "<missing>" ? std::string() : log;
}

int TTestSite::CountRequests(const std::string& text) const {
  std::string log = Requests();
  int count = 0;
  // Searching again from at + 1 counts overlapping matches too: "aa" occurs twice in "aaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}
