// WinHTTP behind a plain C++ interface.
//
// A worker thread per transfer makes every WinHTTP call, synchronously, on
// handles that only it sees; it stages the body in a bounded buffer that the
// owner's Pump hands to the sink. The owner never touches a WinHTTP handle,
// so ending a transfer races with no call on one: Abort raises a flag,
// and the worker, which shares nothing with the owner but its reference to
// the transfer's state, closes its handles when its call under way returns.
// Each read asks only for what WinHTTP has at hand, so a slow server's bytes
// reach the sink as they come.
#include "HttpTransfer.h"

#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <new>
#include <system_error>
#include <thread>

namespace {

// The most the worker reads at once and the most it stages before it waits
// for the owner: the body reaches the sink in pieces of 4 MiB at most. The
// owner is woken once HandOverSize bytes are staged (or at the end), and
// otherwise takes what is staged when its pump's budget is spent: on a fast
// link the threads do not wake each other for every small read.
constexpr DWORD ReadSize = 256 * 1024;
constexpr size_t StageLimit = 4 * 1024 * 1024;
constexpr size_t HandOverSize = 512 * 1024;
constexpr DWORD MaxRedirects = 5;

enum class TStage { Sending, Answering, Receiving };

// An 8-bit text as UTF-16, byte for byte (header values).
std::wstring Widen(const std::string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (unsigned char c : text) wide.push_back(c == '\r' || c == '\n' ? L' ' : static_cast<wchar_t>(c));
  return wide;
}

// The address as WinHTTP takes it: bytes outside printable ASCII are
// percent-encoded, so that no code page decides what is sent.
std::wstring AddressText(const std::string& url) {
  static const char Hex[] = "0123456789ABCDEF";
  std::wstring wide;
  wide.reserve(url.size());
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F) {
      wide.push_back(L'%');
      wide.push_back(static_cast<wchar_t>(Hex[c >> 4]));
      wide.push_back(static_cast<wchar_t>(Hex[c & 15]));
    } else {
      wide.push_back(static_cast<wchar_t>(c));
    }
  }
  return wide;
}

std::string Reason(DWORD error, int timeoutMs) {
  switch (error) {
    // Wine passes on some of its sockets' errors as they are.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return "timed out: nothing came from the server for " + std::to_string(timeoutMs) + " ms";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "the server's name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
      return "could not connect to the server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return "the connection to the server was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "the server's answer is not valid HTTP";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "a redirect could not be followed";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "the secure connection could not be established";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory";
    default:
      return "WinHTTP error " + std::to_string(error);
  }
}

std::string ErrorText(TStage stage, DWORD error, int timeoutMs) {
  const char* what = stage == TStage::Sending     ? "sending the request"
                     : stage == TStage::Answering ? "waiting for the answer"
                                                  : "receiving the body";
  return Reason(error, timeoutMs) + " (" + what + ")";
}

bool HasHeader(HINTERNET request, DWORD header) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// A header's value as a number: false when it is there but not a plain
// decimal number (present says whether it is there).
bool QueryNumber(HINTERNET request, DWORD header, uint64_t& value, bool& present) {
  wchar_t text[32];
  DWORD size = sizeof text;
  present = false;
  if (!WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX))
    return GetLastError() == ERROR_WINHTTP_HEADER_NOT_FOUND;
  present = true;
  const size_t length = size / sizeof(wchar_t);
  if (length == 0) return false;
  value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    const uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Closes what the worker opened, children first.
// Where a request goes.
struct TTarget {
  std::wstring Host, Path;
  INTERNET_PORT Port = 0;
  bool Secure = false;
};

// An absolute http or https address taken apart; none when it is not one.
std::optional<TTarget> Crack(const std::wstring& address) {
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (address.empty() || !WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) || parts.dwHostNameLength == 0)
    return std::nullopt;
  TTarget target;
  target.Host.assign(parts.lpszHostName, parts.dwHostNameLength);
  if (parts.lpszUrlPath) target.Path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) target.Path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.Path.empty() || target.Path[0] != L'/') target.Path.insert(target.Path.begin(), L'/');
  target.Port = parts.nPort;
  target.Secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return target;
}

// Where a redirect's Location leads from the target: an absolute address,
// or a path on the same server. None for anything else, and for a step
// from https down to plain http.
std::optional<TTarget> Redirected(const TTarget& from, const std::wstring& location) {
  std::optional<TTarget> to;
  if (!location.empty() && location[0] == L'/' && (location.size() < 2 || location[1] != L'/')) {
    to = from;
    to->Path = location;
  } else {
    to = Crack(location);
  }
  if (to && from.Secure && !to->Secure) return std::nullopt;
  return to;
}

