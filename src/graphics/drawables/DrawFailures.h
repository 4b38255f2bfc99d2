// Drawables that fail to draw while a view is painted. A paint loop leaves
// such a drawable out and paints the rest; the failure is counted and
// written to the debug log with the drawable's class and the error's text.
#pragma once

class TDrawable;

// Only inside the catch block of the failed Draw.
void NoteDrawFailure(const TDrawable& drawable) noexcept;
// The drawables left out so far in this process (for tests).
int DrawFailureCount();
