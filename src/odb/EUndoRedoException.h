// The error of the undo history: a recording call outside a step, a step
// begun or redo discarded while another step is open, or an owned object
// that its owner refuses to let go.
#pragma once

#include "core/Exception.h"

class EUndoRedoException : public Exception {
public:
  using Exception::Exception;
};
