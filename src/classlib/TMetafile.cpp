/*
 * Holds one enhanced metafile handle and records, loads, saves, draws and copies it. Recording
 * goes through a TCanvas bound to a metafile device context held in FRecorder. Handle() closes
 * that recording first, so each method that reads the picture sees what was drawn so far.
 * LoadFromStream accepts data only after its header and every record pass RecordFits and DibFits.
 * It then hands the bytes to the system and takes the pixel size from the header's frame.
 */
#include "TMetafile.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "TCanvas.h"
#include "common/TUniqueHandle.h"
#include "core/TStream.h"

namespace {

const std::string ReadErrorPrefix = "Cannot read the metafile: ";

[[noreturn]] void Fail(TMetafileErrorKind kind, const std::string& what) {
  throw EMetafileError(kind, ReadErrorPrefix + what);
}

// memcpy allows reading from any byte offset inside a record; the value is in native byte order.
uint32_t U32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Pixels of the reference device for a length of the header's frame
// (hundredths of a millimetre).
int FramePixels(int32_t frame, int32_t devicePixels, int32_t deviceMillimetres) {
  // Gives 0 for a device with no pixels or no size. For example, a frame of 21000 on a device of
  // 1920 pixels and 508 mm gives 21000*1920/50800, about 793.7, which rounds to 794.
  if (devicePixels <= 0 || deviceMillimetres <= 0) return 0;
  const double pixels = std::fabs(static_cast<double>(frame)) * devicePixels / (deviceMillimetres * 100.0);
  // Results of 1e8 or more are treated as unknown and give 0.
  return pixels < 1e8 ? static_cast<int>(std::lround(pixels)) : 0;
}

// A bitmap carried inside a record: its header and its pixels lie inside the
// record, the header is one the system reads, and the pixels fill the image.
bool DibFits(const unsigned char* record, uint32_t size, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
             uint32_t cbBits) {
  // No source bitmap (the player looks at the offset).
  if (offBmi == 0) return cbBmi == 0 && cbBits == 0 && offBits == 0;
  // The subtractions keep the sums from overflowing. For example, offBmi = size-4 with cbBmi = 8
  // is refused.
  if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits) return false;
  if (cbBmi < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER info;
  std::memcpy(&info, record + offBmi, sizeof info);
  // biSize must cover the structure and still lie inside the given header bytes.
  if (info.biSize < sizeof info || info.biSize > cbBmi) return false;
  if (info.biPlanes != 1) return false;
  const int bits = info.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS) return false;
  // Width must be 1 to 65536. Height must be non-zero and within ±65536, since a negative height
  // is a top-down bitmap.
  if (info.biWidth <= 0 || info.biWidth > (1 << 16) || info.biHeight == 0 || info.biHeight < -(1 << 16) ||
      info.biHeight > (1 << 16))
    return false;
  // At 8 bits or fewer, a biClrUsed of zero means the full table. For example, 8 bits gives 256
  // entries, which is 1024 bytes after the header.
  uint64_t colours = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : 1u << bits) : info.biClrUsed;
  if (bits <= 8 && colours > (1u << bits)) return false;
  // BI_BITFIELDS adds three 4-byte colour masks after the header.
  const uint64_t masks = info.biCompression == BI_BITFIELDS ? 12 : 0;
  if (info.biSize + masks + colours * 4 > cbBmi) return false;
  // Each row is rounded up to 4 bytes. For example, width 3 at 24 bits is 72 bits, rounded to 12
  // bytes; with height -2 that needs 24 bytes of pixels.
  const uint64_t stride = ((static_cast<uint64_t>(info.biWidth) * bits + 31) / 32) * 4;
  return stride * static_cast<uint64_t>(std::abs(info.biHeight)) <= cbBits;
}

