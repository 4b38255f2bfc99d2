// The forms bench: a chrome-managed window with 30 toolkit controls made by
// GCCreateForm and shown, once from its compressed layout (TBenchPackedForm)
// and once from the same layout stored plain (TBenchPlainForm), in turns.
// Prints the median time from GCCreateForm to the form's first painted
// frame (its WM_PAINT handled, seen by a WH_CALLWNDPROCRET hook of the
// thread) and to the end of GCCreateForm alone, compressed as a ratio to
// plain; then the sizes of the installer's seven layouts compressed and
// plain. It only prints: nothing here judges a time.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "classlib/TApplication.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "controls/TGCControl.h"
#include "controls/TGCForm.h"

class TBenchForm : public TForm {
public:
  explicit TBenchForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
};
VELTRIM_CLASS_INFO_IMPL(TBenchForm, TForm, [](TPublisher<TBenchForm>&) {})

// Read from the resource TBENCHPACKEDFORM (compressed).
class TBenchPackedForm : public TBenchForm {
public:
  explicit TBenchPackedForm(TComponent* owner) : TBenchForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
};
VELTRIM_CLASS_INFO_IMPL(TBenchPackedForm, TBenchForm, [](TPublisher<TBenchPackedForm>&) {})

// Read from the resource TBENCHPLAINFORM (the same layout, plain).
class TBenchPlainForm : public TBenchForm {
public:
  explicit TBenchPlainForm(TComponent* owner) : TBenchForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
};
VELTRIM_CLASS_INFO_IMPL(TBenchPlainForm, TBenchForm, [](TPublisher<TBenchPlainForm>&) {})

namespace {

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point from, TClock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The window whose first handled WM_PAINT is awaited, and when it came.
HWND Watched = nullptr;
bool Painted = false;
TClock::time_point PaintedAt;

LRESULT CALLBACK PaintDone(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && lParam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (m->message == WM_PAINT && !Painted && Watched && m->hwnd == Watched) {
      PaintedAt = TClock::now();
      Painted = true;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& condition, DWORD limit = 10000) {
  const DWORD start = GetTickCount();
  for (;;) {
    Application().ProcessMessages();
    if (condition()) return true;
    if (GetTickCount() - start > limit) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

struct TRun {
  double Created = 0;  // GCCreateForm alone
  double Painted = 0;  // GCCreateForm, Show and the first painted frame
  bool Ok = false;
  int Components = 0;
};

template <class T>
TRun MakeAndShow() {
  TRun run;
  Painted = false;
  Watched = nullptr;
  T* form = nullptr;
  const auto start = TClock::now();
  GCCreateForm(form, true);
  run.Created = Seconds(start, TClock::now());
  run.Components = form->ComponentCount();
  Watched = form->Handle();
  form->Show();
  run.Ok = PumpUntil([] { return Painted; });
  run.Painted = Seconds(start, PaintedAt);
  Watched = nullptr;
  const HWND window = form->Handle();
  delete form;
  PumpUntil([window] { return !IsWindow(window); });
  // Let the display settle before the next run.
  PumpUntil([] { return false; }, 50);
  return run;
}

std::string Kb(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%7lld", static_cast<long long>(bytes));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
  InitializeGCCommonForm();
  const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, PaintDone, nullptr, GetCurrentThreadId());
  if (!hook) {
    std::printf("no WH_CALLWNDPROCRET hook: %u\n", static_cast<unsigned>(GetLastError()));
    return 1;
  }
  try {
    // One of each first: the first window of a process pays for fonts,
    // classes and the display's connection.
    const int packedCount = MakeAndShow<TBenchPackedForm>().Components;
    const int plainCount = MakeAndShow<TBenchPlainForm>().Components;
    std::vector<double> packedCreated, plainCreated, packedPainted, plainPainted;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
      // In turns, the order swapped every round.
      for (int turn = 0; turn < 2; ++turn) {
        const bool packed = (round + turn) % 2 == 0;
        const TRun run = packed ? MakeAndShow<TBenchPackedForm>() : MakeAndShow<TBenchPlainForm>();
        if (!run.Ok) {
          ++failed;
          continue;
        }
        (packed ? packedCreated : plainCreated).push_back(run.Created);
        (packed ? packedPainted : plainPainted).push_back(run.Painted);
      }
    }
    if (packedPainted.empty() || plainPainted.empty()) {
      std::printf("no painted frame seen (%d runs failed)\n", failed);
      return 1;
    }
    const double pc = Median(packedCreated) * 1000, lc = Median(plainCreated) * 1000;
    const double pp = Median(packedPainted) * 1000, lp = Median(plainPainted) * 1000;
    std::printf("chrome form with 30 toolkit controls (%d and %d components with the caption panel's), median of %d runs each%s\n",
                packedCount, plainCount, rounds,
                failed ? (" (" + std::to_string(failed) + " runs without a frame left out)").c_str() : "");
    std::printf("  GCCreateForm to first painted frame: compressed %.2f ms, plain %.2f ms, ratio %.3f (goal <= 1.1)\n", pp,
                lp, pp / lp);
    std::printf("  GCCreateForm alone:                  compressed %.2f ms, plain %.2f ms, ratio %.3f\n", pc, lc, pc / lc);
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    UnhookWindowsHookEx(hook);
    return 1;
  }
  UnhookWindowsHookEx(hook);

  std::printf("the installer's layouts (bytes): compressed   plain   ratio\n");
  int64_t packedTotal = 0, plainTotal = 0;
  for (const char* name : {"TSetupMainForm", "TLicenseForm", "TLocalisationForm", "TGCForm", "TGCPopupForm", "TCF", "TBF"}) {
    const std::u16string file = AnsiToWide(std::string("\\") + name + ".tpf0");
    const auto packed = FileSizeOf(AnsiToWide(VELTRIM_PACKED_FORMS) + file);
    const auto plain = FileSizeOf(AnsiToWide(VELTRIM_PLAIN_FORMS) + file);
    if (!packed || !plain || *plain == 0) {
      std::printf("  %-18s missing\n", name);
      continue;
    }
    packedTotal += *packed, plainTotal += *plain;
    std::printf("  %-18s %s %s  %.3f\n", name, Kb(*packed).c_str(), Kb(*plain).c_str(),
                static_cast<double>(*packed) / static_cast<double>(*plain));
  }
  const auto benchPacked = FileSizeOf(AnsiToWide(VELTRIM_PACKED_FORMS) + u"\\TBenchPackedForm.tpf0");
  const auto benchPlain = FileSizeOf(AnsiToWide(VELTRIM_BENCH_PLAIN_FORM));
  if (plainTotal > 0)
    std::printf("  %-18s %s %s  %.3f\n", "all seven", Kb(packedTotal).c_str(), Kb(plainTotal).c_str(),
                static_cast<double>(packedTotal) / static_cast<double>(plainTotal));
  if (benchPacked && benchPlain && *benchPlain > 0)
    std::printf("  %-18s %s %s  %.3f\n", "(the bench's form)", Kb(*benchPacked).c_str(), Kb(*benchPlain).c_str(),
                static_cast<double>(*benchPacked) / static_cast<double>(*benchPlain));
  FinalizeGCCommonForm();
  return 0;
}
