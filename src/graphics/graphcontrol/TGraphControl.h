// The window control that hosts drawables: it owns the top-level drawables,
// renders them into its view (a layout with an off-screen bitmap) and shows
// that on the screen, and records every change in its undo history. On its
// own it is a complete vector editor: pointer input becomes selection,
// moving, rotating, scaling and point editing, the creation tools make new
// drawables, and Esc, Delete and the arrows act on the selection. The
// control toolkit derives from it, switches the editor off (the three
// pointer operations become empty) and paints itself.
//
// Repaints: Redraw is a request. Inside an update (BeginUpdate ... EndUpdate)
// and inside one pointer or key event the requests merge, and the view is
// rendered once when the outermost of them ends; outside both it renders at
// once. A caller sees after EndUpdate what it would have seen had every
// request rendered. During a drag the drawables that do not move are kept
// as images, so a drag step draws only what moves and what lies over it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/TCustomControl.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TSelection.h"
#include "odb/TUndoRedo.h"

class TDrawable;
class TRectangle;
class TLine;
class TEllipse;
class TGraphConnector;
class TPixPoint;
class TDBitmap;
class TDRichText;
class TFormula;
class TText;
class TODB;
class TSvgWriter;
class THtmlWriter;
class TDxfWriter;

// The editor's tools (what OnGetTool answers).
enum TGraphTool : int {
  gtSelect = 1,
  gtZoom = 2,
  gtClick = 4,
  gtPan = 5,
  gtScale = 14,
  gtRotate = 15,
  gtLine = 100,
  gtRectangle = 101,
  gtText = 102,
  gtEllipse = 103,
  gtConnector = 104,
  gtPoint = 105,
  gtImage = 106,
  gtRichText = 107,
  gtFormula = 108,
};

// The editing states that the selection holds.
enum TGraphEditState : int {
  esIdle = 10,
  esRubberBand = 11,
  esMoving = 12,
  esDraggingPoint = 13,
  esScaling = 14,
  esRotating = 15,
  esRotateRequested = 16,
  esScaleRequested = 17,
};

// The custom cursor shown over grips.
constexpr TCursor crGraphGrip = 253;
// The view's background.
constexpr uint32_t GraphBackground = 0xFFC0C0C0;

class TGraphControl : public TCustomControl, public TSelectionHost {
public:
  explicit TGraphControl(TComponent* owner);
  ~TGraphControl() override;
  VELTRIM_CLASS_INFO_DECL()

