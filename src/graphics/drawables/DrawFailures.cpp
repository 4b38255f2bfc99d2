/*
 * Counts each draw failure in one process-wide atomic counter and logs it with the drawable's
 * class name.
 */
#include "DrawFailures.h"

#include <atomic>
#include <string>

#include "TDrawable.h"
#include "common/CaughtErrors.h"

namespace {

std::atomic<int>& Failures() {
  static std::atomic<int> failures{0};
  return failures;
}

}  // namespace

void NoteDrawFailure(const TDrawable& drawable) noexcept {
  ++Failures();
  // If building the text throws, a plain label is logged instead.
  try {
    const std::string where = "Drawing a " + drawable.ClassName();
    LogCaughtError(where.c_str());
  } catch (const std::exception&) {
    LogCaughtError("Drawing");
  }
}

int DrawFailureCount() { return Failures().load(); }
