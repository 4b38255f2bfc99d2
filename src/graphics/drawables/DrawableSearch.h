// Finding drawables under the pointer in a graph control's view: the nearest
// grip (FindPointAt) and the drawable hit (HitDrawable). Both walk the list
// from the topmost drawable down and tolerate an empty list.
#pragma once

#include <vector>

class TDrawable;
class TLayout;

// The drawable with a grip nearest to (x, y) and the grip's point index, or
// none. The except drawable is searched skipping its point exceptIndex, or
// skipped whole when exceptIndex is negative. A grip replaces the one kept
// when it is nearer or when the kept drawable is or holds a connector
// (a connector's ends should not hide the drawable beneath them).
TDrawable* FindPointAt(TLayout& view, const std::vector<TDrawable*>& list, TDrawable* except, int& index, double x,
                       double y, int exceptIndex);

// The visible drawable under (x, y): the nearest outline within the
// tolerance, or the topmost filled shape holding the point, whichever lies
// higher; when the outline lies higher, the filled shape still wins when
// its own outline is nearer.
TDrawable* HitDrawable(TLayout& view, const std::vector<TDrawable*>& list, double x, double y);
