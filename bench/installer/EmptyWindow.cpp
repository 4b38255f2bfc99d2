// The installer bench's peer: the smallest Win32 program of the same build
// that opens one window (the installer's main window's size, centred, its
// client filled with the face colour). It logs as the installer's test build
// does, to the file named by VELTRIM_TEST_LOG:
//   "painted MS"  milliseconds from the process's creation to the end of the
//                 window's first WM_PAINT;
//   "repaint MS"  with VELTRIM_BENCH_REPAINTS=N, the median of N full
//                 repaints (RedrawWindow invalidating and updating the window
//                 and its children at once), after which the window closes.
// Without VELTRIM_BENCH_REPAINTS it stays open until it is closed.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Win32Text.h"

namespace {

std::string Environment(const char* name) {
  char buffer[512] = {};
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

std::string LogPath;
int Repaints = 0;
bool Painted = false;

void AppendLog(const std::string& line) {
  if (LogPath.empty()) return;
  HANDLE file = CreateFileA(LogPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

// The same clock as the installer's test build: the process's creation time
// against the system time now.
double MillisecondsSinceStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

constexpr UINT WM_BENCH_REPAINTS = WM_APP + 1;

void TimeRepaints(HWND window) {
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> times;
  for (int i = 0; i < Repaints; ++i) {
    QueryPerformanceCounter(&before);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    QueryPerformanceCounter(&after);
    times.push_back(static_cast<double>(after.QuadPart - before.QuadPart) * 1000.0 /
                    static_cast<double>(frequency.QuadPart));
  }
  std::sort(times.begin(), times.end());
  AppendLog("repaint " + std::to_string(times[times.size() / 2]) + "\n");
  DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(window, &paint);
      if (!Painted) {
        Painted = true;
        AppendLog("painted " + std::to_string(MillisecondsSinceStart()) + "\n");
        if (Repaints > 0) PostMessageW(window, WM_BENCH_REPAINTS, 0, 0);
      }
      return 0;
    }
    case WM_BENCH_REPAINTS:
      TimeRepaints(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  LogPath = Environment("VELTRIM_TEST_LOG");
  Repaints = std::max(0, std::atoi(Environment("VELTRIM_BENCH_REPAINTS").c_str()));

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = W(u"VeltrimEmptyWindow");
  if (!RegisterClassW(&windowClass)) return 1;

  // The installer's main window: 439 x 611 client pixels, centred.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, 439, 611};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  HWND window = CreateWindowExW(0, W(u"VeltrimEmptyWindow"), W(u"Empty window"), style,
                                (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
                                width, height, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
