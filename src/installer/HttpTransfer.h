// One HTTP GET on WinHTTP, moved on step by step by its owner (the HTTP
// client component pumps it from the message loop). A worker thread of the
// transfer's own makes the WinHTTP calls and collects the body; the sink gets
// it on the owner's thread, inside Pump. This header keeps <windows.h> away
// from its users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class THttpTransfer {
public:
  // Receives each chunk of the body; returns how many bytes it took (fewer
  // than offered ends the transfer as failed). Must not throw.
  using TDataSink = std::function<size_t(const char* data, size_t length)>;

  struct TRequest {
    std::string URL;
    std::string UserAgent;
    std::string Accept;
    // The longest wait for the connection, for the answer's headers and,
    // once the body flows, for each further piece of it.
    int TimeoutMs = 30000;
  };

  THttpTransfer();
  ~THttpTransfer();
  THttpTransfer(const THttpTransfer&) = delete;
  THttpTransfer& operator=(const THttpTransfer&) = delete;

  // Starts a GET (aborting any transfer under way); false when the request
  // cannot even be made (an address WinHTTP cannot take, for one): the
  // transfer is then not running and ErrorText() says why.
  bool Start(const TRequest& request, TDataSink sink);
  // Moves the transfer on for about budgetMs milliseconds at most, waiting
  // for the connection whenever no data is at hand, so that a fast link is
  // read for the whole budget; returns at once when the transfer ends.
  void Pump(int budgetMs);
  bool Running() const { return FRunning; }
  // After the end: whether the transfer completed without a transport error,
  // with the whole body the server announced.
  bool Succeeded() const { return FSucceeded; }
  // The HTTP status of the last answer (after redirects); 0 when no answer
  // came.
  int StatusCode() const { return FStatusCode; }
  // How the last transfer failed (empty while none failed).
  const std::string& ErrorText() const { return FErrorText; }
  // Ends the transfer under way; the sink is not called again. The worker
  // closes the connection as soon as its WinHTTP call under way returns (at
  // once on a live link, after TimeoutMs at most on a silent one).
  void Abort();

  struct TState;

private:
  bool Deliver(const char* data, size_t length);
  void Fail(const std::string& text);

  std::shared_ptr<TState> FState;
  TDataSink FSink;
  std::vector<char> FChunk;  // the chunk the sink gets, reused
  bool FRunning = false;
  bool FSucceeded = false;
  int FStatusCode = 0;
  std::string FErrorText;
};
