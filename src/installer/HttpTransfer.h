// One HTTP GET on libcurl's multi interface, moved on step by step by its
// owner (the HTTP client component pumps it from the message loop). This
// header and its source never see <windows.h>: libcurl's socket headers clash
// with the system's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class THttpTransfer {
public:
  // Receives each chunk of the body; returns how many bytes it took (fewer
  // than offered ends the transfer as failed). Must not throw.
  using TDataSink = std::function<size_t(const char* data, size_t length)>;

  struct TRequest {
    std::string URL;
    std::string UserAgent;
    std::string Accept;
  };

  THttpTransfer();
  ~THttpTransfer();
  THttpTransfer(const THttpTransfer&) = delete;
  THttpTransfer& operator=(const THttpTransfer&) = delete;

  // Starts a GET (aborting any transfer under way); false when libcurl
  // refuses the request (the transfer is then not running).
  bool Start(const TRequest& request, TDataSink sink);
  // Moves the transfer on for about budgetMs milliseconds at most, waiting
  // on the connection whenever no data is at hand, so that a fast link is
  // read for the whole budget; returns at once when the transfer ends.
  void Pump(int budgetMs);
  bool Running() const { return FRunning; }
  // After the end: whether the transfer completed without a transport error.
  bool Succeeded() const { return FSucceeded; }
  // The HTTP status of the last answer (after redirects); 0 when no answer
  // came.
  int StatusCode() const { return FStatusCode; }
  // libcurl's text for the way the last transfer ended (empty while none ended).
  const std::string& ErrorText() const { return FErrorText; }
  // Ends the transfer under way and closes its connection.
  void Abort();

private:
  struct TState;
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  void Finish(int code);

  std::unique_ptr<TState> FState;
  TDataSink FSink;
  bool FRunning = false;
  bool FSucceeded = false;
  bool FReceived = false;
  int FStatusCode = 0;
  std::string FErrorText;
};