struct THandles {
  HINTERNET Session = nullptr, Connect = nullptr, Request = nullptr;
  ~THandles() {
    if (Request) WinHttpCloseHandle(Request);
    if (Connect) WinHttpCloseHandle(Connect);
    if (Session) WinHttpCloseHandle(Session);
  }
};

}  // namespace

struct THttpTransfer::TState {
  // What the worker needs, set before it starts.
  TTarget Target;
  std::wstring Agent, Headers;
  int TimeoutMs = 0;

  // The owner's request to stop.
  std::atomic<bool> Stop{false};

  // Shared, under Lock.
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<char> Staged;  // received, not yet handed over
  int Status = 0;
  bool Ended = false;
  bool Succeeded = false;
  std::string Error;
};

namespace {

using TStatePtr = std::shared_ptr<THttpTransfer::TState>;

void End(THttpTransfer::TState& state, bool succeeded, const std::string& error) {
  {
    std::lock_guard<std::mutex> lock(state.Lock);
    state.Ended = true;
    state.Succeeded = succeeded;
    state.Error = error;
  }
  state.Changed.notify_all();
}

// Moves what was read to the stage; false when the owner stopped the
// transfer meanwhile.
bool Stage(THttpTransfer::TState& state, const char* data, size_t length) {
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(state.Lock);
    state.Changed.wait(lock, [&] { return state.Stop || state.Staged.size() + length <= StageLimit; });
    if (state.Stop) return false;
    wake = state.Staged.size() < HandOverSize;
    state.Staged.insert(state.Staged.end(), data, data + length);
    wake = wake && state.Staged.size() >= HandOverSize;
  }
  if (wake) state.Changed.notify_all();
  return true;
}

// The whole GET; returns the error text, empty on success.
std::string RunTransfer(THttpTransfer::TState& state) {
  const int timeout = state.TimeoutMs;
  THandles handles;
  handles.Session = WinHttpOpen(state.Agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
  if (!handles.Session) return "WinHTTP could not be opened (" + Reason(GetLastError(), timeout) + ")";
  WinHttpSetTimeouts(handles.Session, 0, timeout, timeout, timeout);
  // Redirects are followed here, not by WinHTTP: an answer that redirects
  // without saying where counts as an answer with its status, and every
  // redirect status is followed alike.
  TTarget target = state.Target;
  HINTERNET request = nullptr;
  DWORD status = 0;
  for (DWORD step = 0;; ++step) {
    if (handles.Request) WinHttpCloseHandle(handles.Request);
    if (handles.Connect) WinHttpCloseHandle(handles.Connect);
    handles.Request = handles.Connect = nullptr;
    handles.Connect = WinHttpConnect(handles.Session, target.Host.c_str(), target.Port, 0);
    if (!handles.Connect) return "the server cannot be addressed (" + Reason(GetLastError(), timeout) + ")";
    handles.Request = WinHttpOpenRequest(handles.Connect, L"GET", target.Path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, target.Secure ? WINHTTP_FLAG_SECURE : 0);
    if (!handles.Request) return "the request cannot be made (" + Reason(GetLastError(), timeout) + ")";
    request = handles.Request;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (!WinHttpSendRequest(request, state.Headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : state.Headers.c_str(),
                            static_cast<DWORD>(state.Headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
      return ErrorText(TStage::Sending, GetLastError(), timeout);
    if (state.Stop) return "";
    if (!WinHttpReceiveResponse(request, nullptr)) return ErrorText(TStage::Answering, GetLastError(), timeout);
    status = 0;
    DWORD size = sizeof status;
    if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      std::lock_guard<std::mutex> lock(state.Lock);
      state.Status = static_cast<int>(status);
    }
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect) break;
    std::wstring location(2048, L'\0');
    DWORD bytes = static_cast<DWORD>(location.size() * sizeof(wchar_t));
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX)) {
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return "the server redirected to an address that is not followed";
      break;  // nowhere to go: the answer stands
    }
    location.resize(bytes / sizeof(wchar_t));
    const std::optional<TTarget> next = Redirected(target, location);
    if (!next) return "the server redirected to an address that is not followed";
    if (step + 1 > MaxRedirects) return "the server redirected more than " + std::to_string(MaxRedirects) + " times";
    target = *next;
  }
  uint64_t length = 0;
  bool present = false;
  if (!QueryNumber(request, WINHTTP_QUERY_CONTENT_LENGTH, length, present))
    return "the server announced an invalid body length";
  // A chunked body carries its own length; any other is kept to check that
  // the whole body came.
  const bool checkLength =
      present && !HasHeader(request, WINHTTP_QUERY_TRANSFER_ENCODING) && status != 204 && status != 304;
  std::vector<char> buffer(ReadSize);
  uint64_t received = 0;
  for (;;) {
    if (state.Stop) return "";
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return ErrorText(TStage::Receiving, GetLastError(), timeout);
    if (available == 0) break;
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.data(), available < ReadSize ? available : ReadSize, &read))
      return ErrorText(TStage::Receiving, GetLastError(), timeout);
    if (read == 0) break;
    received += read;
    if (checkLength && received > length)
      return "the server sent more than the " + std::to_string(length) + " bytes it announced";
    if (!Stage(state, buffer.data(), read)) return "";
  }
  if (checkLength && received < length)
    return "the connection ended after " + std::to_string(received) + " of the " + std::to_string(length) +
           " bytes the server announced";
  return "";
}

