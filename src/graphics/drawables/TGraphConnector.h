// A line whose ends stay attached to other drawables: the start end follows
// the point of the start drawable whose index is the start port, the last
// point follows the end drawable's end port. Its points alternate: vertices at
// even indexes, a handle in the middle of each segment at odd indexes, and
// editing keeps the path orthogonal (segments horizontal or vertical).
//
// The connector does not own its ends; each attached drawable lists it and
// stores the end it holds.
#pragma once

#include <memory>

#include "TLine.h"

class TGraphConnector : public TSerializeableOf<TGraphConnector, TLine>, public TDrawableConnector {
public:
  static const char* StaticClassName() { return "TGraphConnector"; }

  TGraphConnector() = default;
  // Lets go of both ends (without a record).
  ~TGraphConnector() override;

  // A connector from the start drawable's start port to the end drawable's
  // end port: an L of two segments (five points), registered with both.
  static std::unique_ptr<TGraphConnector> CreateConnector(TDrawable* start, TDrawable* end, int32_t startPort = 0,
                                                          int32_t endPort = 0);

  // ---- The ends.
  TDrawable* StartDrawable() const override { return FStartDrawable; }
  TDrawable* EndDrawable() const override { return FEndDrawable; }
  int32_t StartPort() const override { return FStartPort; }
  int32_t EndPort() const override { return FEndPort; }
  // Detaches the old end, then sets drawable and port and joins the
  // drawable's connector list (all recorded).
  void AttachStart(TDrawable* drawable, int32_t port) override;
  void AttachEnd(TDrawable* drawable, int32_t port) override;
  void Detach(TDrawable& drawable) override { DetachFrom(drawable); }
  // Leaves the drawable's connector list and clears the ends that refer to it.
  void DetachFrom(TDrawable& drawable);
  void DetachStart();
  void DetachEnd();

  // ---- Routing.
  // Moves the first and last point onto the ports (detaching an end whose
  // port the drawable no longer has, re-attaching a free end), then
  // Simplify when asked.
  void Reroute(bool simplify);
  // With a recording host only: the end is kept when its point still lies
  // on a grip of its drawable (the port becomes that grip) and detached
  // otherwise; a free end attaches to the top-level drawable whose grip is
  // nearest (the host's view finds the grips; the connector's own root is
  // skipped).
  void ReattachStart();
  void ReattachEnd();
  // The segment from vertex a to vertex a + 2 becomes three pieces: new
  // vertices at 2/6 and 4/6 of it (each twice, joined by a segment of length
  // 0 that a drag turns into a cross piece) and handles at 1/6, 3/6 and 5/6.
  void SplitSegment(int a);
  // Removes every inner vertex that lies on a straight line with its two
  // neighbouring vertices, with the handle after it.
  void Simplify();

  // ---- Overrides.
  void Load(TODB& odb, int classVersion) override;
  // With at most 4 points: all five points at the position (a connector
  // being created). Otherwise an end moves with its neighbouring vertex kept
  // in line and is re-attached; a handle moves its segment across (a
  // segment at an end is split first, so that the ends stay on their ports,
  // and the drag goes on with the handle of the middle piece); an inner
  // vertex moves with the neighbours it was in line with.
  void SetPoint(int index, TDoublePoint point) override;
  void SetControl(TDrawableHost* control) override;
  void DetachConnectors() override;
  void DrawGrip(TLayout& layout, int index) override;
  void PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y) override;

protected:
  bool HitsOutlineOnly() const override { return true; }

private:
  void AttachAt(bool atStart, TDrawable* drawable, int32_t port);
  void Reattach(bool atStart);
  void MoveSegment(TDrawableHost* recorder, int handle, TDoublePoint point);
  void PlaceHandles(TDrawableHost* recorder);
  void SetXY(TDrawableHost* recorder, int index, TDoublePoint point);
  // Within one pixel of the host's view (one world unit without a view).
  bool Aligned(double a, double b) const;

  // Fields in the order of the stored class.
  int32_t FStartPort = 0;
  int32_t FEndPort = 0;
  TDrawable* FStartDrawable = nullptr;
  TDrawable* FEndDrawable = nullptr;
};
