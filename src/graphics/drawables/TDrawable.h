// The base of every vector element: points with curve-start and sharp-corner
// flags, pen and fill, origin and rotation, an ID, an optional shadow,
// connectors, attributes and the export names. Every change runs between
// BeginChange and EndChange: when the host's undo history records, the old
// values go into it and undoing or redoing notifies the drawable again.
//
// The whole family shares one table of virtual operations in a fixed order;
// subclasses override entries and append their own after the last one.
//
// The classes a drawable refers to that come with later drawables are met
// here through small interfaces they implement: the group that holds a
// drawable (TDrawableContainer), its shadow (TDrawableShadow, on the shadow
// drawable), a connector attached to it (TDrawableConnector, on the
// connector drawable), and the host control (TDrawableHost).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "DrawableGeometry.h"
#include "LayoutMapping.h"
#include "TDrawableHost.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"
#include "odb/TSerializeable.h"
#include "odb/TUndoRedo.h"

class TDrawable;
struct TRect;
class TLayout;
class TODB;
class TExportWriter;
class TSvgWriter;
class THtmlWriter;
class TDxfWriter;
class TUndoRedo;

// "No colour": a fill of clNone is not painted.
constexpr uint32_t DrawableNoColour = 0x1FFFFFFF;
// The class version of the drawables' stored form written here.
constexpr int DrawableClassVersion = 68;
// A shadow's radius never exceeds it.
constexpr double MaxShadowRadius = 300;

// A group as its members see it.
class TDrawableContainer {
public:
  virtual ~TDrawableContainer() = default;
  virtual TDrawable& ContainerDrawable() = 0;
  // The members, in painting order; the group owns them.
  virtual std::vector<TDrawable*>& Members() = 0;
  // The outline group of a region: the bounds of its members are never
  // widened by their pens.
  virtual bool IsOutlineGroup() const { return false; }
  // A second group the container owns beside its members (a region's
  // outline), or none.
  virtual TDrawable* SecondGroup() { return nullptr; }
};

// A shadow as its owner sees it.
class TDrawableShadow {
public:
  virtual ~TDrawableShadow() = default;
  virtual double Radius() const = 0;
  virtual void SetRadius(double radius) = 0;
  // Colours 1 and 2.
  virtual int32_t Colour(int which) const = 0;
  virtual void SetColour(int which, int32_t colour) = 0;
  virtual TDrawable* Owner() const = 0;
  virtual void SetOwner(TDrawable* owner) = 0;
  // Follows the owner's outline again after the owner changed.
  virtual void FitToOwner() = 0;
};

// A connector as the drawables at its ends see it.
class TDrawableConnector {
public:
  virtual ~TDrawableConnector() = default;
  virtual TDrawable* StartDrawable() const = 0;
  virtual TDrawable* EndDrawable() const = 0;
  virtual int32_t StartPort() const = 0;
  virtual int32_t EndPort() const = 0;
  // Attaches an end to the drawable at the port (the drawable's connector
  // list gains the connector).
  virtual void AttachStart(TDrawable* drawable, int32_t port) = 0;
  virtual void AttachEnd(TDrawable* drawable, int32_t port) = 0;
  // Detaches the ends attached to the drawable (its list loses the connector).
  virtual void Detach(TDrawable& drawable) = 0;
};

// A shape whose outline a region's SVG element takes as path data (pixels of
// the mapping shifted by dx, dy).
class TOutlineShape {
public:
  virtual ~TOutlineShape() = default;
  virtual std::string OutlinePathText(const TLayoutMapping& mapping, int dx, int dy) const = 0;
};

class TDrawable : public TSerializeableOf<TDrawable> {
public:
  static const char* StaticClassName() { return "TDrawable"; }

  TDrawable();
  // ReleaseCaches; the points; the shadow; DetachConnectors; the lists.
  ~TDrawable() override;
  TDrawable(const TDrawable&) = delete;
  TDrawable& operator=(const TDrawable&) = delete;
  // The drawables alive in the process (for tests: a read that fails or
  // ends frees exactly what nobody took, and nothing twice).
  static int LiveCount();

