/*
 * Carries out each stream operation by asking the file, value reader or value writer part and
 * turning a failed answer into a raised error. Every raise goes through RaiseError, which resets
 * the object first, so a failed stream object is back in its reset state when the exception
 * leaves. Writes call BeginWrite and EndWrite: a TestMode pass only counts operations into
 * CountedTotal, and a later real pass reports progress against that total. Reads report progress
 * by the share of the input already passed. SwitchToInflated swaps a file or stream for an
 * in-memory inflated copy that the object owns itself.
 */
#include "TODB.h"

#include <algorithm>
#include <limits>

#include "TODBFile.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/StreamStep.h"
#include "core/TMemoryStream.h"

namespace {

std::string DamagedText() { return TranslateText("Dane w nieznanym formacie lub uszkodzone."_cp); }
std::string NoSpaceText() { return TranslateText("Brak miejsca na dysku lub w pamięci."_cp); }

// Progress values are 32-bit: a position of 5000000000 bytes is reported as 2147483647.
int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

}  // namespace

TODB::TODB(const std::string& versionName)
    : FFilePart(std::make_unique<TODBFile>()), FFile(*FFilePart), FVersionName(versionName) {}

bool TODB::WriteDenied() const { return FFile.WriteDenied(); }

TODB::~TODB() = default;

// ---------------------------------------------------------------------------
// Opening, resetting and committing

void TODB::OpenFile(const std::u16string& fileName, bool forWriting) {
  Reset();
  FAttached = nullptr;  // an attached stream is let go, not closed
  FIsFile = true;
  // A failed open raises through Reset, so the name and mode below are only recorded for an open
  // that succeeded.
  if (const std::optional<TODBFault> fault = FFile.Open(fileName, forWriting)) Raise(*fault);
  if (TODBFileStream* file = FFile.ReadStream()) FReader.Attach(file, file, FFile.Locked());
  FFileName = fileName;
  FForWriting = forWriting;
}

void TODB::AttachStream(TStream* stream, bool forWriting) {
  Reset();
  // Reset closes the file part only when the previous source was a file; this closes it in the
  // other case too, dropping any temporary file.
  FFile.Close();
  FAttached = stream;
  FReader.Attach(stream);
  FWriter.Attach(stream);
  FIsFile = false;
  FForWriting = forWriting;
}

void TODB::Commit() {
  if (!FIsFile) RaiseError(TODBErrorKind::NotAFile, TranslateText("Źródło nie jest plikiem."_cp));
  if (!FForWriting)
    RaiseError(TODBErrorKind::OpenedForReading, TranslateText("Źródło jest przeznaczone do odczytu."_cp));
  if (FFile.WriteDenied()) {
    const uint32_t error = FFile.WriteDeniedError();
    RaiseError(FileErrorKind(error), SystemErrorText(error), error);
  }
  if (!FFile.HasTemporary()) return;  // nothing written since opening

  // FFile.Commit destroys the stream objects that the reader and writer point at, so both are let
  // go first.
  FReader.Detach();
  FWriter.Attach(nullptr);
  const std::optional<TODBFault> failure = FFile.Commit();
  const std::u16string fileName = FFileName;
  // The file is reopened before a failure is raised; raising then resets the stream object,
  // closing it again.
  OpenFile(fileName, true);
  if (failure) Raise(*failure);
}

void TODB::Reset() {
  // The file's uncommitted temporary file goes; an attached stream stays.
  if (FIsFile) {
    FFile.Close();
    FReader.Detach();
    FWriter.Attach(nullptr);
  } else {
    // An inflated remainder is the stream object's own: it goes.
    if (FInflated && FAttached == FInflated.get()) FAttached = nullptr;
    FReader.Attach(FAttached);
    FWriter.Attach(FAttached);
  }
  FInflated.reset();
  // Emptied in place: a header method that raises is still running.
  FHeader.Clear();
  FObjects.Clear();
  FTestMode = false;
  FCountedTotal = 0;
  FItemCounter = 0;
  FLastError.clear();
  FLastPercentage = 0;
}

