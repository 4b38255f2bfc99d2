#include "HandOver.h"

#include <windows.h>

#include <string>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

THandOverAnnouncement::THandOverAnnouncement() {
  const std::string id = std::to_string(GetCurrentProcessId());
  const std::u16string value(id.begin(), id.end());
  SetEnvironmentVariableW(W(HandingOverProcessVariable), W(value));
}

THandOverAnnouncement::~THandOverAnnouncement() { SetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr); }

bool WaitForHandingOverProcess(uint32_t milliseconds) {
  char16_t buffer[16] = {};
  const DWORD length = GetEnvironmentVariableW(W(HandingOverProcessVariable), W(buffer), 16);
  if (length == 0) return true;
  SetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr);
  if (length >= 16) return true;  // not a process id
  DWORD id = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (buffer[i] < u'0' || buffer[i] > u'9' || id > 0x0FFFFFFF) return true;
    id = id * 10 + static_cast<DWORD>(buffer[i] - u'0');
  }
  if (id == 0 || id == GetCurrentProcessId()) return true;
  // A process that has ended already cannot be opened, or gives a signalled
  // handle.
  const TKernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  if (!process) return true;
  return WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
}

void WaitForCopyRemoval(const std::u16string& copyPath, const std::u16string& batchPath, uint32_t milliseconds) {
  // The batch file's last line deletes the batch file: once it is gone, the
  // batch has run to its end. A batch that never started (a failed shell
  // start) leaves both files to this process.
  const ULONGLONG start = GetTickCount64();
  while (PathExists(batchPath) && GetTickCount64() - start < milliseconds) Sleep(20);
  if (PathExists(copyPath)) DeleteFileW(W(LongPath(copyPath)));
  if (PathExists(batchPath)) DeleteFileW(W(LongPath(batchPath)));
}
