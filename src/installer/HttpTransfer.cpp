// libcurl's multi interface behind a plain C++ interface (no <windows.h>).
#include "HttpTransfer.h"

#include <chrono>

// winegcc defines the Windows macros; libcurl must see the host it runs on.
#include "common/HostHeadersBegin.h"
#include <curl/curl.h>
#include "common/HostHeadersEnd.h"

namespace {

// Large reads keep the number of callbacks per pump low on fast links.
constexpr long ReceiveBufferSize = 512 * 1024;

struct TCurlGlobal {
  TCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void EnsureCurl() { static TCurlGlobal global; }

}  // namespace

struct THttpTransfer::TState {
  CURLM* Multi = nullptr;
  CURL* Easy = nullptr;
  curl_slist* Headers = nullptr;
  char Error[CURL_ERROR_SIZE] = {};

  ~TState() {
    if (Multi && Easy) curl_multi_remove_handle(Multi, Easy);
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);
    if (Headers) curl_slist_free_all(Headers);
  }
};

THttpTransfer::THttpTransfer() = default;
THttpTransfer::~THttpTransfer() = default;

size_t THttpTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<THttpTransfer*>(self);
  size_t length = size * count;
  transfer->FReceived = true;
  if (!transfer->FSink) return length;
  return transfer->FSink(data, length);
}

bool THttpTransfer::Start(const TRequest& request, TDataSink sink) {
  Abort();
  EnsureCurl();
  FErrorText.clear();
  FSucceeded = false;
  FStatusCode = 0;
  auto state = std::make_unique<TState>();
  state->Multi = curl_multi_init();
  state->Easy = curl_easy_init();
  if (!state->Multi || !state->Easy) {
    FErrorText = "libcurl could not be initialised";
    return false;
  }
  CURL* easy = state->Easy;
  std::string accept = "Accept: " + request.Accept;
  state->Headers = curl_slist_append(nullptr, accept.c_str());
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, request.URL.c_str()) == CURLE_OK;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state->Error);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, request.UserAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state->Headers);
  // No proxy, whatever the environment says.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THttpTransfer::WriteCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  if (!ok || curl_multi_add_handle(state->Multi, easy) != CURLM_OK) {
    FErrorText = state->Error[0] ? state->Error : "the request was refused";
    return false;
  }
  FState = std::move(state);
  FSink = std::move(sink);
  FRunning = true;
  return true;
}

void THttpTransfer::Finish(int code) {
  FRunning = false;
  FSucceeded = code == CURLE_OK;
  long status = 0;
  if (FState && curl_easy_getinfo(FState->Easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
    FStatusCode = static_cast<int>(status);
  if (!FSucceeded)
    FErrorText = FState && FState->Error[0] ? FState->Error : curl_easy_strerror(static_cast<CURLcode>(code));
}

void THttpTransfer::Pump(int budgetMs) {
  if (!FRunning || !FState) return;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    FReceived = false;
    int running = 0;
    CURLMcode result = curl_multi_perform(FState->Multi, &running);
    if (result != CURLM_OK) {
      FErrorText = curl_multi_strerror(result);
      FRunning = false;
      FSucceeded = false;
      return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(FState->Multi, &queued)) {
      if (message->msg == CURLMSG_DONE) Finish(message->data.result);
    }
    if (running == 0 && FRunning) Finish(CURLE_OK);
    if (!FRunning) return;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const long long left = budgetMs - spent.count();
    if (left <= 0) return;
    // Nothing waiting on the connection: wait for it for the rest of the
    // budget instead of leaving it idle until the next pump. On a fast link
    // the data then flows for the whole budget, not only while the socket's
    // buffer holds what arrived since the last pump.
    if (!FReceived) {
      int ready = 0;
      if (curl_multi_poll(FState->Multi, nullptr, 0, static_cast<int>(left), &ready) != CURLM_OK) return;
    }
  }
}

void THttpTransfer::Abort() {
  FState.reset();
  FSink = nullptr;
  FRunning = false;
}
