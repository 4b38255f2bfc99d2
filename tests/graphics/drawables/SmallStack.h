// Deep cases of the formula tests run on a thread whose stack is small
// (256 KiB), so that a recursion that the depth limits should have stopped
// overflows there at once, however large the main thread's stack is; and
// they run in a process of their own (this test program started again for
// one test), because an overflow ends the thread or the whole process: the
// test that started the process then fails with the child's report instead
// of the run ending or the case passing unseen.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace SmallStack {

constexpr size_t StackBytes = 256 * 1024;
// The thread's exit code when the body ran to its end. A thread that Wine
// ends on an overflow exits with 0.
constexpr DWORD Finished = 0x600D;
constexpr DWORD Threw = 0xBAD;
// The item of the command line that marks the child process.
constexpr char16_t ChildItem[] = u"--small-stack-child";

inline DWORD WINAPI RunBody(void* parameter) {
  // Where the system gave the thread more stack than asked for (Wine gives
  // every thread at least 1 MiB), the excess is set aside first, so that the
  // body has the same small stack everywhere.
  MEMORY_BASIC_INFORMATION stack{};
  char here = 0;
  VirtualQuery(&here, &stack, sizeof(stack));
  const size_t left = static_cast<size_t>(&here - static_cast<char*>(stack.AllocationBase));
  volatile char* excess = static_cast<volatile char*>(__builtin_alloca(left > StackBytes ? left - StackBytes : 1));
  excess[0] = 0;
  try {
    (*static_cast<const std::function<void()>*>(parameter))();
  } catch (...) {
    return Threw;
  }
  return Finished;
}

// Runs the body on a thread with a small stack; true when it ran to its end.
inline bool RanOnSmallStack(const std::function<void()>& body) {
  TKernelHandle thread(CreateThread(nullptr, StackBytes, RunBody, const_cast<std::function<void()>*>(&body),
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return false;
  WaitForSingleObject(thread.Get(), INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread.Get(), &code);
  return code == Finished;
}

// True in the process that ExpectPassesInChildProcess started.
inline bool InChildProcess() {
  for (const std::u16string& item : SplitCommandLine(FromW(GetCommandLineW())))
    if (item == ChildItem) return true;
  return false;
}

// Runs one test of this program in a process of its own and expects it to
// pass there (it must not be skipped). The child reports through GoogleTest's
// XML report.
inline void ExpectPassesInChildProcess(const std::string& test) {
  THostFolder folder("vt-small-stack");
  const std::u16string report = folder.Windows + u"\\report.xml";
  std::u16string line = u"\"" + ExecutablePath() + u"\" --gtest_filter=" + AnsiToWide(test) + u" \"--gtest_output=xml:" +
                        report + u"\" " + std::u16string(ChildItem);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &started));
  const TProcessHandles child(started);
  const bool ended = WaitForSingleObject(child.Process.Get(), 180000) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(child.Process.Get(), 1);
    WaitForSingleObject(child.Process.Get(), 10000);
  }
  DWORD code = 0;
  GetExitCodeProcess(child.Process.Get(), &code);
  const std::string text = ReadTestFile(report);
  // The test's element: run (not skipped) to its end, without failures.
  const size_t at = text.find("<testcase name=\"" + test.substr(test.find('.') + 1) + "\"");
  const std::string element = at == std::string::npos ? std::string() : text.substr(at, text.find('>', at) - at);
  const bool completed = element.find(" status=\"run\" result=\"completed\"") != std::string::npos;
  EXPECT_TRUE(ended && code == 0 && completed && text.find(" failures=\"0\"") != std::string::npos)
      << test << (ended ? "" : " did not end within 3 minutes") << ", exit code " << code << ", report:\n"
      << text;
}

}  // namespace SmallStack
