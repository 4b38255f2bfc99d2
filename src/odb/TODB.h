// The ODB stream: the system's binary container of typed little-endian values
// with no tags. Writer and reader agree on the order of the values.
//
// A file opened by name is never written in place: the values go to a hidden
// temporary file in the same folder, which replaces the file on Commit. While
// a file is open, a lock handle lets other programs read it but not write it.
// Every error resets the stream object, keeps its message in LastError and
// raises EODBError carrying the same message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ODBErrors.h"
#include "TGrowingMemoryStream.h"
#include "TIntegerList.h"
#include "TODBHeader.h"
#include "TODBObjectTable.h"
#include "TODBValues.h"
#include "core/TStringList.h"

class TStream;
class TMemoryStream;
class TSerializeable;
class TODBFile;

// The stream object joins three parts: the file (TODBFile: temporary file,
// lock, commit), the values (TODBValueReader and TODBValueWriter) and the
// objects (the class-version header with the class registry, and the object
// table). It counts write operations, reports progress, and turns every
// failure of a part into its reset, LastError and EODBError.
class TODB {
public:
  using TProgressEvent = std::function<void(TODB* sender, int32_t position, int32_t total)>;

  // The format version that this system writes.
  static constexpr int32_t CurrentFormatVersion = 4;

  explicit TODB(const std::string& versionName);
  virtual ~TODB();
  TODB(const TODB&) = delete;
  TODB& operator=(const TODB&) = delete;

  // Resets, then opens the named file for reading or writing.
  void OpenFile(const std::u16string& fileName, bool forWriting);
  // Resets, then reads from or writes to the caller's seekable stream from
  // its current position. The stream is borrowed, never closed.
  void AttachStream(TStream* stream, bool forWriting);
  // Makes the values written so far the content of the file opened for
  // writing, then opens it again for further writing.
  void Commit();

  void WriteInteger(int32_t value);
  void WriteByte(uint8_t value);
  void WriteBoolean(bool value);
  void WriteDouble(double value);
  void WriteString(const std::string& value);
  void WriteWideString(const std::u16string& value);
  void WriteStrings(const TStringList& list);
  void WriteWideStrings(const TWideStringList& list);
  // Integer size, then the whole source from its first byte.
  void WriteBlock(TMemoryStream& source);
  // Integer compressed size C, Integer uncompressed size R, C bytes of raw
  // deflate of the source from its position to its end.
  void WriteCompressed(TStream& source);

  int32_t ReadInteger();
  uint8_t ReadByte();
  bool ReadBoolean();
  double ReadDouble();
  std::string ReadString();
  std::u16string ReadWideString();
  // The list readers append; they never clear the list.
  void ReadStrings(TStringList& list);
  // A list of 8-bit strings, each converted from code page 1250.
  void ReadStringsWide(TWideStringList& list);
  void ReadWideStrings(TWideStringList& list);
  // Puts the block's bytes into the target at its position.
  void ReadBlock(TMemoryStream& target);
  // Enlarges the target by the uncompressed size and inflates into it at its
  // position; the position ends behind the data.
  void ReadCompressed(TMemoryStream& target);
  // Passes a compressed block without inflating it, after checking its sizes
  // as ReadCompressed does; gives its uncompressed size.
  int32_t SkipCompressed();

  const std::u16string& FileName() const { return FFileName; }
  const std::string& VersionName() const { return FVersionName; }
  const std::string& LastError() const { return FLastError; }
  int32_t FormatVersion() const { return FReader.FormatVersion(); }
  bool TestMode() const { return FTestMode; }
  void SetTestMode(bool value) { FTestMode = value; }
  bool WriteDenied() const;
  bool IsFile() const { return FIsFile; }
  bool ForWriting() const { return FForWriting; }
  // Write operations counted in TestMode.
  int32_t CountedTotal() const { return FCountedTotal; }

  TProgressEvent OnProgress;

