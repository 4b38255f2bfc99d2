// What a drawable asks of the control that hosts it. The graph control
// implements it; the drawables need no more of their host than this: the
// top-level list, the undo history and its nested updates, IDs, the
// selection, and the names and settings of the exports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Geometry.h"

class TDrawable;
class TLayout;
class TUndoRedo;
struct TLayoutMapping;

class TDrawableHost {
public:
  virtual ~TDrawableHost() = default;

  // The top-level drawables, in painting order. The host owns them.
  virtual std::vector<TDrawable*>& Drawables() = 0;

  // The undo history; changes are recorded only while it records.
  virtual TUndoRedo& History() = 0;
  // Whether the history records; a host that makes its history on first use
  // answers without making it.
  virtual bool HistoryRecording();
  // A nested update without a caption, opened and closed around every
  // recorded change of a drawable.
  virtual void BeginNestedUpdate() = 0;
  virtual void EndNestedUpdate() = 0;

  // The next ID of the host's counter (which then grows by 1), and the
  // notice that a drawable's ID changed.
  virtual int32_t TakeNextID() = 0;
  virtual void IDChanged(TDrawable& drawable, int32_t oldID, int32_t newID) = 0;
  // A drawable was placed at the top level of the host.
  virtual void DrawablePlaced(TDrawable& drawable) = 0;
  // A drawable leaves the host: when the selection holds it, it is removed
  // there and the selection refreshed.
  virtual void DrawableLeaving(TDrawable& drawable) = 0;
  // Takes a top-level drawable out of the drawing: recorded (the history
  // keeps it alive) while the history records, else freed. Whether it was
  // selected. The graph control adds its own undo notices.
  virtual bool RemoveDrawable(TDrawable& drawable);
  // The pointer went down on a drawable while adding to the selection: the
  // selection's active point index becomes -1.
  virtual void ClearActivePoint() = 0;
  // The bounds of the current selection (false when nothing is selected).
  virtual bool SelectionBounds(TDoubleRect& bounds) = 0;
  // The selection's active point becomes the point of the drawable (a line
  // being created follows the pointer with its new last point, a split
  // connector with the handle of its middle piece). A host without a
  // selection ignores it.
  virtual void SetActivePoint(TDrawable& drawable, int index) {
    (void)drawable;
    (void)index;
  }
  // The layout the host shows its drawables in: the grips that connectors
  // attach to are found in it, and it gives the size of a pixel. None when
  // the host shows nothing.
  virtual TLayout* ViewLayout() { return nullptr; }

  // Exports: the element name prefix, the counter of element names and the
  // export numbers (each call takes the next), the "SlideFade" setting.
  virtual std::string ExportNamePrefix() = 0;
  virtual int32_t TakeExportNameCounter() = 0;
  virtual int32_t TakeExportNumber() = 0;
  virtual bool SlideFade() = 0;

  // ---- What pictures ask; a host that does not override these gets the
  // behaviour of a plain screen view.
  // The view's quality factor: pictures whose scale times it is at least 1
  // are exported at their own resolution.
  virtual double Quality() { return 1.0; }
  // Stored drawings carry the bytes of their pictures.
  virtual bool EmbedPictures() { return true; }
  // Appended to the address of an exported image file.
  virtual std::string ImageAddressSuffix() { return {}; }
  // Fits the export mapping to the drawing's content (fit true) and puts it
  // back afterwards (fit false); no change by default.
  virtual void FitLayoutToContent(TLayoutMapping& mapping, bool fit) { (void)mapping, (void)fit; }
  // Glowing texts of background effects also draw their plain text.
  virtual bool PlainTextUnderGlows() { return true; }
  // The clipboard holds no bitmap to take: the host tells the user (text in
  // code page 1250, translated). Nothing by default.
  virtual void ShowNoClipboardBitmap(const std::string& text) { (void)text; }
};
