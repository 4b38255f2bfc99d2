#include "TCustomControl.h"

#include "common/TUniqueHandle.h"

namespace {

// The canvas of a control window outside painting: GetDC on first use.
class TControlCanvas : public TCanvas {
public:
  explicit TControlCanvas(TWinControl& control) : FControl(control) {}
  ~TControlCanvas() override { FreeWindowContext(); }
  void FreeWindowContext() {
    if (!FWindowDC) return;
    DeselectHandles();
    FWindowDC.Reset();
  }
  bool UsesWindowContext() const { return static_cast<bool>(FWindowDC); }

protected:
  void CreateHandle() override {
    FWindowDC = TWindowDc(FControl.Handle());
    SetHandle(FWindowDC.Get());
  }

private:
  TWinControl& FControl;
  TWindowDc FWindowDC;
};

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TCustomControl, TWinControl, nullptr, false)

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), FCanvas(std::make_unique<TControlCanvas>(*this)) {
  FControlStyle |= csAcceptsControls;
}

TCustomControl::~TCustomControl() {
  static_cast<TControlCanvas&>(*FCanvas).FreeWindowContext();
}

void TCustomControl::PaintWindow(HDC dc) {
  auto& canvas = static_cast<TControlCanvas&>(*FCanvas);
  canvas.FreeWindowContext();
  canvas.SetHandle(dc);
  canvas.Font().Assign(Font());
  canvas.Brush().SetColor(Color());
  try {
    Paint();
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    canvas.SetHandle(nullptr);
    throw;
  }
  canvas.SetHandle(nullptr);
}

void TCustomControl::WndProc(TMessage& m) {
  if (m.Msg == WM_PAINT && !FDefWndProc) {
    if (m.WParam) {
      PaintWindow(reinterpret_cast<HDC>(m.WParam));
    } else {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(Handle(), &ps);
      try {
        PaintWindow(dc);
      } catch (...) {
        // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
        EndPaint(Handle(), &ps);
        throw;
      }
      EndPaint(Handle(), &ps);
    }
    m.Result = 0;
    return;
  }
  TWinControl::WndProc(m);
  auto& canvas = static_cast<TControlCanvas&>(*FCanvas);
  if (canvas.UsesWindowContext()) canvas.FreeWindowContext();
}
