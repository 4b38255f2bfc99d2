// A read-only stream over a resource of a module (RT_RCDATA unless told).
#pragma once

#include <windows.h>

#include <string>

#include "core/TStream.h"

class TResourceStream : public TStream {
public:
  // EResNotFound when the module has no such resource.
  TResourceStream(HMODULE module, const std::u16string& name, LPCWSTR type = MAKEINTRESOURCEW(10));
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  int64_t Size() override { return FSize; }
  const char* Memory() const { return FData; }

private:
  const char* FData = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};
