// The graph control: its drawables, updates and history, IDs, settings, the
// drawing as a whole (stored form, exports). Painting is in
// TGraphControlPaint.cpp, the editor in TGraphControlEditor.cpp.
#include "TGraphControl.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "classlib/PngCodec.h"
#include "classlib/TBitmap.h"
#include "common/CaughtErrors.h"
#include "common/Numbers.h"
#include "core/Cp1250.h"
#include "graphics/drawables/DrawableSearch.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TEllipse.h"
#include "graphics/drawables/TGraphConnector.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TPixPoint.h"
#include "graphics/drawables/TDRichText.h"
#include "graphics/drawables/TFormula.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"
#include "odb/TODB.h"

VELTRIM_CLASS_INFO_IMPL(TGraphControl, TCustomControl, nullptr, false)

TGraphControl::TGraphControl(TComponent* owner)
    : TCustomControl(owner), FLastClickTick(GetTickCount()) {
  // Ticks are read through this function object, which can be replaced; the default truncates the
  // system tick count to 32 bits.
  TickSource = [] { return static_cast<uint32_t>(GetTickCount()); };
}

TGraphControl::~TGraphControl() {
  // Nothing may escape a destructor; a failing undo of a cancelled creation
  // still leaves the drawables to be freed below.
  try {
    FinishEditing();
  } catch (...) {
    // Catches all (a destructor): the drawables are freed below; the error goes to the log.
    LogCaughtError("Finishing an edit of a closing graph");
  }
  // Clear runs whether or not FinishEditing threw, so every drawable is still freed.
  Clear();
}

// ---- Parts made on first use.

TUndoRedo& TGraphControl::History() {
  // The history, the selection and the metafile layout are built only when first asked for.
  if (!FHistory) FHistory = std::make_unique<TUndoRedo>();
  return *FHistory;
}

TSelection& TGraphControl::Selection() {
  if (!FSelection) FSelection = std::make_unique<TSelection>(this);
  return *FSelection;
}

TLayout& TGraphControl::MetafileLayout() {
  if (!FMetafileLayout) {
    auto layout = std::make_unique<TLayout>();
    // The layout is switched to metafile use before it is stored, so the member only ever holds a
    // layout in that mode.
    layout->UseMetafile();
    FMetafileLayout = std::move(layout);
  }
  return *FMetafileLayout;
}

const TMemoryStream& TGraphControl::TransparentImage() const {
  if (!FTransparentImage) {
    // The image the HTML export writes for a fully transparent drawable.
    TPngPixels empty;
    // One RGBA pixel with all four bytes 0, so its alpha is 0; the PNG is encoded once and kept.
    empty.Width = empty.Height = 1;
    empty.RowBytes = 4;
    empty.Rows.assign(4, 0);
    const std::string png = EncodePng(empty);
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
    FTransparentImage = std::move(stream);
  }
  return *FTransparentImage;
}

// ---- Drawables.

void TGraphControl::AddDrawable(TDrawable* drawable) {
  if (!drawable) return;
  // The creation step is recorded only when the drawable is found in FDrawables after SetControl;
  // it goes at the end of FCreated.
  drawable->SetControl(this);
  // While the history records, an undone creation belongs to its step.
  if (HistoryRecording() && std::find(FDrawables.begin(), FDrawables.end(), drawable) != FDrawables.end())
    History().RecordInsert(FCreated, drawable, true, static_cast<int>(FCreated.size()));
}

template <class T>
T* TGraphControl::Add() {
  // The control takes the raw pointer, and the caller gets a pointer it does not own.
  auto drawable = std::make_unique<T>();
  T* result = drawable.get();
  AddDrawable(drawable.release());
  return result;
}

TRectangle* TGraphControl::AddRectangle() { return Add<TRectangle>(); }
TLine* TGraphControl::AddLine() { return Add<TLine>(); }
TEllipse* TGraphControl::AddEllipse() { return Add<TEllipse>(); }
TPixPoint* TGraphControl::AddPixPoint() { return Add<TPixPoint>(); }
TDBitmap* TGraphControl::AddImage() { return Add<TDBitmap>(); }
TText* TGraphControl::AddText() { return Add<TText>(); }
TDRichText* TGraphControl::AddRichText() { return Add<TDRichText>(); }