// Reset clears FLastError, so the message is stored only after it.
void TODB::RaiseError(TODBErrorKind kind, const std::string& message, uint32_t systemError) {
  Reset();
  FLastError = message;
  throw EODBError(kind, message, systemError);
}

void TODB::Raise(const TODBFault& fault) {
  // A fault with an empty message, such as the NoSpace fault of a write with no file name, gets
  // the translated no-space text.
  RaiseError(fault.Kind, fault.Message.empty() && fault.Kind == TODBErrorKind::NoSpace ? NoSpaceText() : fault.Message,
             fault.SystemError);
}

void TODB::RaiseDamaged() { RaiseError(TODBErrorKind::Damaged, DamagedText()); }

void TODB::RaiseNoSpace() { RaiseError(TODBErrorKind::NoSpace, NoSpaceText()); }

// ---------------------------------------------------------------------------
// Writing

void TODB::EnsureWriteStream() {
  // Only files need the temporary file; an attached stream is written directly, and an existing
  // writer stream means the temporary file is already there.
  if (!FIsFile || FWriter.Stream()) return;
  if (const std::optional<TODBFault> fault = FFile.EnsureTemporary()) Raise(*fault);
  FWriter.Attach(FFile.Stream());
  // Reading after writing reads the temporary file, value by value.
  FReader.Attach(FFile.Stream());
}

// The TestMode pass counts every write so that the real pass can report progress against a known
// total.
bool TODB::BeginWrite() {
  EnsureWriteStream();
  if (FTestMode) {
    ++FCountedTotal;
    return false;
  }
  // A missing writer stream at this point is reported as lack of space.
  if (!FWriter.Stream()) RaiseNoSpace();
  ++FItemCounter;
  return true;
}

void TODB::EndWrite() {
  if (FTestMode || !OnProgress || FCountedTotal <= 0) return;
  // Below 100 counted operations every operation is reported.
  const int32_t step = FCountedTotal / 100;
  // With 250 counted writes the step is 2, so every second write is reported; with 50 the step is
  // 0 and each one is.
  if (step == 0 || FItemCounter % step == 0) OnProgress(this, FItemCounter, FCountedTotal);
}

