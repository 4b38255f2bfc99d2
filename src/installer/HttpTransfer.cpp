// WinHTTP's asynchronous interface behind a plain C++ interface.
//
// Every WinHTTP call on a transfer's handles is made on the owner's thread:
// Start, Pump and Abort. WinHTTP's threads only run the status callback,
// which records what completed in the transfer's shared state and wakes the
// owner; the sink is called by Pump. So closing the handles never races with
// a call on them, and the state (with the buffer a read may still fill)
// lives until WinHTTP says the request handle is closing: the callback's
// context holds a reference to it, dropped on HANDLE_CLOSING.
#include "HttpTransfer.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Large reads keep the number of completions per pump low on fast links.
constexpr DWORD ReadSize = 512 * 1024;
constexpr DWORD MaxRedirects = 5;

// What WinHTTP reported, as the callback recorded it.
struct TEvent {
  DWORD Status = 0;
  DWORD Bytes = 0;
  DWORD_PTR Api = 0;
  DWORD Error = 0;
};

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
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return "the operation was cancelled";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "out of memory";
    default:
      return "WinHTTP error " + std::to_string(error);
  }
}

std::string ErrorText(DWORD_PTR api, DWORD error, int timeoutMs) {
  const char* stage = api == API_SEND_REQUEST       ? "sending the request"
                      : api == API_RECEIVE_RESPONSE ? "waiting for the answer"
                                                    : "receiving the body";
  return Reason(error, timeoutMs) + " (" + stage + ")";
}

}  // namespace

struct THttpTransfer::TState {
  // Shared with the callback.
  std::mutex Lock;
  std::condition_variable Changed;
  TEvent Events[8];
  size_t EventCount = 0;
  bool Overflow = false;

  // The owner's alone.
  HINTERNET Session = nullptr, Connect = nullptr, Request = nullptr;
  // Two buffers: WinHTTP fills one while the sink gets the other.
  std::vector<char> Buffers[2];
  int Pending = 0;  // the buffer of the read under way
  uint64_t Received = 0;
  bool HasLength = false;
  uint64_t Length = 0;
  int TimeoutMs = 0;
};

namespace {

using TStateHolder = std::shared_ptr<THttpTransfer::TState>;

void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength) {
  auto* holder = reinterpret_cast<TStateHolder*>(context);
  if (!holder) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    // The last notification for the request: the state may go.
    delete holder;
    return;
  }
  TEvent event;
  event.Status = status;
  if (status == WINHTTP_CALLBACK_STATUS_READ_COMPLETE) {
    event.Bytes = infoLength;
  } else if (status == WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE) {
    event.Bytes = info ? *static_cast<const DWORD*>(info) : 0;
  } else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
    if (info) {
      const auto* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
      event.Api = result->dwResult;
      event.Error = result->dwError;
    }
  } else if (status != WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE &&
             status != WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE) {
    return;
  }
  THttpTransfer::TState& state = **holder;
  // Nothing here allocates or throws: a fixed queue, a lock and a wake-up.
  {
    std::lock_guard<std::mutex> lock(state.Lock);
    if (state.EventCount < std::size(state.Events))
      state.Events[state.EventCount++] = event;
    else
      state.Overflow = true;
  }
  state.Changed.notify_all();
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

}  // namespace

THttpTransfer::THttpTransfer() = default;
THttpTransfer::~THttpTransfer() { Abort(); }