TFormula* TGraphControl::AddFormula() {
  TFormula* formula = Add<TFormula>();
  formula->SetFormulaText(u"m_0 = E_0/c^2");
  return formula;
}

TGraphConnector* TGraphControl::AddConnector() {
  TGraphConnector* connector = Add<TGraphConnector>();
  // The pen colour comes from OnGetPenColor when a handler is set, else 0.
  connector->SetPenColor(OnGetPenColor ? OnGetPenColor(*this) : 0);
  return connector;
}

// Returns whether the drawable was selected; a drawable not in the list gives false and changes
// nothing.
bool TGraphControl::RemoveDrawable(TDrawable& drawable) {
  const auto at = std::find(FDrawables.begin(), FDrawables.end(), &drawable);
  if (at == FDrawables.end()) return false;
  // This is checked before DrawableLeaving deselects it.
  const bool selected =
      FSelection && std::find(FSelection->List.begin(), FSelection->List.end(), &drawable) != FSelection->List.end();
  DrawableLeaving(drawable);
  DropDragCache();
  const int index = static_cast<int>(at - FDrawables.begin());
  // While recording, the drawable is not freed: its caches and connector links are dropped, a call
  // step replays UndoRemoval, and RecordRemove moves it out of FDrawables into the history.
  if (HistoryRecording()) {
    drawable.ReleaseCaches();
    drawable.DetachConnectors();
    // UndoRemoval gets redo as !undo. Undoing announces the drawable as placed again, and redoing
    // makes it leave again.
    History().RecordCall<TDrawable*>(&drawable, [this](TUndoRedo&, TDrawable* const& d, bool undo) {
      UndoRemoval(d, !undo);
    });
    History().RecordRemove(FDrawables, index, true);
  } else {
    // Without history the drawable is erased and deleted at once, so the reference is no longer
    // valid after return.
    FDrawables.erase(at);
    delete &drawable;
  }
  return selected;
}

// Clears each pointer the control and the selection keep to the drawable, resetting the point and
// segment indexes to -1. It then calls OnDrawableRemoved with false, where Clear passes true.
void TGraphControl::DrawableLeaving(TDrawable& drawable) {
  if (FActiveDrawable == &drawable) FActiveDrawable = nullptr;
  if (FSelection) {
    FSelection->Deselect(&drawable);
    if (FSelection->Grabbed == &drawable) {
      FSelection->Grabbed = nullptr;
      FSelection->ActiveIndex = -1;
    }
    if (FSelection->SegmentDrawable == &drawable) {
      FSelection->SegmentDrawable = nullptr;
      FSelection->SegmentIndex = -1;
    }
  }
  if (OnDrawableRemoved) OnDrawableRemoved(*this, &drawable, false);
}

void TGraphControl::UndoRemoval(TDrawable* drawable, bool redo) {
  if (!drawable) return;
  DropDragCache();
  if (!redo) {
    if (OnDrawablePlaced) OnDrawablePlaced(*this, drawable, 0);
    return;
  }
  const bool selected =
      FSelection && std::find(FSelection->List.begin(), FSelection->List.end(), drawable) != FSelection->List.end();
  DrawableLeaving(*drawable);
  // The selection is refreshed only when Deselect has changed its list.
  if (selected) FSelection->Refresh();
}

void TGraphControl::Clear() {
  DropDragCache();
  if (FSelection) FSelection->Clear();
  FActiveDrawable = nullptr;
  FCreating = false;
  // The history refers to the drawables (and owns those taken out): it goes
  // first, so that no step can reach a freed drawable.
  if (FHistory) FHistory->Clear();
  // FCreated is emptied after the history, since its steps refer to these drawables.
  FCreated.clear();
  std::vector<TDrawable*> drawables;
  // FDrawables is swapped out first, so handlers run while the control already shows no drawables.
  drawables.swap(FDrawables);
  for (TDrawable* drawable : drawables) {
    if (OnDrawableRemoved) {
      try {
        OnDrawableRemoved(*this, drawable, true);
      } catch (...) {
        // Catches all: the drawables are freed whatever a handler does (also when closing); the error is logged.
        LogCaughtError("OnDrawableRemoved");
      }
    }
    delete drawable;
  }
}