// Whether one record (type and size already read, size within the file) is
// one this system lets the system play: the records of drawing, state and
// objects whose fields it can check, each big enough for its fields, with
// every count, offset and object index inside the record and the file's
// handle table. Records of other kinds are refused: the system's player
// trusts their contents.
bool RecordFits(const unsigned char* r, uint32_t type, uint32_t size, uint32_t handles) {
  // A handle-table index at `at` must lie in 1 to handles-1. Stock objects, marked by the high
  // bit, pass only where allowed and only up to STOCK_LAST.
  const auto index = [&](uint32_t at, bool stockAllowed) {
    if (size < at + 4) return false;
    const uint32_t i = U32(r + at);
    if (stockAllowed && (i & 0x80000000u)) return (i & 0x7FFFFFFFu) <= STOCK_LAST;
    return i >= 1 && i < handles;
  };
  // Records of points: bounds, then the count at 24 and `each` bytes a point.
  const auto points = [&](uint32_t each) {
    // count*each is done in 64 bits. For example, 3 points of 8 bytes need a size of at least 52.
    return size >= 28 && static_cast<uint64_t>(U32(r + 24)) * each <= size - 28;
  };
  // After the bounds come the polygon and point counts, then one 4-byte count per polygon, then
  // the points. The per-polygon counts must add up to the total; for example, counts 3 and 4 need
  // a total of 7.
  const auto polyPoints = [&](uint32_t each) {
    if (size < 32) return false;
    const uint64_t polys = U32(r + 24), count = U32(r + 28);
    if (polys * 4 > size - 32 || count * each > size - 32 - polys * 4) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i < polys; ++i) sum += U32(r + 32 + i * 4);
    return sum == count;
  };
  switch (type) {
    // These kinds hold only fixed fields, so only the minimum size is checked.
    case EMR_SETMAPPERFLAGS: case EMR_SETMAPMODE: case EMR_SETBKMODE: case EMR_SETPOLYFILLMODE: case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE: case EMR_SETTEXTALIGN: case EMR_SETTEXTCOLOR: case EMR_SETBKCOLOR:
    case EMR_RESTOREDC: case EMR_SETMITERLIMIT: case EMR_SELECTCLIPPATH: case EMR_SETARCDIRECTION:
    case EMR_SETICMMODE: case EMR_SETLAYOUT:
      return size >= 12;
    case EMR_SETMETARGN: case EMR_SAVEDC: case EMR_BEGINPATH: case EMR_ENDPATH: case EMR_CLOSEFIGURE:
    case EMR_FLATTENPATH: case EMR_WIDENPATH: case EMR_ABORTPATH: case EMR_REALIZEPALETTE:
      return size >= 8;
    case EMR_SETWINDOWEXTEX: case EMR_SETWINDOWORGEX: case EMR_SETVIEWPORTEXTEX: case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX: case EMR_OFFSETCLIPRGN: case EMR_MOVETOEX: case EMR_LINETO:
      return size >= 16;
    case EMR_SETPIXELV:
      return size >= 20;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE: case EMR_RECTANGLE: case EMR_FILLPATH: case EMR_STROKEANDFILLPATH: case EMR_STROKEPATH:
      return size >= 24;
    case EMR_ANGLEARC:
      return size >= 28;
    case EMR_SETWORLDTRANSFORM: case EMR_ROUNDRECT:
      return size >= 32;
    case EMR_MODIFYWORLDTRANSFORM:
      return size >= 36;
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO:
      return size >= 40;
    case EMR_SELECTOBJECT:
      return index(8, true);
    case EMR_DELETEOBJECT:
      return index(8, false);
    // The style's low byte must not go beyond PS_INSIDEFRAME, and the width must be within ±65536.
    case EMR_CREATEPEN:  // style, width (x; y unused), colour
      return size >= 28 && index(8, false) && (U32(r + 12) & 0xFF) <= PS_INSIDEFRAME &&
             std::abs(static_cast<int32_t>(U32(r + 16))) <= 1 << 16;
    // Only solid, null and hatched brushes with a known hatch style pass; pattern and bitmap
    // brushes are refused.
    case EMR_CREATEBRUSHINDIRECT:
      return size >= 24 && index(8, false) &&
             (U32(r + 12) == BS_SOLID || U32(r + 12) == BS_NULL ||
              (U32(r + 12) == BS_HATCHED && U32(r + 20) <= HS_DIAGCROSS));
    case EMR_EXTCREATEFONTINDIRECTW:
      // A whole LOGFONTW must follow the index.
      return size >= 12 + sizeof(LOGFONTW) && index(8, false);
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
      return points(8);
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      return points(4);
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON:
      return polyPoints(8);
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
      return polyPoints(4);
    // Each point is followed by one type byte, so a point takes 8+1 or 4+1 bytes.
    case EMR_POLYDRAW:
      return points(9);
    case EMR_POLYDRAW16:
      return points(5);
    case EMR_GDICOMMENT:
      // The data length at offset 8 must fit after the 12-byte start.
      return size >= 12 && U32(r + 8) <= size - 12;
    case EMR_EXTSELECTCLIPRGN: {
      if (size < 16) return false;
      const uint32_t bytes = U32(r + 8);
      if (bytes > size - 16) return false;
      if (bytes == 0) return true;  // no region: the clip is removed
      if (bytes < sizeof(RGNDATAHEADER)) return false;
      // The region header's size is at 16 and its rectangle count at 24. The rectangles must fit
      // in the bytes left after the header.
      const uint32_t headerSize = U32(r + 16), count = U32(r + 24);
      return headerSize >= sizeof(RGNDATAHEADER) && headerSize <= bytes &&
             static_cast<uint64_t>(count) * sizeof(RECT) <= bytes - headerSize;
    }
    case EMR_EXTTEXTOUTW: {
      if (size < 76) return false;
      // The character count is at 44, the string offset at 48 and the spacing offset at 72. Each
      // character takes 2 bytes in the string and 4 in the spacing array.
      const uint64_t chars = U32(r + 44), offString = U32(r + 48), offDx = U32(r + 72);
      if (offString > size || chars * 2 > size - offString) return false;
      // A spacing offset of 0 means there is no spacing array.
      return offDx == 0 || (offDx <= size && chars * 4 <= size - offDx);
    }
    case EMR_BITBLT:
      return size >= 100 && DibFits(r, size, U32(r + 84), U32(r + 88), U32(r + 92), U32(r + 96));
    case EMR_STRETCHBLT:
      return size >= 108 && DibFits(r, size, U32(r + 84), U32(r + 88), U32(r + 92), U32(r + 96));
    case EMR_STRETCHDIBITS:
      return size >= 80 && DibFits(r, size, U32(r + 48), U32(r + 52), U32(r + 56), U32(r + 60));
    // The palette entry count is at 8 and its offset at 12. Each entry takes 4 bytes within the
    // record.
    case EMR_EOF: {
      if (size < 20) return false;
      const uint64_t entries = U32(r + 8), offset = U32(r + 12);
      return entries == 0 || (offset <= size && entries * 4 <= size - offset);
    }
    // Any kind not listed is refused.
    default:
      return false;
  }
}

}  // namespace