  // ---- The editor's operations (the toolkit makes the first three empty).
  // Pointer pressed, moved, released, in world coordinates.
  virtual void EditPointerDown(TMouseButton button, TShiftState shift, double x, double y);
  virtual void EditPointerMove(TShiftState shift, double x, double y);
  virtual void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y);
  // Renders everything into the view and shows it (see the class comment).
  void Redraw() override;

  // ---- Drawables.
  std::vector<TDrawable*>& Drawables() override { return FDrawables; }
  // The drawable goes to the top level of this control (SetControl).
  void AddDrawable(TDrawable* drawable);
  // Factories: each places the new drawable at the top level and returns it.
  TRectangle* AddRectangle();
  TLine* AddLine();
  TEllipse* AddEllipse();
  // Its pen colour from OnGetPenColor.
  TGraphConnector* AddConnector();
  TPixPoint* AddPixPoint();
  TDBitmap* AddImage();
  TText* AddText();
  TDRichText* AddRichText();
  // A formula of the text "m_0 = E_0/c^2", laid out.
  TFormula* AddFormula();
  // Takes a top-level drawable out: kept alive by the history while it
  // records, else freed. Whether it was selected.
  bool RemoveDrawable(TDrawable& drawable) override;
  // Out of the selection, no longer active, OnDrawableRemoved.
  void DrawableLeaving(TDrawable& drawable) override;
  // The undo (redo false) or redo of a removal recorded by RemoveDrawable.
  void UndoRemoval(TDrawable* drawable, bool redo);
  // Frees every drawable (OnDrawableRemoved with clearing true each) and
  // the history, which may refer to them.
  void Clear();

  // ---- Updates and the history.
  // Opens an update (the outermost one opens a step of the history under the
  // caption, already translated); true when this call opened the outermost.
  bool BeginUpdate(const std::string& caption, bool finishEditing);
  void BeginUpdate(const std::string& caption) override { BeginUpdate(caption, false); }
  // Closes an update; the outermost closes the step and marks the drawing
  // modified unless the step is empty. UpdateDepth tells whether one is
  // still open.
  void EndUpdate() override;
  int UpdateDepth() const { return FUpdateDepth; }
  // Ends a creation or point edit in progress (undoing a cancelled
  // creation) and closes every open update.
  void FinishEditing();
  // Takes the last step back / brings the first undone one again.
  void Undo();
  void Redo();
  // The history, the selection and the metafile layout are made on first
  // use: a control that only shows drawables (every control of the toolkit)
  // never needs them.
  TUndoRedo& History() override;
  bool HistoryRecording() override { return FHistory && FHistory->IsRecording(); }
  bool HasHistory() const { return FHistory != nullptr; }
  bool Modified() const { return FModified; }
  void SetModified(bool value);
  // The handlers of every step the control opens.
  // After a step was undone or redone; OnUndoDone's answer, else 0.
  int AfterUndo(int32_t argument, bool flag);
  void UndoStep(int32_t argument, bool flag);

  // ---- The view.
  TLayout& View() { return FView; }
  TLayout* ViewLayout() override { return &FView; }
  TLayout& MetafileLayout();
  TCanvas& ControlCanvas() override { return Canvas(); }
  void SetViewRect(const TDoubleRect& rect, bool keepAspect);
  // Widens (negative: narrows) the world rectangle by percent/200 of its
  // size on each side.
  void Zoom(double percent);
  void ReleaseAllRenderCaches();
  // Renders done so far (each a pass over the drawables into the view).
  int RenderCount() const { return FRenderCount; }
  // Drawables drawn by the last render (a drag step draws only some).
  int LastRenderDrawn() const { return FLastRenderDrawn; }
  void SetBounds(int left, int top, int width, int height) override;

  // ---- Search.
  TDrawable* HitDrawable(const std::vector<TDrawable*>& list, double x, double y);
  TDrawable* FindPointAt(const std::vector<TDrawable*>& list, TDrawable* except, int& index, double x, double y,
                         int exceptIndex);

  // ---- Connectors.
  void RerouteConnectors() override { RerouteConnectors(false); }
  void RerouteConnectors(bool flag);
  void RerouteStart(TDrawable* drawable);
  void RerouteEnd(TDrawable* drawable);

  // ---- The drawing as a whole.
  bool IsPageDrawing() const;
  void ContentBounds(bool pageOnly, bool withMargin, TDoubleRect& rect);
  void FitLayoutToContent(TLayout& layout, bool scaled);
  void FitMappingToContent(TLayoutMapping& mapping);
  int Quality() const;
  // The stored form: the drawing replaces the present one (IDs as stored);
  // on an error nothing changes and the stream's error is raised.
  void WriteDrawing(TODB& odb);
  void ReadDrawing(TODB& odb);
  // Whole documents of the visible top-level drawables, mapped onto the
  // content bounds: SVG, an HTML page whose images go into `folder`, DXF.
  std::string SvgDocument();
  std::string HtmlDocument(const std::u16string& folder, const std::string& title);
  std::string DxfDocument();

  // ---- Export names and numbers, settings and names.
  std::string NewExportName();
  int32_t NextExportNumber() { return FExportNumber++; }
  std::string ExportNamePrefix() override { return FExportNamePrefix; }
  void SetExportNamePrefix(const std::string& prefix) { FExportNamePrefix = prefix; }
  const std::string& ImageAddressSuffix() const { return FImageAddressSuffix; }
  double ExportScale() const { return FExportScale; }
  void SetExportScale(double scale) { FExportScale = scale; }
  bool EmbedPictures() const { return FEmbedPictures; }
  void SetEmbedPictures(bool value) { FEmbedPictures = value; }
  bool PlainTextUnderGlows() const { return FPlainTextUnderGlows; }
  void SetPlainTextUnderGlows(bool value) { FPlainTextUnderGlows = value; }
  // Named settings ("CurrentQuality", "ExpandToPage", "SlideFade"): the value
  // of a name, empty when absent; setting a value replaces the line.
  std::u16string Setting(const std::u16string& name) const;
  void SetSetting(const std::u16string& name, const std::u16string& value);
  TWideStringList& Names() { return FNames; }
  // Encoded on first use.
  const TMemoryStream& TransparentImage() const;

  // ---- Editing state.
  TSelection& Selection();
  bool HasSelection() const { return FSelection != nullptr; }
  TDrawable* ActiveDrawable() const { return FActiveDrawable; }
  bool Creating() const { return FCreating; }
  // The tool in force (OnGetTool), with the rotate and scale requests
  // turned into selection states.
  int CurrentTool();
  void UpdateStatus() override;
  const std::string& StatusText() const { return FStatusText; }
  const std::string& CoordinatesText() const { return FCoordinatesText; }
  // Where the double-click time is measured from (the system's tick count);
  // a test gives its own clock.
  std::function<uint32_t()> TickSource;

  // ---- Handlers (each called only when assigned).
  std::function<void(TGraphControl&, TDrawable*, int)> OnDrawablePlaced;
  std::function<void(TGraphControl&, TDrawable*, bool clearing)> OnDrawableRemoved;
  std::function<void(TGraphControl&, TDoublePoint)> OnToolClick;
  std::function<void(TGraphControl&, TShiftState, TDrawable*&, double x, double y)> OnCustomToolDown;
  std::function<bool(TGraphControl&, const std::string& kindName, TDrawable*&, int& pointIndex, double x, double y)>
      OnSnap;
  std::function<void(TGraphControl&, TDrawable*)> OnDrawableDblClick;
  std::function<int(TGraphControl&)> OnGetTool;
  std::function<void(TGraphControl&, std::string& name)> OnGetToolKindName;
  std::function<void(TGraphControl&)> OnToolDone;
  std::function<uint32_t(TGraphControl&)> OnGetPenColor;
  std::function<uint32_t(TGraphControl&)> OnGetFillColor;
  std::function<bool(TGraphControl&, std::u16string& text, bool& strikeOut, bool& underline, bool& italic,
                     int& weight, double& size, std::string& fontName)>
      OnGetText;
  std::function<void(TGraphControl&)> OnPointGrabbed;
  std::function<void(TGraphControl&, TLayout&)> OnAfterPaint;
  std::function<void(TGraphControl&)> OnModified;
  std::function<void(TGraphControl&, TDrawable*)> OnDrawableCreated;
  std::function<void(TGraphControl&)> OnStatusChange;
  std::function<void(TGraphControl&)> OnBeginChange;
  std::function<void(TGraphControl&, int32_t argument, bool flag)> OnUndoStep;
  std::function<int(TGraphControl&, int32_t argument, bool flag)> OnUndoDone;
  std::function<void(TGraphControl&)> OnViewChanged;
  std::function<void(TGraphControl&, TDrawable*, int32_t oldID, int32_t newID)> OnIDChanged;

  // ---- The rest of the drawables' host.
  void BeginNestedUpdate() override { ++FUpdateDepth; }
  void EndNestedUpdate() override { EndUpdate(); }
  int32_t TakeNextID() override;
  void IDChanged(TDrawable& drawable, int32_t oldID, int32_t newID) override;
  void DrawablePlaced(TDrawable& drawable) override;
  void ClearActivePoint() override {
    if (FSelection) FSelection->ActiveIndex = -1;
  }
  void SetActivePoint(TDrawable& drawable, int index) override;
  bool SelectionBounds(TDoubleRect& bounds) override;
  int32_t TakeExportNameCounter() override { return FExportNameCounter++; }
  int32_t TakeExportNumber() override { return NextExportNumber(); }
  bool SlideFade() override { return !Setting(u"SlideFade").empty(); }
  void CloseTextEditor() override {}
  void PointGrabbed() override;

  void WndProc(TMessage& message) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;
  // The paint pipeline itself, run when a merged request comes due.
  virtual void RenderView();