// ---- Updates and the history.

bool TGraphControl::BeginUpdate(const std::string& caption, bool finishEditing) {
  // Closes the text editor and any creation before the group opens.
  if (finishEditing) FinishEditing();
  bool opened = false;
  // Only the outermost call opens a group, and only if none is already recording; its callbacks go
  // to AfterUndo and UndoStep. The return is true for the outermost call even when a group was
  // already open (depth 0 gives true, depth 1 false).
  if (FUpdateDepth == 0 && !History().IsRecording()) {
    History().BeginGroup(
        caption, 0, [this](TUndoRedo&, int32_t tag, bool undo) { AfterUndo(tag, undo); },
        [this](TUndoRedo&, int32_t tag, bool undo, bool&) { UndoStep(tag, undo); });
    if (OnBeginChange) OnBeginChange(*this);
  }
  if (FUpdateDepth == 0) opened = true;
  ++FUpdateDepth;
  return opened;
}

void TGraphControl::EndUpdate() {
  // Unbalanced calls stop at 0, and FGestureDepth is kept no larger than FUpdateDepth.
  if (FUpdateDepth > 0) --FUpdateDepth;
  if (FGestureDepth > FUpdateDepth) FGestureDepth = FUpdateDepth;
  // At the outermost end the group is closed, and a non-empty group marks the drawing modified.
  // Pending redraws are flushed on every call, nested ones too.
  if (FUpdateDepth == 0 && HistoryRecording()) {
    const bool empty = History().IsEmpty();
    if (!empty) SetModified(true);
    History().EndGroup();
  }
  FlushRedraw();
}

// Cancels an unfinished creation. It closes open updates so the creation group is complete, then
// undoes it. If the drawable asks to be discarded, it undoes further while the drawable count is
// unchanged and undo is possible, then drops redo so the creation cannot come back.
void TGraphControl::FinishEditing() {
  CloseTextEditor();
  if (FCreating) {
    FCreating = false;
    TDrawable* active = FActiveDrawable;
    bool discard = false;
    // The drawable is asked about discarding before the undo, while it is still in place.
    if (active) active->DiscardOnCancel(this, discard);
    FGestureDepth = 0;
    while (FUpdateDepth > 0) EndUpdate();
    // This is the count before the first undo; the loop below undoes more only while that count
    // stays the same.
    const size_t count = FDrawables.size();
    History().Undo();
    if (discard && active) {
      // Out of the list (or going out now): the drawable is the step's.
      DrawableLeaving(*active);
      while (FDrawables.size() == count && History().CanUndo()) History().Undo();
    }
    History().DiscardRedo();
  }
  // Outside a creation this still closes every open update, so the depth is 0 afterwards.
  FGestureDepth = 0;
  while (FUpdateDepth > 0) EndUpdate();
}

void TGraphControl::Undo() {
  // Editing is finished first, so an open group is closed before stepping.
  FinishEditing();
  History().Undo();
}

void TGraphControl::Redo() {
  FinishEditing();
  History().Redo();
}

void TGraphControl::SetModified(bool value) {
  // Setting false still notifies OnStatusChange, but not OnModified.
  FModified = value;
  if (value) {
    if (OnModified) OnModified(*this);
    UpdateStatus();
  }
  if (OnStatusChange) OnStatusChange(*this);
}

// Runs after each undo or redo of a group. It marks the drawing modified and drops caches, then
// drops the active drawable and the selected ones whose root is no longer listed. The return is
// OnUndoDone's result, or 0 without a handler.
int TGraphControl::AfterUndo(int32_t argument, bool flag) {
  TRedrawBatch batch(*this);
  SetModified(true);
  DropDragCache();
  ReleaseAllRenderCaches();
  // A step may have taken the active drawable or the selected ones out.
  if (FActiveDrawable && std::find(FDrawables.begin(), FDrawables.end(), FActiveDrawable->GetRoot()) == FDrawables.end())
    FActiveDrawable = nullptr;
  // A copy is walked because Deselect changes the list.
  for (TDrawable* d : std::vector<TDrawable*>(Selection().List))
    if (std::find(FDrawables.begin(), FDrawables.end(), d->GetRoot()) == FDrawables.end()) Selection().Deselect(d);
  Selection().Refresh();
  Redraw();
  return OnUndoDone ? OnUndoDone(*this, argument, flag) : 0;
}