// An open recording: the metafile device context.
struct TMetafile::TRecorder {
  HDC Dc = nullptr;
};

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() { Clear(); }

// Negative sizes are made positive. The size takes effect at the next NewCanvas.
void TMetafile::SetSize(int width, int height) {
  FWidth = std::abs(width);
  FHeight = std::abs(height);
}

// Takes ownership of handle and deletes the picture it replaces.
void TMetafile::Replace(HENHMETAFILE handle) {
  if (FHandle) DeleteEnhMetaFile(FHandle);
  FHandle = handle;
}

// Closing the recording first makes the drawing so far part of the returned picture.
HENHMETAFILE TMetafile::Handle() {
  CloseCanvas();
  return FHandle;
}

// Returns the open recording's canvas. Only when nothing is being recorded does it start a new
// one.
TCanvas& TMetafile::Canvas() {
  if (FRecorder) return *FCanvas;
  return NewCanvas();
}

// A recording already open is closed and deleted unseen; the current picture in FHandle stays.
TCanvas& TMetafile::NewCanvas() {
  if (FRecorder) {
    FCanvas->SetHandle(nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(FRecorder->Dc));
    FRecorder.reset();
  }
  TWindowDc screen(nullptr);
  // The frame in hundredths of a millimetre of the screen.
  const int horzRes = GetDeviceCaps(screen.Get(), HORZRES), vertRes = GetDeviceCaps(screen.Get(), VERTRES);
  const int horzSize = GetDeviceCaps(screen.Get(), HORZSIZE), vertSize = GetDeviceCaps(screen.Get(), VERTSIZE);
  RECT frame{0, 0, 0, 0};
  if (horzRes > 0 && vertRes > 0) {
    // Frame in hundredths of a millimetre. For example, 800 pixels on a screen of 1920 pixels and
    // 508 mm gives MulDiv(800, 50800, 1920) = 21167.
    frame.right = MulDiv(FWidth, horzSize * 100, horzRes);
    frame.bottom = MulDiv(FHeight, vertSize * 100, vertRes);
  }
  // With a zero width or height, no frame is passed and the system works out the picture's extent
  // itself.
  HDC dc = CreateEnhMetaFileW(screen.Get(), nullptr, FWidth > 0 && FHeight > 0 ? &frame : nullptr, nullptr);
  if (!dc) throw EMetafileError(TMetafileErrorKind::CannotCreate, "Cannot create a metafile canvas");
  FRecorder = std::make_unique<TRecorder>();
  FRecorder->Dc = dc;
  // The canvas is made once and reused by every later recording.
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
  FCanvas->SetHandle(dc);
  return *FCanvas;
}

