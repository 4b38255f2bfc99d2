// Window helpers of the class library's controls.
#pragma once

class TControl;
class TForm;
class TWinControl;

// The nearest form among the control and its parents; none without one.
TForm* ParentForm(TControl* control);
// Lets go of the mouse capture and sends the control's window the system
// command that starts moving the window with the mouse (61458).
void StartWindowDrag(TControl* control);
// Whether a comes before b in reading order (rows from the top, in a row
// from the left). Not a strict weak order in every layout: sort with
// insertion, pairwise.
bool ReadsBefore(const TControl* a, const TControl* b);
// Gives the windowed children of the control tab positions in reading order
// (rows from the top, in a row from the left), depth first; a page control
// is not sorted itself, its pages are.
void SetTabOrderByPosition(TWinControl* control);
