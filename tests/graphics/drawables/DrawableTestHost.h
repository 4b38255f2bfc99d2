// Helpers shared by the drawable tests: a shadow (the real one comes with the
// image drawables), a host that owns its drawables and records when asked,
// and a drawing stored into the bytes of an in-memory ODB stream and read
// back from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/TMemoryStream.h"
#include "graphics/drawables/TDrawable.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

// The drawables of the test classes alive now (a read that fails frees
// every one it made).
inline int AliveDrawables = 0;


inline std::string Bytes(TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

// The drawing's stored form (the graphics classes registered).
inline std::string Stored(const std::vector<TDrawable*>& list) {
  TMemoryStream stream;
  TODB odb("1");
  odb.AttachStream(&stream, true);
  RegisterGraphicsClasses(odb);
  WriteDrawing(odb, list);
  return Bytes(stream);
}

// Reads a stored drawing; raises the stream's error on damaged bytes.
inline void Read(const std::string& bytes, std::vector<std::unique_ptr<TDrawable>>& drawables) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  ReadDrawing(odb, drawables);
}

// The drawables of a list that owns them.
inline std::vector<TDrawable*> ListOf(const std::vector<std::unique_ptr<TDrawable>>& items) {
  std::vector<TDrawable*> list;
  for (const auto& item : items) list.push_back(item.get());
  return list;
}

// A shadow: radius and two colours after the base's data.
class TTestShadow : public TSerializeableOf<TTestShadow, TDrawable>, public TDrawableShadow {
public:
  static const char* StaticClassName() { return "TTestShadow"; }
  TTestShadow() { ++AliveDrawables; }
  ~TTestShadow() override { --AliveDrawables; }
  double Radius() const override { return FRadius; }
  void SetRadius(double radius) override { FRadius = radius; }
  int32_t Colour(int which) const override { return which == 1 ? FColour1 : FColour2; }
  void SetColour(int which, int32_t colour) override { (which == 1 ? FColour1 : FColour2) = colour; }
  TDrawable* Owner() const override { return FOwner; }
  void SetOwner(TDrawable* owner) override { FOwner = owner; }
  void FitToOwner() override {
    if (FOwner && FOwner->PointCount() > 0) {
      SetPointCount(1);
      SetPointRaw(0, FOwner->GetPoint(0).X + FRadius, FOwner->GetPoint(0).Y - FRadius);
    }
  }
  void Store(TODB& odb) override {
    TDrawable::Store(odb);
    odb.WriteDouble(FRadius);
    odb.WriteInteger(FColour1);
    odb.WriteInteger(FColour2);
  }
  void Load(TODB& odb, int version) override {
    TDrawable::Load(odb, version);
    FRadius = odb.ReadDouble();
    FColour1 = odb.ReadInteger();
    FColour2 = odb.ReadInteger();
  }

private:
  double FRadius = 0;
  int32_t FColour1 = 0x202020, FColour2 = 0x202020;
  TDrawable* FOwner = nullptr;
};

// Registers the test shadow and makes it the shadow of SetShadow.
inline void InstallTestShadow() {
  AddGraphicsClass("TTestShadow", DrawableClassVersion, [] { return std::make_unique<TTestShadow>(); });
  TDrawable::SetShadowFactory([] { return std::make_unique<TTestShadow>(); });
}

// The host of the tests: a list it owns, a history, counters.
class TTestHost : public TDrawableHost {
public:
  ~TTestHost() override {
    FHistory.Clear();
    while (!List.empty()) {
      TDrawable* drawable = List.back();
      List.pop_back();
      delete drawable;
    }
  }
  std::vector<TDrawable*>& Drawables() override { return List; }
  TUndoRedo& History() override { return FHistory; }
  void BeginNestedUpdate() override { ++Updates; }
  void EndNestedUpdate() override { --Updates; }
  int32_t TakeNextID() override { return NextID++; }
  void IDChanged(TDrawable&, int32_t, int32_t) override { ++IDChanges; }
  void DrawablePlaced(TDrawable&) override {}
  void DrawableLeaving(TDrawable&) override {}
  void ClearActivePoint() override {}
  bool SelectionBounds(TDoubleRect&) override { return false; }
  std::string ExportNamePrefix() override { return "p"; }
  int32_t TakeExportNameCounter() override { return NameCounter++; }
  int32_t TakeExportNumber() override { return Number++; }
  bool SlideFade() override { return false; }
  bool EmbedPictures() override { return Embed; }
  void ShowNoClipboardBitmap(const std::string& text) override { Notices += text; }

  std::vector<TDrawable*> List;
  TUndoRedo FHistory;
  TUndoRedo& History2() { return FHistory; }
  int Updates = 0, IDChanges = 0;
  int32_t NextID = 1, NameCounter = 1, Number = 16;
  // Pictures carry their data; what the host was asked to tell the user.
  bool Embed = true;
  std::string Notices;
};
