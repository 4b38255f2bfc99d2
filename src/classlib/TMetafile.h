// An enhanced metafile (HENHMETAFILE): a picture recorded as drawing commands
// through a canvas and played back into any canvas at any size. Its width and
// height are pixels of the screen, the reference device of its recordings.
//
//   TMetafile picture;
//   picture.SetSize(200, 100);
//   TCanvas& c = picture.Canvas();      // opens a recording
//   c.Rectangle(10, 10, 190, 90);
//   picture.CloseCanvas();              // the recording becomes the picture
//   picture.Draw(target, {0, 0, 400, 200});
//
// Loading takes the bytes of an enhanced metafile from a stream; they are
// checked before the system sees them (header, sizes, every record inside the
// file and the end record last, and within each record its counts, offsets,
// embedded bitmaps and object indexes; records of kinds whose contents are
// not checked here are refused), so a damaged file gives EMetafileError with
// a kind and changes nothing.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "FilerErrors.h"
#include "core/Geometry.h"

class TCanvas;
class TStream;

enum class TMetafileErrorKind {
  NotMetafile,   // the data does not start with an enhanced-metafile header
  Truncated,     // the stream ends before the size the header gives
  Damaged,       // a size or record that does not fit the file
  TooLarge,      // the header claims more than MaxBytes
  CannotCreate,  // the system refused to make or copy the metafile
  Empty,         // an operation that needs a picture got none
};

class EMetafileError : public EInvalidGraphic {
public:
  EMetafileError(TMetafileErrorKind kind, std::string message) : EInvalidGraphic(std::move(message)), FKind(kind) {}
  TMetafileErrorKind Kind() const { return FKind; }

private:
  TMetafileErrorKind FKind;
};

class TMetafile {
public:
  // Metafiles larger than this are refused when read.
  static constexpr uint32_t MaxBytes = 64u << 20;
  // Metafiles with a larger object table are refused when read.
  static constexpr uint32_t MaxHandles = 65535;

  TMetafile();
  ~TMetafile();
  TMetafile(const TMetafile&) = delete;
  TMetafile& operator=(const TMetafile&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The size a new recording gets (negative values count as 0); the picture
  // held is not changed.
  void SetSize(int width, int height);

  // The picture; a recording still open is closed into it first. Null when
  // there is none.
  HENHMETAFILE Handle();
  bool Empty() const { return !FHandle && !FRecorder; }

  // The canvas of the open recording, opening a new, empty one when none is
  // open. The canvas object stays the same from one recording to the next,
  // with its font, pen and brush. Closing it (CloseCanvas, Handle, Draw, Save, Assign) replaces the
  // picture by what was recorded.
  TCanvas& Canvas();
  // Discards an open recording and opens a new, empty one.
  TCanvas& NewCanvas();
  bool Recording() const { return FRecorder != nullptr; }
  void CloseCanvas();
  // Frees the picture and any open recording; the size stays.
  void Clear();

  // Plays the picture into the canvas, stretched to the rectangle. Nothing
  // happens without a picture.
  void Draw(TCanvas& canvas, const TRect& rect);

  // The picture's bytes (GetEnhMetaFileBits); EMetafileError Empty without one.
  void SaveToStream(TStream& stream);
  // Reads one metafile from the stream's position; the position ends behind
  // it. On failure the picture held is kept.
  void LoadFromStream(TStream& stream);
  // A copy of the other's picture and size.
  void Assign(TMetafile& other);

private:
  struct TRecorder;
  void Replace(HENHMETAFILE handle);
  HENHMETAFILE FHandle = nullptr;
  std::unique_ptr<TRecorder> FRecorder;
  // The canvas of every recording: its font, pen and brush carry over from
  // one recording to the next.
  std::unique_ptr<TCanvas> FCanvas;
  int FWidth = 0;
  int FHeight = 0;
};