bool THttpTransfer::Start(const TRequest& request, TDataSink sink) {
  Abort();
  FErrorText.clear();
  FSucceeded = false;
  FStatusCode = 0;
  try {
    const std::wstring address = AddressText(request.URL);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
        static_cast<DWORD>(-1);
    if (address.empty() || !WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0) {
      FErrorText = "not an HTTP address: " + request.URL;
      return false;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.lpszUrlPath ? parts.dwUrlPathLength : 0);
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty() || path[0] != L'/') path.insert(path.begin(), L'/');

    auto state = std::make_shared<TState>();
    state->TimeoutMs = request.TimeoutMs > 0 ? request.TimeoutMs : 1;
    state->Buffers[0].resize(ReadSize);
    state->Buffers[1].resize(ReadSize);
    FState = state;
    const auto failStart = [this](const std::string& what) {
      const DWORD error = GetLastError();
      FErrorText = what + " (" + Reason(error, FState ? FState->TimeoutMs : 0) + ")";
      CloseHandles();
      return false;
    };
    state->Session = WinHttpOpen(Widen(request.UserAgent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!state->Session) return failStart("WinHTTP could not be opened");
    const int timeout = state->TimeoutMs;
    WinHttpSetTimeouts(state->Session, 0, timeout, timeout, timeout);
    state->Connect = WinHttpConnect(state->Session, host.c_str(), parts.nPort, 0);
    if (!state->Connect) return failStart("the server cannot be addressed");
    state->Request = WinHttpOpenRequest(state->Connect, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!state->Request) return failStart("the request cannot be made");
    DWORD redirects = MaxRedirects;
    WinHttpSetOption(state->Request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);

    // From here WinHTTP owns a reference to the state until HANDLE_CLOSING.
    auto* holder = new TStateHolder(state);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(holder);
    if (!WinHttpSetOption(state->Request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        WinHttpSetStatusCallback(state->Request, &OnStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
      const bool result = failStart("the request cannot be watched");
      // No callback was set: nothing else releases the reference.
      delete holder;
      return result;
    }
    std::wstring headers;
    if (!request.Accept.empty()) headers = L"Accept: " + Widen(request.Accept) + L"\r\n";
    if (!WinHttpSendRequest(state->Request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, context))
      return failStart("the request cannot be sent");
    FSink = std::move(sink);
    FRunning = true;
    return true;
  } catch (const std::bad_alloc&) {
    CloseHandles();
    FErrorText = "out of memory";
    return false;
  }
}

void THttpTransfer::Pump(int budgetMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs > 0 ? budgetMs : 0);
  while (FRunning && FState) {
    // The sink may end this transfer or start another: the state stays
    // alive for this pass, and the loop stops when it is no longer ours.
    const std::shared_ptr<TState> state = FState;
    TEvent event;
    bool have = false, overflow = false;
    {
      std::unique_lock<std::mutex> lock(state->Lock);
      state->Changed.wait_until(lock, deadline, [&] { return state->EventCount > 0 || state->Overflow; });
      overflow = state->Overflow;
      if (state->EventCount > 0) {
        event = state->Events[0];
        for (size_t i = 1; i < state->EventCount; ++i) state->Events[i - 1] = state->Events[i];
        --state->EventCount;
        have = true;
      }
    }
    if (overflow) {
      Fail("WinHTTP reported more than the transfer expects");
      return;
    }
    if (!have) return;
    switch (event.Status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        if (!WinHttpReceiveResponse(state->Request, nullptr))
          Fail(::ErrorText(API_RECEIVE_RESPONSE, GetLastError(), state->TimeoutMs));
        break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: {
        DWORD status = 0, size = sizeof status;
        if (WinHttpQueryHeaders(state->Request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
          FStatusCode = static_cast<int>(status);
        uint64_t length = 0;
        bool present = false;
        if (!QueryNumber(state->Request, WINHTTP_QUERY_CONTENT_LENGTH, length, present)) {
          Fail("the server announced an invalid body length");
          break;
        }
        // A chunked body carries its own length; any other header is kept
        // to check that the whole body came.
        const bool chunked = HasHeader(state->Request, WINHTTP_QUERY_TRANSFER_ENCODING);
        state->HasLength = present && !chunked && status != 204 && status != 304;
        state->Length = length;
        AskForData();
        break;
      }
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        if (event.Bytes == 0)
          Complete();
        else
          ReadNext(event.Bytes);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: {
        if (event.Bytes == 0) {
          Complete();
          break;
        }
        const int filled = state->Pending;
        state->Received += event.Bytes;
        if (state->HasLength && state->Received > state->Length) {
          Fail("the server sent more than the " + std::to_string(state->Length) + " bytes it announced");
          break;
        }
        // WinHTTP waits for more while the sink takes this chunk.
        if (AskForData()) Deliver(state->Buffers[filled].data(), event.Bytes);
        break;
      }
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        Fail(::ErrorText(event.Api, event.Error, state->TimeoutMs));
        break;
      default:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
  }
}

// A read asks only for what WinHTTP has at hand: a larger read waits until
// the buffer is full, however long the server takes.
bool THttpTransfer::AskForData() {
  TState& state = *FState;
  if (WinHttpQueryDataAvailable(state.Request, nullptr)) return true;
  Fail(::ErrorText(API_QUERY_DATA_AVAILABLE, GetLastError(), state.TimeoutMs));
  return false;
}

bool THttpTransfer::ReadNext(DWORD available) {
  TState& state = *FState;
  state.Pending = 1 - state.Pending;
  const DWORD size = available < ReadSize ? available : ReadSize;
  if (WinHttpReadData(state.Request, state.Buffers[state.Pending].data(), size, nullptr)) return true;
  Fail(::ErrorText(API_READ_DATA, GetLastError(), state.TimeoutMs));
  return false;
}

bool THttpTransfer::Deliver(const char* data, size_t length) {
  if (!FSink) return true;
  size_t took = 0;
  try {
    took = FSink(data, length);
  } catch (...) {
    took = 0;
  }
  if (took >= length) return true;
  // The sink may have ended the transfer itself.
  if (FRunning) Fail("the receiver took " + std::to_string(took) + " of " + std::to_string(length) + " bytes");
  return false;
}

void THttpTransfer::Complete() {
  const TState& state = *FState;
  if (state.HasLength && state.Received < state.Length) {
    Fail("the connection ended after " + std::to_string(state.Received) + " of the " + std::to_string(state.Length) +
         " bytes the server announced");
    return;
  }
  FRunning = false;
  FSucceeded = true;
  FSink = nullptr;
  CloseHandles();
}

void THttpTransfer::Fail(const std::string& text) {
  // The first reason stands.
  if (FRunning || FErrorText.empty()) FErrorText = text;
  FRunning = false;
  FSucceeded = false;
  FSink = nullptr;
  CloseHandles();
}

void THttpTransfer::CloseHandles() {
  if (!FState) return;
  const std::shared_ptr<TState> state = std::move(FState);
  // Children first; the request's HANDLE_CLOSING releases WinHTTP's
  // reference to the state, whenever WinHTTP sends it.
  if (state->Request) WinHttpCloseHandle(state->Request);
  if (state->Connect) WinHttpCloseHandle(state->Connect);
  if (state->Session) WinHttpCloseHandle(state->Session);
  state->Request = state->Connect = state->Session = nullptr;
}

void THttpTransfer::Abort() {
  CloseHandles();
  FSink = nullptr;
  FRunning = false;
}
