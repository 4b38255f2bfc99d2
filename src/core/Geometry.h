// Value types of geometry: pixel points and rectangles, and world points and
// rectangles in doubles.
#pragma once

#include <cmath>

struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int Width = 0, Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Left and top inside, right and bottom outside.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TDoublePoint {
  double X = 0, Y = 0;
  friend bool operator==(const TDoublePoint&, const TDoublePoint&) = default;
};

struct TDoubleRect {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  double Width() const { return X1 - X0; }
  double Height() const { return Y1 - Y0; }
  friend bool operator==(const TDoubleRect&, const TDoubleRect&) = default;
};

// Turns the point about the centre by the angle in radians, counter-clockwise
// on a screen whose y axis points down; an angle of 0 changes nothing.
inline TDoublePoint RotatePoint(TDoublePoint point, TDoublePoint centre, double angle) {
  if (angle == 0) return point;
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = point.X - centre.X, dy = centre.Y - point.Y;
  return {centre.X + dx * c - dy * s, centre.Y - (dx * s + dy * c)};
}

// Where a popup of popupSize opens beside a control whose client area starts
// at controlOrigin (screen) and has controlSize, on a screen of screenSize:
// below the control (right of it when it is taller than wide), moved up and
// right when it would leave the bottom, and kept inside the right edge.
inline TPoint PopupPosition(TSize popupSize, TPoint controlOrigin, TSize controlSize, TSize screenSize) {
  TPoint p = controlOrigin;
  if (controlSize.Height > controlSize.Width)
    p.X += controlSize.Width;
  else
    p.Y += controlSize.Height;
  bool movedUp = false;
  if (screenSize.Height < p.Y + popupSize.Height) {
    p.Y = screenSize.Height - popupSize.Height;
    p.X += controlSize.Width;
    movedUp = true;
  }
  if (screenSize.Width < p.X + popupSize.Width) {
    if (movedUp)
      p.X -= popupSize.Width;
    else
      p.X = screenSize.Width - popupSize.Width;
  }
  return p;
}
