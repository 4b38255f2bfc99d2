#include "HttpClient.h"

#include <new>

#include "HttpTransfer.h"
#include "classlib/TApplication.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TStream.h"

namespace {

const char16_t ClientWindowClass[] = u"VeltrimHttpClient";
constexpr UINT_PTR PumpTimer = 1;
// The timer's period and the most time one pump may take: the transfer moves
// on whenever the loop runs, and the window stays responsive meanwhile.
constexpr UINT PumpPeriodMs = 10;
constexpr int PumpBudgetMs = 25;

void RegisterClientClass() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = W(ClientWindowClass);
  registered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

THttpClient::THttpClient(TComponent* owner) : TComponent(owner), FTransfer(std::make_unique<THttpTransfer>()) {
  RegisterClientClass();
  FWindow = CreateWindowExW(0, W(ClientWindowClass), W(u""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&THttpClient::WindowProc));
  }
}

THttpClient::~THttpClient() {
  Abort();
  if (FWindow) {
    SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
    DestroyWindow(FWindow);
  }
}

LRESULT CALLBACK THttpClient::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == PumpTimer) {
    auto* client = reinterpret_cast<THttpClient*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    try {
      // A caller that waits for the request pumps it itself; a second pump
      // from here would only keep its message loop waiting longer.
      if (client && !client->PumpedRecently()) client->Pump();
    } catch (const std::exception& error) {
      // Pump keeps the transfer's errors; what else it raised (a lock, a
      // buffer) is told as every error in a window procedure is, and goes
      // no further.
      Application().HandleException(error);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

size_t THttpClient::Receive(const char* data, size_t length) {
  // Called by the transfer's sink: nothing may be thrown from here.
  try {
    size_t take = length;
    bool overLimit = false;
    if (ReceiveLimit > 0) {
      int64_t room = ReceiveLimit + 1 - FRcvdCount;
      if (room < 0) room = 0;
      if (static_cast<uint64_t>(room) < length) {
        take = static_cast<size_t>(room);
        overLimit = true;
      }
    }
    if (take > 0 && FRcvdStream) FRcvdStream->WriteBuffer(data, static_cast<int64_t>(take));
    FRcvdCount += static_cast<int64_t>(take);
    if (take > 0 && OnDocData) OnDocData(*this, data, static_cast<int64_t>(take));
    // Taking fewer bytes than offered ends the transfer.
    if (overLimit) FStreamFailed = true;
    return take;
  } catch (const Exception&) {
    // The stream or the data handler failed: the transfer ends unsucceeded.
    FStreamFailed = true;
    return 0;
  } catch (const std::bad_alloc&) {
    FStreamFailed = true;
    return 0;
  }
}

void THttpClient::GetASync() {
  Abort();
  FRcvdCount = 0;
  FSucceeded = false;
  FStreamFailed = false;
  FStatusCode = 0;
  THttpTransfer::TRequest request{FURL, Agent, Accept};
  if (!FTransfer->Start(request, [this](const char* data, size_t length) { return Receive(data, length); })) return;
  if (FWindow) FTimerOn = SetTimer(FWindow, PumpTimer, PumpPeriodMs, nullptr) != 0;
}

bool THttpClient::Ready() const { return !FTransfer->Running(); }

void THttpClient::Pump() { Pump(PumpBudgetMs); }

void THttpClient::Pump(int budgetMs) {
  if (!FTransfer->Running()) return;
  FTransfer->Pump(budgetMs);
  FLastPumpEnd = GetTickCount();
  FPumped = true;
  if (!FTransfer->Running()) EndRequest();
}

bool THttpClient::PumpedRecently() const { return FPumped && GetTickCount() - FLastPumpEnd < PumpPeriodMs; }

void THttpClient::EndRequest() {
  FSucceeded = FTransfer->Succeeded() && !FStreamFailed;
  FStatusCode = FTransfer->StatusCode();
  StopTimer();
}

void THttpClient::StopTimer() {
  if (FTimerOn && FWindow) KillTimer(FWindow, PumpTimer);
  FTimerOn = false;
}

void THttpClient::Abort() {
  StopTimer();
  FTransfer->Abort();
}
