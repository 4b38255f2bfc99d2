// What went wrong in an ODB stream, beside the message the user reads. Code
// that needs to tell failures apart branches on the kind; the message (code
// page 1250, translated) is only shown.
#pragma once

#include <cstdint>
#include <string>

#include "core/Exception.h"
#include "core/StreamStep.h"

enum class TODBErrorKind {
  Damaged,            // data in an unknown format or damaged: short, a bad length, a failed inflation
  NoSpace,            // a write could not be completed (disk or memory full)
  NotFound,           // the file or its folder does not exist
  AccessDenied,       // the system refused access to the file
  Locked,             // another program holds the file open
  CannotOpen,         // the file could not be opened for another reason (the system error tells)
  NotAFile,           // Commit on an attached stream
  OpenedForReading,   // Commit on a file opened for reading
  MoveFailed,         // the written data could not replace the file
  VirtualStore,       // the written file was redirected to the VirtualStore
  RegisteringTooLate, // a class registered after the class-version header
  TestModeTooLate,    // the counting pass entered after the header was written
  UnregisteredClass,  // an object of a class that is not registered
  VersionTooOld,      // the file's class version is below the oldest one readable
  VersionTooNew,      // the file's class version is above the current one
};

// The kind of a failure to open or create a file, from the system's error code.
TODBErrorKind FileErrorKind(uint32_t systemError);

// A failure found by a part of the stream, for the stream object to raise.
struct TODBFault {
  TODBErrorKind Kind;
  std::string Message;
  uint32_t SystemError = 0;  // the system's code where the system failed
};

class EODBError : public Exception {
public:
  EODBError(TODBErrorKind kind, std::string message, uint32_t systemError = 0)
      : Exception(std::move(message)), FKind(kind), FSystemError(systemError) {}
  TODBErrorKind Kind() const { return FKind; }
  uint32_t SystemError() const { return FSystemError; }

private:
  TODBErrorKind FKind;
  uint32_t FSystemError;
};

// Runs a step (returning bool) that reads or writes through an ODB stream:
// false when it returned false, met the stream object's error (EODBError) or
// a stream or memory error (TryStreamStep). Other errors pass on.
template <typename Step>
[[nodiscard]] bool TryODBStep(Step&& step) {
  return TryStreamStep([&] {
    try {
      return std::forward<Step>(step)();
    } catch (const EODBError&) {
      return false;
    }
  });
}
