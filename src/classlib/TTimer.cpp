/*
 * Runs TTimer on system thread timers: UpdateTimer kills any current timer, then starts a new one
 * only when enabled with a nonzero interval and not loading, destroying or designing. Each live
 * timer id maps to its object in a process-wide map, which the static TimerProc uses to raise
 * OnTimer.
 */
#include "TTimer.h"

#include <map>

#include "common/CaughtErrors.h"

namespace {
// The callback gets only the id; an id no longer in the map is ignored.
std::map<UINT_PTR, TTimer*>& Timers() {
  static std::map<UINT_PTR, TTimer*> timers;
  return timers;
}
}  // namespace

VELTRIM_CLASS_INFO_IMPL(TTimer, TComponent, [](TPublisher<TTimer>& p) {
  p.Bool("Enabled", [](TTimer& t) { return t.Enabled(); }, [](TTimer& t, int64_t v) { t.SetEnabled(v != 0); }, true);
  p.Int("Interval", [](TTimer& t) { return t.Interval(); }, [](TTimer& t, int64_t v) { t.SetInterval(static_cast<unsigned>(v < 0 ? 0 : v)); }, 1000);
  p.Event("OnTimer", &TTimer::OnTimer);
})

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  // Cleared first so UpdateTimer only kills the timer and removes its map entry.
  FEnabled = false;
  UpdateTimer();
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned value) {
  if (value == FInterval) return;
  FInterval = value;
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (FId) {
    KillTimer(nullptr, FId);
    Timers().erase(FId);
    FId = 0;
  }
  if (FEnabled && FInterval > 0 && !HasState(csLoading) && !HasState(csDestroying) && !HasState(csDesigning)) {
    // A failed SetTimer returns 0, and no entry is made.
    FId = SetTimer(nullptr, 0, FInterval, &TTimer::TimerProc);
    if (FId) Timers()[FId] = this;
  }
}

void CALLBACK TTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  try {
    it->second->OnTimer(it->second);
  } catch (...) {
    // Catches all (a system callback): the error goes to the application's handler.
    ReportCaughtError("Timer");
  }
}