  // Objects. Classes are registered after every open or attach and before the
  // first object; the registry owns the prototypes. The first object record
  // of a pass is preceded by the class-version header.
  void RegisterClass(std::unique_ptr<TSerializeable> prototype, int32_t minimumVersion, int32_t currentVersion);
  bool IsClassRegistered(const std::string& className) const;
  // An object record: none, a back-reference to an object already written in
  // this pass, or the object's class index and its Store output.
  void WriteObject(TSerializeable* object);
  // The object of the next record, or none. A new object belongs to the
  // caller; a back-reference gives the object read before.
  TSerializeable* ReadObject();
  void WriteObjectList(const std::vector<TSerializeable*>& list);
  // Clears the list, then appends each object read (none as an empty entry).
  void ReadObjectList(std::vector<TSerializeable*>& list);
  // Told of a class that is not registered: while writing (object given,
  // reading false) it may name a registered class to write instead; while
  // reading the header (no object, reading true) it is only told.
  using TUnknownClassEvent =
      std::function<void(TODB& odb, TSerializeable* object, bool reading, std::string& className)>;
  TUnknownClassEvent OnUnknownClass;
  // Raises "Dane w nieznanym formacie lub uszkodzone." through the error
  // path: for an object's Load that reads values out of their range.
  [[noreturn]] void RaiseDamaged();
  // The header lives as long as the stream object; a reset empties it.
  const TODBHeader& Header() const { return FHeader; }
  // Objects nested deeper than this are damaged data. The depth counts the
  // objects being read on this thread in every stream object at once, so
  // that streams read inside an object's Load share the one limit.
  static constexpr int MaxObjectDepth = 1000;
  static int ObjectReadDepth();
  // Counts one level of object reading for as long as it lives.
  class TObjectReadDepthGuard {
  public:
    TObjectReadDepthGuard();
    ~TObjectReadDepthGuard();
    TObjectReadDepthGuard(const TObjectReadDepthGuard&) = delete;
    TObjectReadDepthGuard& operator=(const TObjectReadDepthGuard&) = delete;
  };

protected:
  // Reading and writing primitives for the layers built on the stream
  // (object records and the class-version header): exact byte counts,
  // bounds checked, raising the stream's errors.
  void ReadBytes(void* buffer, int64_t count);
  // Bytes left between the position and the end of the input.
  int64_t Remaining();
  // Called at the start and end of every write operation: creates the
  // temporary file, counts in TestMode, reports progress otherwise. BeginWrite
  // returns false in TestMode (nothing is to be written).
  bool BeginWrite();
  void EndWrite();
  void EndRead();

  // A class-version header read from the input sets the version for the
  // rest of the stream object's life.
  void SetFormatVersion(int32_t value) { FReader.SetFormatVersion(value); }
  TStream* Stream() const { return FReader.Stream() ? FReader.Stream() : FWriter.Stream(); }
  TGrowingMemoryStream& Scratch() { return FScratch; }

  // Puts the stream object into its reset state (see Reset).
  void Reset();
  // Drops the object table: ids and the last id.
  void ResetObjects() { FObjects.Clear(); }
  // Resets, stores the message in LastError and raises it.
  [[noreturn]] void RaiseError(TODBErrorKind kind, const std::string& message, uint32_t systemError = 0);
  [[noreturn]] void Raise(const TODBFault& fault);
  [[noreturn]] void RaiseNoSpace();

  // A class-version header read from the input replaces the version name.
  void SetVersionName(const std::string& value) { FVersionName = value; }

  // Continues reading from the raw deflate stream that fills the rest of the
  // input, inflated to `size` bytes (the compressed remainder of old formats).
  void SwitchToInflated(int32_t size);

private:
  void EnsureWriteStream();
  // The class-version header: written once per pass (counted in the test
  // pass, written in the normal pass, each time with a fresh object table),
  // read once before the first object record.
  void StoreHeader();
  void LoadHeader();

  // The scratch buffer of compressed blocks, shared by reader and writer.
  TGrowingMemoryStream FScratch;
  // The file part lives in its own object, which keeps the system's
  // headers out of every user of the stream.
  std::unique_ptr<TODBFile> FFilePart;
  TODBFile& FFile;
  TODBValueReader FReader{FScratch};
  TODBValueWriter FWriter{FScratch};
  // The object layer's state, emptied by every reset: the class registry and
  // header, and the object table of the pass.
  TODBHeader FHeader;
  TODBObjectTable FObjects;
  std::unique_ptr<TMemoryStream> FInflated;  // the inflated remainder being read
  // The caller's stream, when attached.
  TStream* FAttached = nullptr;
  int32_t FCountedTotal = 0;
  int32_t FItemCounter = 0;
  int32_t FLastPercentage = 0;
  bool FTestMode = false;
  bool FForWriting = false;
  bool FIsFile = true;
  std::string FVersionName;
  std::u16string FFileName;
  std::string FLastError;
};