void TGraphControl::UndoStep(int32_t argument, bool flag) {
  if (OnUndoStep) OnUndoStep(*this, argument, flag);
}

// ---- IDs and notices from the drawables.

int32_t TGraphControl::TakeNextID() {
  // IDs read from a document are handed out first, in stored order, one per call; a -1 entry falls
  // through to FNextID. For example, stored {5, -1} gives 5, then FNextID.
  if (!FStoredIDs.empty()) {
    const int32_t id = FStoredIDs.front();
    FStoredIDs.erase(FStoredIDs.begin());
    if (id >= 0) return id;
  }
  return FNextID++;
}

void TGraphControl::IDChanged(TDrawable& drawable, int32_t oldID, int32_t newID) {
  if (OnIDChanged) OnIDChanged(*this, &drawable, oldID, newID);
}

void TGraphControl::DrawablePlaced(TDrawable& drawable) {
  DropDragCache();
  if (OnDrawablePlaced) OnDrawablePlaced(*this, &drawable, 0);
}

bool TGraphControl::SelectionBounds(TDoubleRect& bounds) {
  // With no selection this gives false and leaves bounds unchanged.
  if (!FSelection || FSelection->List.empty()) return false;
  FSelection->Bounds(false, bounds);
  return true;
}

void TGraphControl::PointGrabbed() {
  if (OnPointGrabbed) OnPointGrabbed(*this);
}

// ---- Search.

TDrawable* TGraphControl::HitDrawable(const std::vector<TDrawable*>& list, double x, double y) {
  return ::HitDrawable(FView, list, x, y);
}

TDrawable* TGraphControl::FindPointAt(const std::vector<TDrawable*>& list, TDrawable* except, int& index, double x,
                                      double y, int exceptIndex) {
  return ::FindPointAt(FView, list, except, index, x, y, exceptIndex);
}

// ---- Connectors.

namespace {

// The connectors inside a drawable (itself included) and, with attached,
// those attached to it and to its members; each once.
void CollectConnectors(TDrawable& drawable, bool attached, std::vector<TGraphConnector*>& connectors) {
  std::vector<TDrawable*> all;
  // With nullptr, members of any class are collected; the drawable itself is added if it is not
  // among them.
  drawable.CollectByClass(nullptr, all);
  if (std::find(all.begin(), all.end(), &drawable) == all.end()) all.push_back(&drawable);
  const auto add = [&](TDrawable* d) {
    auto* c = dynamic_cast<TGraphConnector*>(d);
    if (c && std::find(connectors.begin(), connectors.end(), c) == connectors.end()) connectors.push_back(c);
  };
  for (TDrawable* d : all) {
    add(d);
    if (attached)
      for (TDrawable* c : d->Connectors()) add(c);
  }
}

}  // namespace

void TGraphControl::RerouteConnectors(bool flag) {
  if (!FSelection) return;
  std::vector<TGraphConnector*> connectors;
  for (TDrawable* d : std::vector<TDrawable*>(FSelection->List))
    if (d) CollectConnectors(*d, true, connectors);
  // All connectors are gathered first, so each reroutes once even when attached to two selected
  // drawables.
  for (TGraphConnector* c : connectors) c->Reroute(flag);
}

void TGraphControl::RerouteStart(TDrawable* drawable) {
  if (!drawable) return;
  std::vector<TGraphConnector*> connectors;
  // Only connectors inside the drawable are reattached, not those attached to it.
  CollectConnectors(*drawable, false, connectors);
  for (TGraphConnector* c : connectors) c->ReattachStart();
}

void TGraphControl::RerouteEnd(TDrawable* drawable) {
  if (!drawable) return;
  std::vector<TGraphConnector*> connectors;
  CollectConnectors(*drawable, false, connectors);
  for (TGraphConnector* c : connectors) c->ReattachEnd();
}