void TODB::WriteInteger(int32_t value) {
  if (BeginWrite() && !FWriter.WriteInteger(value)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteByte(uint8_t value) {
  if (BeginWrite() && !FWriter.WriteByte(value)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteBoolean(bool value) {
  if (BeginWrite() && !FWriter.WriteBoolean(value)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteDouble(double value) {
  if (BeginWrite() && !FWriter.WriteDouble(value)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteString(const std::string& value) {
  if (BeginWrite() && !FWriter.WriteString(value)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteWideString(const std::u16string& value) {
  if (BeginWrite() && !FWriter.WriteWideString(value)) RaiseNoSpace();
  EndWrite();
}

// The count and each string are separate write operations: a list of 3 counts as 4.
void TODB::WriteStrings(const TStringList& list) {
  WriteInteger(list.Count());
  for (const std::string& item : list) WriteString(item);
}

void TODB::WriteWideStrings(const TWideStringList& list) {
  WriteInteger(list.Count());
  for (const std::u16string& item : list) WriteWideString(item);
}

void TODB::WriteBlock(TMemoryStream& source) {
  if (BeginWrite() && !FWriter.WriteBlock(source)) RaiseNoSpace();
  EndWrite();
}

void TODB::WriteCompressed(TStream& source) {
  if (!BeginWrite()) return;
  if (!FWriter.WriteCompressed(source)) RaiseNoSpace();
  EndWrite();
}

// ---------------------------------------------------------------------------
// Reading

void TODB::ReadBytes(void* buffer, int64_t count) {
  if (!FReader.ReadBytes(buffer, count)) RaiseDamaged();
}

int64_t TODB::Remaining() {
  const std::optional<int64_t> remaining = FReader.Remaining();
  if (!remaining) RaiseDamaged();
  return *remaining;
}

// Progress is reported only when the whole percentage rises, so at most about 100 reports come per
// input.
void TODB::EndRead() {
  if (FTestMode || !OnProgress) return;
  const std::optional<TODBValueReader::TPlace> place = FReader.Place();
  if (!place || place->Size <= 0 || place->Position < 0) return;
  const int64_t step = place->Size / 100;
  // Below 100 bytes the percentage is computed directly.
  const int64_t percentage = step > 0 ? place->Position / step : place->Position * 100 / place->Size;
  if (percentage <= FLastPercentage) return;
  FLastPercentage = Clamped(percentage);
  OnProgress(this, Clamped(place->Position), Clamped(place->Size));
}

int32_t TODB::ReadInteger() {
  int32_t value = 0;
  if (!FReader.ReadInteger(value)) RaiseDamaged();
  EndRead();
  return value;
}

uint8_t TODB::ReadByte() {
  uint8_t value = 0;
  if (!FReader.ReadByte(value)) RaiseDamaged();
  EndRead();
  return value;
}

bool TODB::ReadBoolean() {
  bool value = false;
  if (!FReader.ReadBoolean(value)) RaiseDamaged();
  EndRead();
  return value;
}

double TODB::ReadDouble() {
  double value = 0;
  if (!FReader.ReadDouble(value)) RaiseDamaged();
  EndRead();
  return value;
}

std::string TODB::ReadString() {
  std::string value;
  if (!FReader.ReadString(value)) RaiseDamaged();
  EndRead();
  return value;
}

std::u16string TODB::ReadWideString() {
  std::u16string value;
  if (!FReader.ReadWideString(value)) RaiseDamaged();
  EndRead();
  return value;
}

// A negative count reads nothing; the list keeps what it held.
void TODB::ReadStrings(TStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(ReadString());
}

void TODB::ReadStringsWide(TWideStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(AnsiToWide(ReadString()));
}

void TODB::ReadWideStrings(TWideStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(ReadWideString());
}

void TODB::ReadBlock(TMemoryStream& target) {
  if (!FReader.ReadBlock(target)) RaiseDamaged();
  EndRead();
}

void TODB::ReadCompressed(TMemoryStream& target) {
  if (!FReader.ReadCompressed(target)) RaiseDamaged();
  EndRead();
}

int32_t TODB::SkipCompressed() {
  const std::optional<int32_t> raw = FReader.SkipCompressed();
  if (!raw) RaiseDamaged();
  EndRead();
  return *raw;
}

void TODB::SwitchToInflated(int32_t size) {
  const int64_t remaining = Remaining();
  // A negative size, or one larger than the remaining bytes could inflate to at MaxInflateRatio,
  // is damaged data.
  if (size < 0 || size > remaining * MaxInflateRatio) RaiseDamaged();
  auto inflated = std::make_unique<TMemoryStream>();
  // Both buffers are sized inside TryStreamStep so that an allocation failure becomes a false
  // result and is raised as lack of space.
  const bool ok = TryStreamStep([&] {
    FScratch.Clear();
    FScratch.SetSizeForOverwrite(remaining);
    inflated->SetSizeForOverwrite(size);
    return true;
  });
  if (!ok) RaiseNoSpace();
  // All the remaining input is taken as the compressed data; it must inflate to exactly size
  // bytes.
  ReadBytes(FScratch.Memory(), remaining);
  if (!FReader.InflateExactly(FScratch.Memory(), remaining, inflated->Memory(), size)) RaiseDamaged();
  // From here the stream reads the inflated bytes as an attached stream; the
  // file and its lock are let go, the header and format version stay.
  if (FIsFile) FFile.Release();
  // Later resets take the attached-stream branch, which drops the pointer to the owned remainder
  // before it is freed.
  FIsFile = false;
  FInflated = std::move(inflated);
  FAttached = FInflated.get();
  FInflated->SetPosition(0);
  FReader.Attach(FInflated.get());
  // The inflated remainder is only read; no further writes are possible.
  FWriter.Attach(nullptr);
}
