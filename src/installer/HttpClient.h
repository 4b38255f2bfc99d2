// The installer's HTTP client component: asynchronous GET requests run on the
// user-interface thread and moved on by its message loop. Set the address,
// the stream that receives the body and the document-data handler, start the
// request, then ask Ready() while the loop runs; Abort() ends a request and
// closes its connection.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "classlib/TComponent.h"

class TStream;
class THttpTransfer;

class THttpClient : public TComponent {
public:
  // Told after each chunk of the body has been written to the receive stream.
  using TDocDataEvent = std::function<void(THttpClient& sender, const char* data, int64_t length)>;

  explicit THttpClient(TComponent* owner);
  ~THttpClient() override;

  const std::string& URL() const { return FURL; }
  void SetURL(const std::string& url) { FURL = url; }
  // The stream that receives the body (borrowed; may be none).
  TStream* RcvdStream() const { return FRcvdStream; }
  void SetRcvdStream(TStream* stream) { FRcvdStream = stream; }
  TDocDataEvent OnDocData;

  std::string Agent = "Tarvelix";
  std::string Accept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
  // No proxy host; the port is kept only as the preset value.
  std::string Proxy;
  std::string ProxyPort = "80";
  bool NoCache = false;
  std::string ContentTypePost = "application/x-www-form-urlencoded";
  // The most body bytes a request may receive (0: no limit). One byte past
  // the limit is still written, so that the stream shows the excess, and the
  // request then ends as failed.
  int64_t ReceiveLimit = 0;

  // Starts a GET of URL() (ending any request in progress). A request that
  // cannot even start leaves the client ready.
  void GetASync();
  // No request in progress.
  bool Ready() const;
  // Bytes of the body received by the current or last request.
  int64_t RcvdCount() const { return FRcvdCount; }
  // Whether the last request ended without a transport or stream error
  // (a completed transfer counts whatever the HTTP status).
  bool LastRequestSucceeded() const { return FSucceeded; }
  // The HTTP status of the last request's answer; 0 while none came.
  int StatusCode() const { return FStatusCode; }
  // Ends the request in progress and closes the connection.
  void Abort();
  void Close() { Abort(); }

  // Moves the request on; called from the component's timer in the message
  // loop, and usable by callers that wait without one.
  void Pump();
  // Moves the request on for at most budgetMs milliseconds, waiting on the
  // connection while no data is at hand; returns at once when the request
  // ends. For callers that wait for the request: the link stays busy while
  // they wait, and the component's timer leaves the request to them for as
  // long as they pump it.
  void Pump(int budgetMs);

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Whether a pump ended less than a timer period ago.
  bool PumpedRecently() const;
  size_t Receive(const char* data, size_t length);
  void StopTimer();
  void EndRequest();

  std::string FURL;
  TStream* FRcvdStream = nullptr;
  std::unique_ptr<THttpTransfer> FTransfer;
  HWND FWindow = nullptr;
  bool FTimerOn = false;
  bool FSucceeded = false;
  bool FStreamFailed = false;
  int64_t FRcvdCount = 0;
  int FStatusCode = 0;
  DWORD FLastPumpEnd = 0;
  bool FPumped = false;
};