private:
  template <class T>
  T* Add();
  // A scope that merges the repaint requests made inside it.
  class TRedrawBatch {
  public:
    explicit TRedrawBatch(TGraphControl& control) : FControl(control) { ++FControl.FBatchDepth; }
    ~TRedrawBatch();
    TRedrawBatch(const TRedrawBatch&) = delete;
    TRedrawBatch& operator=(const TRedrawBatch&) = delete;

  private:
    TGraphControl& FControl;
  };
  // Renders a pending request when no update or batch holds it back.
  void FlushRedraw();
  bool RedrawHeldBack() const;
  TDoublePoint PixelToWorld(int x, int y) const;
  // The pointer snapped to a grip of a drawable (asking OnSnap with the kind
  // name) or else to the grid.
  TDoublePoint SnapPointer(const std::string& kindName, TDrawable* except, int exceptIndex, double x, double y);
  std::string ToolKindName();
  std::string ActiveKindName() const;
  void CreationDown(int tool, TShiftState shift, double x, double y);
  void SelectDown(TShiftState shift, double x, double y);
  bool SelectionToggle(TShiftState shift) const { return (shift & ssCtrl) != 0; }
  // A creation or a gesture's update: the updates the editor holds open
  // between pointer events, which do not hold back repaints.
  void OpenGestureUpdate(const std::string& caption, bool finishEditing);
  void DeleteSelection();
  void MoveSelectionByKey(double dx, double dy);
  void RecordRedrawCall();
  // Drag caches: the drawables under the moving ones as an image, reused
  // while only the moving ones change.
  void ArmDragCache(const std::vector<TDrawable*>& moving);
  void DropDragCache();
  TRect MovingPixels();
  bool DrawDragStep();
  void DrawDrawables(size_t first, bool& restart);
  void FinishRender();
  // The IDs a document brings, handed out again when it is placed.
  std::vector<int32_t> FStoredIDs;

  // Fields.
  uint32_t FLastClickTick = 0;
  bool FPlainTextUnderGlows = true;
  bool FModified = false;
  TDrawable* FActiveDrawable = nullptr;
  TPoint FLastPointer{-1, -1};
  mutable std::unique_ptr<TMemoryStream> FTransparentImage;
  std::string FStatusText;
  std::string FCoordinatesText;
  std::string FExportNamePrefix;
  std::string FImageAddressSuffix;
  int32_t FExportNameCounter = 0;
  std::vector<TDrawable*> FDrawables;
  std::unique_ptr<TSelection> FSelection;
  TLayout FView;
  int32_t FUpdateDepth = 0;
  TWideStringList FSettings;
  TWideStringList FNames;
  std::unique_ptr<TUndoRedo> FHistory;
  int32_t FNextID = 0;
  int32_t FExportNumber = 0;
  bool FCreating = false;
  bool FEmbedPictures = true;
  double FExportScale = 1.0;
  std::unique_ptr<TLayout> FMetafileLayout;

  // Repaint requests.
  int FBatchDepth = 0;
  int FGestureDepth = 0;  // update depth the editor holds across events
  bool FRedrawPending = false;
  bool FRendering = false;
  int FRenderCount = 0;
  int FLastRenderDrawn = 0;
  // Creations whose step the history holds: an undone creation belongs to
  // its step, which frees the drawable when it is dropped.
  std::vector<TDrawable*> FCreated;
  // The drag cache: the moving drawables, the pixels they covered at the
  // last render, and the view's pixels with only the drawables before index
  // FDragFirst drawn, for the world and size it was made at.
  bool FDragArmed = false;
  std::vector<TDrawable*> FDragMoving;
  TRect FDragPrevPixels{};
  std::unique_ptr<TBitmap> FDragBase;
  size_t FDragFirst = 0;
  TDoubleRect FDragWorld{};
};