  // ---- The virtual operations, in the family's order (Create, Store and
  // Load come first, from TSerializeable).
  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  virtual void Selected(void* selection);
  virtual void DiscardOnCancel(TDrawableHost* control, bool& discard);
  virtual void DragEnded(TDrawableHost* control);
  virtual TDoublePoint GetPoint(int index) const;
  virtual void SetPoint(int index, TDoublePoint point);
  virtual void SetControl(TDrawableHost* control);
  virtual void SetGroup(TDrawableContainer* group);
  virtual void SetPointX(TDrawableHost* recorder, int index, double x);
  virtual void SetPointY(TDrawableHost* recorder, int index, double y);
  virtual void Changed();
  virtual bool GetSharp(int index) const;
  virtual void SetSharp(int index, bool value);
  virtual bool GetCurveStart(int index) const;
  virtual void SetCurveStart(int index, bool value);
  virtual void DetachConnectors();
  virtual void ReleaseRenderCache();
  virtual void InvalidateBounds();
  virtual void AssignID();
  virtual void Draw(TLayout& layout, bool withShadow);
  virtual void DrawGrips(TLayout& layout);
  virtual void DrawGrip(TLayout& layout, int index);
  virtual int PointCount() const;
  virtual void MoveBy(double dx, double dy);
  virtual void RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle);
  virtual double RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b);
  virtual void RotateAround(TDoublePoint centre, double angle);
  virtual void ScalePoints(TDoublePoint factors, TDoublePoint anchor, TDrawableHost* recorder);
  virtual void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from);
  virtual void Mirror(bool horizontal, TDoublePoint axis);
  virtual bool InsideRect(const TDoubleRect& rect);
  virtual bool HitTest(TLayout& layout, int mode, double& distance, double x, double y);
  virtual bool FindGrip(TLayout& layout, int skip, int& index, double x, double y);
  virtual void GetBounds(bool full, TDoubleRect& rect);
  virtual int PropertyCount() const;
  virtual void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value);
  virtual void SetProperty(int index, const std::u16string& value);
  virtual int AddPoint(double x, double y);
  virtual void DeletePoint(int index);
  virtual void InsertPoint(int index, double x, double y);
  virtual void InsertMidpoint(int index);
  virtual void PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y);
  virtual void PointerUp(TDrawableHost* control, int shift, bool& handled, double x, double y);
  virtual TDrawableHost* GetControl() const;
  virtual void AppendImageFileName(std::string& names, int index, const std::u16string& folder);
  virtual void WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script);
  virtual void WriteSVG(TSvgWriter& writer);
  virtual void OutputToDocument(TLayout& layout);
  virtual void DrawForExport(TLayout& layout, bool flag);
  virtual void WriteDXF(TDxfWriter& writer);
  virtual TDrawable* FindByID(int32_t id);
  virtual TDrawable* GetRoot();
  virtual void ClearImageCache();
  // The Polish name of the kind, untranslated: callers compare it (the
  // selection tells polylines by it) and translate it to show it.
  virtual void GetKindName(std::string& name) const;
  virtual void MakeCurve(int index);
  virtual void ReleaseCaches();
  virtual void SetPartner(TDrawable* partner);
  virtual bool HasHoverAction() const;
  virtual double GetBaseline() const;
  virtual void PrepareExportNames();
  virtual void PrepareExportNumber();
  virtual void CollectFiles(std::vector<std::u16string>& collector);
  virtual void CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list);

  // ---- Non-virtual operations.
  void SetPenColor(uint32_t colour);
  void SetFillColor(uint32_t colour);
  void SetPenStyle(int32_t style);
  void SetPenWidth(double width);
  // which 0: the radius (at most 300; 0 removes the shadow); 1 and 2: the
  // shadow's colours, when there is a shadow.
  void SetShadow(int which, double value);
  // Sets the length of the points and both flag arrays; nothing is notified.
  void SetPointCount(int count);
  // Sets one point with no record and drops the cached bounds.
  void SetPointRaw(int index, double x, double y);
  TDrawable* FindFirstOfClass(const std::type_info* drawableClass);
  // The rotation angle grows by the angle (recorded with a recorder): a
  // group turning its members' points.
  void AddRotationAngle(TDrawableHost* recorder, double angle);
  // The fill with no record and no notice, for the moment of a hit test.
  void SetFillColorRaw(uint32_t colour) { FFillColor = colour; }
  // Sets the group field with no record and no move: a group reading its
  // members, a region making its outline.
  void SetGroupRaw(TDrawableContainer* group) { FGroup = group; }
  // Moves the points and the origin with no record (OffsetDrawables).
  void OffsetRaw(double dx, double dy);
  // Point index - 1 or index - 2 starts a curve.
  bool IsControlPoint(int index) const;

  // ---- Fields, read.
  uint32_t PenColor() const { return FPenColor; }
  uint32_t FillColor() const { return FFillColor; }
  int32_t PenStyle() const { return FPenStyle; }
  double PenWidth() const { return FPenWidth; }
  TDrawableHost* Control() const { return FControl; }
  TDrawableContainer* Group() const { return FGroup; }
  const std::vector<TDoublePoint>& Points() const { return FPoints; }
  const std::vector<bool>& CurveStarts() const { return FCurveStarts; }
  const std::vector<bool>& SharpCorners() const { return FSharpCorners; }
  TDoublePoint Origin() const { return FOrigin; }
  double RotationAngle() const { return FRotationAngle; }
  int32_t ID() const { return FID; }
  const std::vector<TDrawable*>& Connectors() const { return FConnectors; }
  std::vector<TDrawable*>& ConnectorList() { return FConnectors; }
  TMemoryStream& ImageCache() { return FImageCache; }
  TDrawable* Partner() const { return FPartner; }
  TDrawable* Shadow() const { return FShadow.get(); }
  TDrawableShadow* ShadowLink() const;
  TWideStringList& Attributes() { return FAttributes; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  std::optional<TDoubleRect> CachedBounds() const { return FCachedBounds; }

  std::string ExportName;
  std::string ExportUniqueName;
  std::string ExportLayer;
  // Free for the host; not stored.
  void* UserData = nullptr;

  // Makes the shadow of SetShadow (the shadow class installs it); without
  // one, SetShadow cannot create a shadow.
  using TShadowFactory = std::function<std::unique_ptr<TDrawable>()>;
  static void SetShadowFactory(TShadowFactory factory);

protected:
  // The change protocol: the recorder is the host while its history records.
  TDrawableHost* BeginChange();
  void EndChange(TDrawableHost* recorder);
  static TUndoRedo* HistoryOf(TDrawableHost* recorder);
  // Assigns a field of this drawable, recorded when there is a recorder.
  template <class V>
  void Assign(TDrawableHost* recorder, V& field, V value);
  // One field set as a change of its own (BeginChange, Assign, EndChange).
  template <class V>
  void ChangeField(V& field, V value);
  // The shared form of a path-like drawable's DXF entity (LINE for two
  // points, LWPOLYLINE otherwise), for the shapes that have one.
  void WritePathDXF(TDxfWriter& writer);
  // The SVG element of the drawable with the given path data (pixels
  // shifted to the element's box); WriteSVG passes the outline of the points
  // and both flag arrays, an ellipse passes its arc.
  void WriteSvgElement(TSvgWriter& writer, const std::function<std::string(int dx, int dy)>& pathData);
  // The origin, the rotation angle and the bounds cache, for subclasses
  // that do the base's work in their own way (groups).
  TDoublePoint& OriginField() { return FOrigin; }
  double& RotationAngleField() { return FRotationAngle; }
  std::optional<TDoubleRect>& BoundsCache() { return FCachedBounds; }
  // Keeps the full bounds that a subclass computed itself (until
  // InvalidateBounds drops them).
  void KeepBounds(const TDoubleRect& rect) { FCachedBounds = rect; }
  // The opening of a drawable's SVG element over the pixel box (placed by
  // the box, or filling the page in the timed-script form), and the writing
  // of a whole element: as it is, or wrapped into the timed script's function
  // with the address of its image (empty without one).
  std::string SvgElementOpening(const TSvgWriter& writer, const TRect& box) const;
  void EmitSvgElement(TSvgWriter& writer, const std::string& element, const TRect& box, const std::string& address);
  // Puts a removed point back (the undo of DeletePoint's removal).
  void RestorePoint(int index, TDoublePoint point, bool curveStart, bool sharp);

private:
  void MoveFromHost(TDrawableHost* newControl, TDrawableContainer* newGroup, bool toGroup);
  void LoadOld(TODB& odb, int version);
  void ReadConnectorEnds(TODB& odb);
  void TakeShadow(TSerializeable* object, TODB& odb);

  // Fields in the order of the family's stored class.
  uint32_t FPenColor = 0;
  uint32_t FFillColor = DrawableNoColour;
  int32_t FPenStyle = 0;
  double FPenWidth = 1.0;
  TDrawableHost* FControl = nullptr;
  TDrawableContainer* FGroup = nullptr;
  std::vector<TDoublePoint> FPoints;
  std::vector<bool> FCurveStarts;
  std::vector<bool> FSharpCorners;
  TWideStringList FAttributes;
  std::optional<TDoubleRect> FCachedBounds;
  TDoublePoint FOrigin;
  double FRotationAngle = 0;
  int32_t FID = -1;
  std::vector<TDrawable*> FConnectors;
  TMemoryStream FImageCache;
  TDrawable* FPartner = nullptr;
  std::unique_ptr<TDrawable> FShadow;
  bool FVisible = true;
};

