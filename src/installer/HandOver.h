// A first process that hands over to its temporary copy without waiting for
// it (see TStartUp::RelaunchFromTemporaryCopy) tells the copy its process id
// in the environment; the copy waits for that process to end before it looks
// at the installation folder, where the first process ran from.
// A first process that waits for its copy (unattended mode) ends only when
// the copy and everything the copy left running have ended.
#pragma once

#include <cstdint>
#include <string>

// The environment variable that carries the first process's id (decimal).
inline constexpr char16_t HandingOverProcessVariable[] = u"VELTRIM_HANDING_OVER_PROCESS";

// Set for the temporary copy by a first process that waits for it (the
// unattended mode): the copy counts that process among its own instances.
inline constexpr char16_t WaitingInstallerVariable[] = u"VELTRIM_WAITING_INSTALLER";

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

// In a first process whose copy has ended after a completed uninstallation:
// the copy started a batch file (`batchPath`) that deletes the copy's
// executable (`copyPath`), retrying until the copy has ended, and then
// itself. Waits up to `milliseconds` for the batch file to be gone, then
// deletes what is left of the two. Afterwards nothing of this run acts on
// those names, which the next run of the installer uses for its own copy and
// batch file.
void WaitForCopyRemoval(const std::u16string& copyPath, const std::u16string& batchPath,
                        uint32_t milliseconds = 30000);
