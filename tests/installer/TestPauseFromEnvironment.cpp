/*
 * Lets a test build stop at a named point. When VELTRIM_TEST_PAUSE_AT names the current point, the
 * named event from VELTRIM_TEST_PAUSE_EVENT is set and the thread sleeps, so the test can act on
 * the paused process.
 */
#include <windows.h>

#include "TestPauseFromEnvironment.h"

#include <string>

#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {

// Gives an empty string when the variable is unset, or when its value needs 256 or more units,
// because then the call returns the size needed instead of copying.
std::u16string Variable(const char16_t* name) {
  char16_t buffer[256];
  const DWORD length = GetEnvironmentVariableW(W(name), W(buffer), 256);
  return length > 0 && length < 256 ? std::u16string(buffer, length) : std::u16string();
}

}  // namespace

// The point is widened character by character and gets :n only when n is positive. For example,
// extract with n 1 is compared as extract:1, and with n 0 as extract. The comparison is exact and
// case-sensitive.
void PauseAtEnvironmentPoints(const char* point, int n) {
  const std::u16string wanted = Variable(u"VELTRIM_TEST_PAUSE_AT");
  if (wanted.empty()) return;
  std::u16string here;
  for (const char* c = point; *c; ++c) here.push_back(static_cast<char16_t>(*c));
  if (n > 0) {
    here.push_back(u':');
    for (char c : std::to_string(n)) here.push_back(static_cast<char16_t>(c));
  }
  if (here != wanted) return;
  const std::u16string eventName = Variable(u"VELTRIM_TEST_PAUSE_EVENT");
  if (eventName.empty()) return;
  const TKernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, W(eventName)));
  if (!event) return;
  SetEvent(event.Get());
  Sleep(10 * 60 * 1000);
}