template <class V>
void TDrawable::Assign(TDrawableHost* recorder, V& field, V value) {
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordValue(field, field, value);
  else
    field = value;
}

template <class V>
void TDrawable::ChangeField(V& field, V value) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, field, value);
  EndChange(recorder);
}

// Property names and values: the drawables keep them in code page 1250 and
// hand them out as UTF-16; an integer value that does not convert raises
// EConvertError (colours may be written unsigned).
std::u16string PropertyText(const std::string& cp1250);
std::string PropertyValueText(const std::u16string& text);
int32_t PropertyInteger(const std::string& text);

// Starting at `first`, the union of the bounds of the list's drawables
// (skipping invisible ones when asked); (0, 0, 0, 0) when none is taken.
void UnionBounds(const std::vector<TDrawable*>& list, int first, bool full, TDoubleRect& rect, bool visibleOnly);
// Moves every drawable of the list by (dx, dy), into groups too, with no
// record: points and origins only.
void OffsetDrawables(const std::vector<TDrawable*>& list, double dx, double dy);
// Registers the graphics classes with the stream, unless they are registered.
void RegisterGraphicsClasses(TODB& odb);
// A deep copy through an in-memory ODB stream.
std::unique_ptr<TDrawable> CloneDrawable(TDrawable& drawable);

