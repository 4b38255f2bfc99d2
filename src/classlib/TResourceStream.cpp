/*
 * Serves reads straight from a module resource's loaded data: the constructor finds and loads the
 * resource and keeps its pointer and size, Read copies from the current position, and Seek only
 * moves it. Writing and resizing throw EStreamError.
 */
#include "TResourceStream.h"

#include <cstring>

#include "FilerErrors.h"
#include "common/Win32Text.h"

TResourceStream::TResourceStream(HMODULE module, const std::u16string& name, LPCWSTR type) {
  HRSRC info = FindResourceW(module, W(name), type);
  HGLOBAL resource = info ? LoadResource(module, info) : nullptr;
  if (!resource) throw EResNotFound("Resource " + WideToAnsi(name) + " not found");
  FData = static_cast<const char*>(LockResource(resource));
  FSize = SizeofResource(module, info);
}

int64_t TResourceStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || FPosition >= FSize) return 0;
  // The count is cut to what is left: size 10, position 8 and count 5 read 2 bytes.
  if (count > FSize - FPosition) count = FSize - FPosition;
  std::memcpy(buffer, FData + FPosition, static_cast<size_t>(count));
  FPosition += count;
  return count;
}

int64_t TResourceStream::Write(const void*, int64_t) { throw EStreamError("Cannot write to a resource stream"); }

int64_t TResourceStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
  int64_t position = base + offset;
  // Positions before the start become 0; positions past the end are kept, and Read there returns
  // 0.
  if (position < 0) position = 0;
  FPosition = position;
  return FPosition;
}

void TResourceStream::SetSize(int64_t) { throw EStreamError("Cannot change the size of a resource stream"); }
