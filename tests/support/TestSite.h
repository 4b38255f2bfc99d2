// The test web site (tools/veltrim-site) on a free loopback port, started
// for one test and stopped with it.
#pragma once

#include <memory>
#include <string>

#include "installer/HttpClient.h"
#include "installer/ServerClient.h"

class TTestSite {
public:
  TTestSite();
  ~TTestSite();
  TTestSite(const TTestSite&) = delete;
  TTestSite& operator=(const TTestSite&) = delete;

  // "http://127.0.0.1:port".
  const std::string& Address() const { return FAddress; }
  // The site's folder of packs, as a Windows path.
  const std::u16string& Folder() const { return FFolder; }
  // Sets failure switches ("pack=stall&stall_seconds=5").
  void Control(const std::string& query);
  // Every request the site received, one "GET path | agent=... | accept=..." a line.
  std::string Requests() const;
  // How many received requests contain the text.
  int CountRequests(const std::string& text) const;

private:
  std::string FUnixFolder, FAddress;
  std::u16string FFolder;
  std::unique_ptr<THttpClient> FClient;
};

// Short waits for tests; production keeps the real ones.
THttpTimings TestTimings();