// The classes of the unit in their registration order with their class
// versions. The unit registers the classes that exist; the others are added
// here by the drawables that bring them (shapes, texts, images, groups,
// pages, formulas): a class without a prototype is skipped.
struct TGraphicsClass {
  const char* Name;
  int Version;
  std::function<std::unique_ptr<TSerializeable>()> Prototype;
  std::string OwnName;  // the storage of Name for classes added at run time
};
std::vector<TGraphicsClass>& GraphicsClasses();
// Gives the classes of the list that this library brings their prototypes
// (GraphicsClassList.cpp, the one place that names them all).
void InstallGraphicsPrototypes(std::vector<TGraphicsClass>& classes);
// The class of the shadows SetShadow makes unless a program installs
// another (SetShadowFactory): named in GraphicsClassList.cpp with the
// others, so that this unit knows none of the classes above it.
TDrawable::TShadowFactory DefaultShadowFactory();
// Installs the prototype of one of the unit's classes (by name); a name the
// unit does not list is appended after its classes.
void AddGraphicsClass(const std::string& name, int version, std::function<std::unique_ptr<TSerializeable>()> prototype);
// Raises the stream's damaged-data error for an object that a drawable
// cannot take; an object that is not a drawable is freed first (inside a
// drawing it was read just now and belongs to nobody).
[[noreturn]] void RejectObject(TODB& odb, TSerializeable* object);
// Frees an object that is not a drawable met while reading a drawing (it was
// read just now and belongs to nobody). Every such object is freed here, so
// that a test can take the freeing over and see each object handed over
// once: with a hook set, the hook receives the object instead of delete
// (nullptr puts delete back).
void FreeForeignObject(TSerializeable* object);
using TForeignObjectHook = void (*)(TSerializeable* object);
void SetForeignObjectHook(TForeignObjectHook hook);

// Reading drawables out of a stream: every drawable made while a session is
// open on this thread is known to it, and at its end the session frees those
// that nobody took (no owner, group or place in the list read). So a damaged
// document frees what it read, and connectors stored inside another drawable
// that no list claimed do not stay behind.
class TDrawableReadSession {
public:
  TDrawableReadSession();
  ~TDrawableReadSession();
  TDrawableReadSession(const TDrawableReadSession&) = delete;
  TDrawableReadSession& operator=(const TDrawableReadSession&) = delete;
  // The drawables read that the caller keeps.
  void Keep(TDrawable* drawable);
  static void Created(TDrawable* drawable);
  static void Destroyed(TDrawable* drawable);
  // Not being read around the present Load, not kept, not owned by another
  // drawable: a drawable that may be taken as a shadow or a top-level one.
  static bool Unclaimed(TDrawable* drawable);
  // Marks a drawable as being read for as long as it lives.
  class TLoading {
  public:
    explicit TLoading(TDrawable* drawable);
    ~TLoading();
    TLoading(const TLoading&) = delete;
    TLoading& operator=(const TLoading&) = delete;

  private:
    TDrawable* FDrawable;
  };

private:
  std::vector<TDrawable*> FMade;
  std::unordered_set<TDrawable*> FKept;
  TDrawableReadSession* FOuter;
};

// The stored form of a drawing: the object list of its top-level drawables.
void WriteDrawing(TODB& odb, const std::vector<TDrawable*>& drawables);
// Reads a drawing into `drawables` (owned by the caller, appended); on an
// error nothing read stays alive and the stream's error is raised.
void ReadDrawing(TODB& odb, std::vector<std::unique_ptr<TDrawable>>& drawables);
