/*
 * Builds the one helper whose 300 ms timer, once a caller enables it, sends Button a set-down
 * message.
 */
#include "TMouseMoveHelper.h"

#include "GCMessages.h"
#include "classlib/TControl.h"

TMouseMoveHelper::TMouseMoveHelper() : FTimer(std::make_unique<TTimer>(nullptr)) {
  FTimer->SetEnabled(false);
  FTimer->SetInterval(300);
  FTimer->OnTimer = [this](TObject*) { TimerFired(); };
}

TMouseMoveHelper::~TMouseMoveHelper() = default;

void TMouseMoveHelper::TimerFired() {
  // The timer is disabled before the press, so each enabling gives one press and not one every 300
  // ms.
  FTimer->SetEnabled(false);
  if (Button) Button->Perform(WM_GCSETDOWN, TRUE, 0);
}

TMouseMoveHelper& MouseMoveHelper() {
  static TMouseMoveHelper helper;
  return helper;
}