void TGraphControl::SetActivePoint(TDrawable& drawable, int index) {
  Selection().Grabbed = &drawable;
  Selection().ActiveIndex = index;
}

// ---- The drawing as a whole.

bool TGraphControl::IsPageDrawing() const {
  // A drawing counts as paged when its first drawable's class is TGraphPage.
  return !FDrawables.empty() && FDrawables.front() && FDrawables.front()->ClassName() == "TGraphPage";
}

void TGraphControl::ContentBounds(bool pageOnly, bool withMargin, TDoubleRect& rect) {
  const bool paged = IsPageDrawing();
  // For a paged drawing the page's bounds stand for the content, grown by 10 on each side with the
  // margin (a page from 0 to 100 gives -10 to 110). Otherwise the union is taken, starting at
  // index 1 to skip the page.
  if (paged && (pageOnly || withMargin)) {
    FDrawables.front()->GetBounds(false, rect);
    if (withMargin) rect = {rect.X0 - 10, rect.Y0 - 10, rect.X1 + 10, rect.Y1 + 10};
    return;
  }
  UnionBounds(FDrawables, paged ? 1 : 0, true, rect, true);
}

void TGraphControl::FitLayoutToContent(TLayout& layout, bool scaled) {
  TDoubleRect bounds;
  ContentBounds(Setting(u"ExpandToPage") == u"y", false, bounds);
  const int quality = scaled ? Quality() : 1;
  // The world size is rounded, then multiplied by the quality; a 200.4 x 99.5 world at quality 2
  // gives 400 x 200.
  layout.SetPixelSize(static_cast<int>(RoundHalfAway(bounds.X1 - bounds.X0)) * quality,
                      static_cast<int>(RoundHalfAway(bounds.Y1 - bounds.Y0)) * quality);
  layout.SetWorld(bounds);
}

void TGraphControl::FitMappingToContent(TLayoutMapping& mapping) {
  TDoubleRect bounds;
  ContentBounds(Setting(u"ExpandToPage") == u"y", false, bounds);
  mapping.World = bounds;
  // At least 1 pixel each way, so an empty drawing still gives a usable mapping.
  mapping.Width = std::max<int>(1, static_cast<int>(RoundHalfAway(bounds.X1 - bounds.X0)));
  mapping.Height = std::max<int>(1, static_cast<int>(RoundHalfAway(bounds.Y1 - bounds.Y0)));
  mapping.ComputeScales();
}

int TGraphControl::Quality() const {
  const std::u16string text = Setting(u"CurrentQuality");
  // Reads an optionally signed decimal, and anything else gives 1. The 9-character limit keeps the
  // value within int. For example, "+3" gives 3, "-2" gives -2, and "3x" or "-" gives 1.
  if (text.empty() || text.size() > 9) return 1;
  int value = 0;
  size_t at = 0;
  const bool negative = text[0] == u'-';
  if (negative || text[0] == u'+') at = 1;
  if (at == text.size()) return 1;
  for (; at < text.size(); ++at) {
    if (text[at] < u'0' || text[at] > u'9') return 1;
    value = value * 10 + (text[at] - u'0');
  }
  return negative ? -value : value;
}

void TGraphControl::WriteDrawing(TODB& odb) { ::WriteDrawing(odb, FDrawables); }

namespace {

// The IDs in the order AssignID asks for them when the drawable is placed:
// the drawable, its shadow's, then its members'.
void StoredIDs(TDrawable& drawable, std::vector<int32_t>& ids, int depth) {
  // Recursion stops beyond 1000 levels.
  if (depth > 1000) return;
  ids.push_back(drawable.ID());
  if (drawable.Shadow()) StoredIDs(*drawable.Shadow(), ids, depth + 1);
  if (auto* group = dynamic_cast<TDrawableContainer*>(&drawable))
    for (TDrawable* member : group->Members())
      if (member) StoredIDs(*member, ids, depth + 1);
}

}  // namespace