void TMetafile::CloseCanvas() {
  if (!FRecorder) return;
  // The canvas is detached before its device context is closed. If closing gives no picture, the
  // old picture is kept.
  FCanvas->SetHandle(nullptr);
  HENHMETAFILE recorded = CloseEnhMetaFile(FRecorder->Dc);
  FRecorder.reset();
  if (recorded) Replace(recorded);
}

void TMetafile::Clear() {
  if (FRecorder) {
    FCanvas->SetHandle(nullptr);
    DeleteEnhMetaFile(CloseEnhMetaFile(FRecorder->Dc));
    FRecorder.reset();
  }
  Replace(nullptr);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
  HENHMETAFILE handle = Handle();
  if (!handle) return;
  const RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
  // The picture is stretched to fit rect; no picture means nothing is drawn.
  PlayEnhMetaFile(canvas.Handle(), handle, &r);
}

void TMetafile::SaveToStream(TStream& stream) {
  HENHMETAFILE handle = Handle();
  if (!handle) throw EMetafileError(TMetafileErrorKind::Empty, "Cannot write the metafile: there is no picture");
  // The first call only asks for the size; the second fills the buffer.
  const UINT size = GetEnhMetaFileBits(handle, 0, nullptr);
  std::vector<BYTE> bytes(size);
  if (size == 0 || GetEnhMetaFileBits(handle, size, bytes.data()) != size)
    throw EMetafileError(TMetafileErrorKind::CannotCreate, "Cannot write the metafile: the system gave no data");
  stream.WriteBuffer(bytes.data(), size);
}

