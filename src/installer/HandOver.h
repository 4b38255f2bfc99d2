// A first process that hands over to its temporary copy without waiting for
// it (see TStartUp::RelaunchFromTemporaryCopy) tells the copy its process id
// in the environment; the copy waits for that process to end before it looks
// at the installation folder, where the first process ran from.
#pragma once

#include <cstdint>

// The environment variable that carries the first process's id (decimal).
inline constexpr char16_t HandingOverProcessVariable[] = u"VELTRIM_HANDING_OVER_PROCESS";

// While it lives, processes started by this one inherit its process id in
// HandingOverProcessVariable.
class THandOverAnnouncement {
public:
  THandOverAnnouncement();
  ~THandOverAnnouncement();
  THandOverAnnouncement(const THandOverAnnouncement&) = delete;
  THandOverAnnouncement& operator=(const THandOverAnnouncement&) = delete;
};

// In the copy: when HandingOverProcessVariable names a process, removes the
// variable (nothing started later may wait for that id) and waits up to
// `milliseconds` for that process to end. False only when it was still
// running at the limit.
bool WaitForHandingOverProcess(uint32_t milliseconds = 60000);