void TGraphControl::ReadDrawing(TODB& odb) {
  std::vector<std::unique_ptr<TDrawable>> read;
  ::ReadDrawing(odb, read);
  FinishEditing();
  Clear();
  TRedrawBatch batch(*this);
  FNextID = 0;
  std::vector<int32_t> all;
  for (auto& d : read) StoredIDs(*d, all, 0);
  // IDs a document holds twice (or none) are given new ones above them all.
  int32_t highest = -1;
  for (int32_t id : all) highest = std::max(highest, id);
  // FNextID starts above the highest stored ID, so fresh IDs collide with none. For example, IDs
  // {3, 7, 3} give FNextID 8, and when TakeNextID reaches the second 3's -1 it hands out 8.
  FNextID = highest + 1;
  std::set<int32_t> seen;
  for (auto& d : read) {
    std::vector<int32_t> ids;
    StoredIDs(*d, ids, 0);
    // The set spans the whole document, so the first holder of an ID keeps it and later holders
    // get -1.
    for (int32_t& id : ids)
      if (id >= 0 && !seen.insert(id).second) id = -1;
    // FStoredIDs holds only this drawable's IDs while SetControl places it. It is emptied
    // afterwards, so later additions draw from FNextID.
    FStoredIDs = ids;
    TDrawable* drawable = d.release();
    drawable->SetControl(this);
    FStoredIDs.clear();
  }
  // A freshly read drawing counts as unmodified.
  SetModified(false);
  Redraw();
}

namespace {

template <class Writer>
void PrepareMappedWriter(TGraphControl& control, Writer& writer) {
  // SVG and HTML exports map the content bounds to pixels the same way and share the name prefix
  // and slide fade.
  control.FitMappingToContent(writer.Mapping);
  writer.NamePrefix = control.ExportNamePrefix();
  writer.SlideFade = control.SlideFade();
}

}  // namespace

std::string TGraphControl::SvgDocument() {
  TSvgWriter writer;
  PrepareMappedWriter(*this, writer);
  // Only visible drawables are written, each preparing its export names first.
  for (TDrawable* d : FDrawables)
    if (d && d->Visible()) {
      d->PrepareExportNames();
      d->WriteSVG(writer);
    }
  return writer.Document();
}

std::string TGraphControl::HtmlDocument(const std::u16string& folder, const std::string& title) {
  THtmlWriter writer;
  PrepareMappedWriter(*this, writer);
  std::string script;
  for (TDrawable* d : FDrawables)
    if (d && d->Visible()) {
      d->PrepareExportNames();
      d->WriteHTML(writer, folder, script);
    }
  return writer.Document(title);
}

std::string TGraphControl::DxfDocument() {
  TDxfWriter writer;
  writer.Scale = FExportScale;
  // The numbers are the entities' handles, and a DXF handle of 0 is invalid.
  if (FExportNumber == 0) FExportNumber = 1;
  std::vector<std::string> layers;
  for (TDrawable* d : FDrawables)
    if (d && d->Visible()) {
      d->PrepareExportNumber();
      // Layers are gathered once each, in the order first met, for the document's layer table.
      if (!d->ExportLayer.empty() && std::find(layers.begin(), layers.end(), d->ExportLayer) == layers.end())
        layers.push_back(d->ExportLayer);
      d->WriteDXF(writer);
    }
  return writer.Document(layers);
}

// ---- Export names, settings.

std::string TGraphControl::NewExportName() { return FExportNamePrefix + "_" + IntToText(FExportNameCounter++); }

std::u16string TGraphControl::Setting(const std::u16string& name) const {
  // Settings are name=value lines, and the first line starting with the name and "=" wins. A
  // missing name gives an empty string, the same as an empty value.
  const std::u16string key = name + u"=";
  for (const std::u16string& line : FSettings)
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  return {};
}

void TGraphControl::SetSetting(const std::u16string& name, const std::u16string& value) {
  const std::u16string key = name + u"=";
  // The first matching line is replaced in place; otherwise a new line is appended.
  for (int i = 0; i < FSettings.Count(); ++i)
    if (FSettings[i].compare(0, key.size(), key) == 0) {
      FSettings.SetStrings(i, key + value);
      return;
    }
  FSettings.Add(key + value);
}