// Every failure throws before Clear, so the current picture survives a bad stream, although the
// stream has already been read past the header.
void TMetafile::LoadFromStream(TStream& stream) {
  // The header's fixed part up to and including the fields used here.
  constexpr uint32_t MinHeader = offsetof(ENHMETAHEADER, szlMillimeters) + sizeof(SIZEL);
  const int64_t available = stream.Size() - stream.Position();
  if (available < MinHeader) Fail(TMetafileErrorKind::Truncated, "the data ends inside the header");
  unsigned char head[MinHeader];
  stream.ReadBuffer(head, MinHeader);
  ENHMETAHEADER header{};
  std::memcpy(&header, head, MinHeader);
  if (header.iType != EMR_HEADER || header.dSignature != ENHMETA_SIGNATURE)
    Fail(TMetafileErrorKind::NotMetafile, "no enhanced-metafile header");
  // The header size must be a multiple of 4 and no larger than the whole file.
  if (header.nSize < MinHeader || header.nSize % 4 != 0 || header.nSize > header.nBytes)
    Fail(TMetafileErrorKind::Damaged, "the header's size does not fit");
  const auto sane = [](LONG v, LONG limit) { return v >= -limit && v <= limit; };
  const RECTL& f = header.rclFrame;
  const RECTL& b = header.rclBounds;
  if (header.szlDevice.cx < 1 || header.szlDevice.cy < 1 || header.szlDevice.cx > 1 << 16 ||
      header.szlDevice.cy > 1 << 16 || header.szlMillimeters.cx < 1 || header.szlMillimeters.cy < 1 ||
      header.szlMillimeters.cx > 1 << 16 || header.szlMillimeters.cy > 1 << 16 || !sane(f.left, 1 << 24) ||
      !sane(f.top, 1 << 24) || !sane(f.right, 1 << 24) || !sane(f.bottom, 1 << 24) || !sane(b.left, 1 << 24) ||
      !sane(b.top, 1 << 24) || !sane(b.right, 1 << 24) || !sane(b.bottom, 1 << 24))
    Fail(TMetafileErrorKind::Damaged, "the header's frame or device size does not fit");
  // The description and pixel format, when given, lie inside the file.
  const auto fits = [&](uint64_t offset, uint64_t length) { return length == 0 || offset + length <= header.nBytes; };
  if (!fits(header.offDescription, uint64_t(header.nDescription) * 2))
    Fail(TMetafileErrorKind::Damaged, "the header's description does not fit");
  if (header.nBytes > MaxBytes) Fail(TMetafileErrorKind::TooLarge, "it claims " + std::to_string(header.nBytes) + " bytes");
  if (header.nBytes > available) Fail(TMetafileErrorKind::Truncated, "the data ends before the metafile does");
  std::vector<unsigned char> bytes(header.nBytes);
  // The header bytes already read are copied in, so the rest is read straight after them.
  std::memcpy(bytes.data(), head, MinHeader);
  stream.ReadBuffer(bytes.data() + MinHeader, header.nBytes - MinHeader);
  // The pixel-format fields are checked only when the header is long enough to hold them.
  if (header.nSize >= offsetof(ENHMETAHEADER, bOpenGL)) {
    const uint32_t cbPixelFormat = U32(&bytes[offsetof(ENHMETAHEADER, cbPixelFormat)]);
    const uint32_t offPixelFormat = U32(&bytes[offsetof(ENHMETAHEADER, offPixelFormat)]);
    if (!fits(offPixelFormat, cbPixelFormat)) Fail(TMetafileErrorKind::Damaged, "the header's pixel format does not fit");
  }

  // Every record lies inside the file and its fields inside the record, and
  // the last one ends it.
  if (header.nHandles == 0 || header.nHandles > MaxHandles)
    Fail(TMetafileErrorKind::Damaged, "the handle table's size does not fit");
  // Walking starts after the header. The header counts as record 1, which is why records starts at
  // 1.
  uint32_t offset = header.nSize, records = 1, lastType = EMR_HEADER;
  while (offset < header.nBytes) {
    if (header.nBytes - offset < 8) Fail(TMetafileErrorKind::Damaged, "a record is cut short");
    lastType = U32(&bytes[offset]);
    const uint32_t size = U32(&bytes[offset + 4]);
    if (size < 8 || size % 4 != 0 || size > header.nBytes - offset)
      Fail(TMetafileErrorKind::Damaged, "a record's size does not fit");
    // A second header record is refused.
    if (lastType == EMR_HEADER || !RecordFits(&bytes[offset], lastType, size, header.nHandles))
      Fail(TMetafileErrorKind::Damaged, "record " + std::to_string(records) + " (kind " + std::to_string(lastType) +
                                            ") does not fit or is not played here");
    offset += size;
    ++records;
  }
  if (lastType != EMR_EOF) Fail(TMetafileErrorKind::Damaged, "the end record is missing");
  // nRecords includes both the header and the end record.
  if (records != header.nRecords) Fail(TMetafileErrorKind::Damaged, "the number of records differs from the header's");

  HENHMETAFILE handle = SetEnhMetaFileBits(header.nBytes, bytes.data());
  if (!handle) Fail(TMetafileErrorKind::Damaged, "the system refused it");
  // The old picture is dropped only after the system has accepted the new one.
  Clear();
  FHandle = handle;
  FWidth = FramePixels(header.rclFrame.right - header.rclFrame.left, header.szlDevice.cx, header.szlMillimeters.cx);
  FHeight = FramePixels(header.rclFrame.bottom - header.rclFrame.top, header.szlDevice.cy, header.szlMillimeters.cy);
}

// other.Handle() ends any recording in other. The copy is made before Clear, so a failed copy
// leaves this object unchanged. An empty source makes this empty.
void TMetafile::Assign(TMetafile& other) {
  if (&other == this) return;
  HENHMETAFILE source = other.Handle();
  HENHMETAFILE copy = nullptr;
  if (source) {
    copy = CopyEnhMetaFileW(source, nullptr);
    if (!copy) throw EMetafileError(TMetafileErrorKind::CannotCreate, "Cannot copy the metafile");
  }
  Clear();
  FHandle = copy;
  FWidth = other.FWidth;
  FHeight = other.FHeight;
}
