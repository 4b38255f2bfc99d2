/*
 * Builds the shared stream operations on the four virtual primitives: Size by seeking, exact reads
 * and writes by checking the counts that Read and Write return, and copying in chunks through
 * ReadBuffer and WriteBuffer.
 */
#include "TStream.h"

#include <algorithm>
#include <vector>

#include "Exception.h"

int64_t TStream::Size() {
  // Seeks to the end and then back, so the position is left as it was.
  const int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A zero count does nothing and never calls Read. A negative count or a short read throws.
  if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  const int64_t total = count;
  // The buffer holds at most 1 MiB, so copying 3 MiB takes three rounds. A short read throws in
  // mid-copy, after the earlier rounds have been written.
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buffer.size()));
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    count -= n;
  }
  return total;
}