void Work(TStatePtr state) {
  // Nothing may leave the thread.
  try {
    const std::string error = RunTransfer(*state);
    End(*state, error.empty(), error);
  } catch (const std::bad_alloc&) {
    End(*state, false, "out of memory");
  } catch (const std::exception& error) {
    // A lock or a buffer of the worker failed: the transfer's error text.
    End(*state, false, std::string("the transfer failed: ") + error.what());
  }
}

}  // namespace

THttpTransfer::THttpTransfer() = default;
THttpTransfer::~THttpTransfer() { Abort(); }

bool THttpTransfer::Start(const TRequest& request, TDataSink sink) {
  Abort();
  FErrorText.clear();
  FSucceeded = false;
  FStatusCode = 0;
  try {
    const std::optional<TTarget> target = Crack(AddressText(request.URL));
    if (!target) {
      FErrorText = "not an HTTP address: " + request.URL;
      return false;
    }
    auto state = std::make_shared<TState>();
    state->Target = *target;
    state->Agent = Widen(request.UserAgent);
    if (!request.Accept.empty()) state->Headers = L"Accept: " + Widen(request.Accept) + L"\r\n";
    state->TimeoutMs = request.TimeoutMs > 0 ? request.TimeoutMs : 1;
    std::thread(Work, state).detach();
    FState = std::move(state);
    FSink = std::move(sink);
    FRunning = true;
    return true;
  } catch (const std::bad_alloc&) {
    FErrorText = "out of memory";
  } catch (const std::system_error&) {
    FErrorText = "the transfer's thread cannot be started";
  }
  return false;
}

void THttpTransfer::Pump(int budgetMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs > 0 ? budgetMs : 0);
  while (FRunning && FState) {
    // The sink may end this transfer or start another: the state stays
    // alive for this pass, and the loop stops when it is no longer ours.
    const std::shared_ptr<TState> state = FState;
    bool ended = false;
    {
      std::unique_lock<std::mutex> lock(state->Lock);
      state->Changed.wait_until(lock, deadline,
                                [&] { return state->Staged.size() >= HandOverSize || state->Ended; });
      FStatusCode = state->Status;
      FChunk.clear();
      if (!state->Staged.empty()) {
        FChunk.swap(state->Staged);
      } else if (state->Ended) {
        ended = true;
        FSucceeded = state->Succeeded;
        FErrorText = state->Error;
      } else {
        return;
      }
    }
    if (ended) {
      FRunning = false;
      FSink = nullptr;
      FState.reset();
      return;
    }
    // The worker may be waiting for room.
    state->Changed.notify_all();
    Deliver(FChunk.data(), FChunk.size());
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

bool THttpTransfer::Deliver(const char* data, size_t length) {
  if (!FSink) return true;
  size_t took = 0;
  try {
    took = FSink(data, length);
  } catch (const std::exception& error) {
    // The receiver keeps its own errors; one it let go ends the transfer
    // with its text.
    if (FRunning) Fail(std::string("the receiver failed: ") + error.what());
    return false;
  }
  if (took >= length) return true;
  // The sink may have ended the transfer itself.
  if (FRunning) Fail("the receiver took " + std::to_string(took) + " of " + std::to_string(length) + " bytes");
  return false;
}

void THttpTransfer::Fail(const std::string& text) {
  FErrorText = text;
  FSucceeded = false;
  Abort();
}

void THttpTransfer::Abort() {
  if (FState) {
    {
      std::lock_guard<std::mutex> lock(FState->Lock);
      FState->Stop = true;
    }
    FState->Changed.notify_all();
    FState.reset();
  }
  FSink = nullptr;
  FRunning = false;
}
