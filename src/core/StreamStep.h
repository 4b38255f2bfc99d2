// A step on a stream or on memory whose caller reports failure in its own
// way (a reader's false, a stream object's error with its kind). The errors
// such a step can meet are those of a stream (EStreamError and its kinds:
// short reads and writes, files that cannot be opened) and of memory
// (EOutOfResources, std::bad_alloc, std::length_error); they make the step
// fail. Any other error is a fault of the program and passes on unchanged.
#pragma once

#include <new>
#include <stdexcept>
#include <utility>

#include "Exception.h"

// Runs step (returning bool); false when it returned false or met a stream
// or memory error.
template <typename Step>
[[nodiscard]] bool TryStreamStep(Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const EStreamError&) {
  } catch (const EOutOfResources&) {
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return false;
}
