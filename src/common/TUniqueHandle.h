// Handles that close themselves. TUniqueHandle owns one system handle and
// closes it, once, the way its kind requires; it moves but does not copy.
//   TKernelHandle file(CreateFileW(...));
//   if (!file) return ...;            // null and INVALID_HANDLE_VALUE are both "none"
//   TRegistryKey key;
//   RegOpenKeyExW(root, W(path), 0, KEY_READ, key.Receive());
#pragma once

#include <windows.h>
#include <objbase.h>

template <class Traits>
class TUniqueHandle {
public:
  using Handle = typename Traits::Handle;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(Handle handle) noexcept : FHandle(handle) {}
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  ~TUniqueHandle() { Reset(); }

  Handle Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return Traits::Valid(FHandle); }
  explicit operator bool() const noexcept { return Valid(); }

  // Gives the handle up without closing it.
  Handle Release() noexcept {
    Handle handle = FHandle;
    FHandle = Traits::None();
    return handle;
  }
  // Closes the handle held (if any) and holds the new one.
  void Reset(Handle handle = Traits::None()) noexcept {
    if (Traits::Valid(FHandle)) Traits::Close(FHandle);
    FHandle = handle;
  }
  // For functions that return a handle through a pointer: closes the handle
  // held and gives the place to write the new one to.
  Handle* Receive() noexcept {
    Reset();
    return &FHandle;
  }

private:
  Handle FHandle = Traits::None();
};

// Files, processes, threads, events, mappings, snapshots: CloseHandle.
// Functions of this kind report failure by null or by INVALID_HANDLE_VALUE.
struct TKernelHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) noexcept { CloseHandle(handle); }
};

// Keys opened or created in the registry (never the predefined roots).
struct TRegistryKeyTraits {
  using Handle = HKEY;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { RegCloseKey(handle); }
};

// Searches started by FindFirstFileW.
struct TFindHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(Handle handle) noexcept { FindClose(handle); }
};

// Device contexts made by CreateCompatibleDC or CreateDC.
struct TMemoryDcTraits {
  using Handle = HDC;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { DeleteDC(handle); }
};

// Pens, brushes, fonts, bitmaps, regions: DeleteObject.
template <class Object>
struct TGdiObjectTraits {
  using Handle = Object;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { DeleteObject(handle); }
};

// Memory the system allocated for the caller with LocalAlloc.
template <class Pointer>
struct TLocalMemoryTraits {
  using Handle = Pointer;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { LocalFree(reinterpret_cast<HLOCAL>(handle)); }
};

// Memory that COM or the shell allocated for the caller (item id lists,
// strings): CoTaskMemFree.
template <class Pointer>
struct TCoTaskMemoryTraits {
  using Handle = Pointer;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { CoTaskMemFree(const_cast<void*>(static_cast<const void*>(handle))); }
};

// Views of file mappings.
struct TMappedViewTraits {
  using Handle = void*;
  static Handle None() noexcept { return nullptr; }
  static bool Valid(Handle handle) noexcept { return handle != nullptr; }
  static void Close(Handle handle) noexcept { UnmapViewOfFile(handle); }
};

using TKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TRegistryKey = TUniqueHandle<TRegistryKeyTraits>;
using TFindHandle = TUniqueHandle<TFindHandleTraits>;
using TMemoryDc = TUniqueHandle<TMemoryDcTraits>;
template <class Object>
using TGdiObject = TUniqueHandle<TGdiObjectTraits<Object>>;
template <class Pointer>
using TLocalMemory = TUniqueHandle<TLocalMemoryTraits<Pointer>>;
template <class Pointer>
using TCoTaskMemory = TUniqueHandle<TCoTaskMemoryTraits<Pointer>>;
using TMappedView = TUniqueHandle<TMappedViewTraits>;

// The process and thread handles that CreateProcessW gives back, closed
// together.
struct TProcessHandles {
  TProcessHandles() noexcept = default;
  explicit TProcessHandles(const PROCESS_INFORMATION& started) noexcept
      : Process(started.hProcess), Thread(started.hThread) {}
  TKernelHandle Process;
  TKernelHandle Thread;
};

// A window's device context (GetDC / GetWindowDC), given back with
// ReleaseDC to the window it came from. Empty when made without a window;
// moves but does not copy.
class TWindowDc {
public:
  TWindowDc() noexcept = default;
  // GetDC of the window (null: the screen).
  explicit TWindowDc(HWND window) noexcept : FWindow(window), FDc(GetDC(window)) {}
  TWindowDc(TWindowDc&& other) noexcept : FWindow(other.FWindow), FDc(other.FDc) { other.FDc = nullptr; }
  TWindowDc& operator=(TWindowDc&& other) noexcept {
    if (this != &other) {
      Reset();
      FWindow = other.FWindow;
      FDc = other.FDc;
      other.FDc = nullptr;
    }
    return *this;
  }
  TWindowDc(const TWindowDc&) = delete;
  TWindowDc& operator=(const TWindowDc&) = delete;
  ~TWindowDc() { Reset(); }

  HDC Get() const noexcept { return FDc; }
  explicit operator bool() const noexcept { return FDc != nullptr; }
  // Gives the context back now.
  void Reset() noexcept {
    if (FDc) ReleaseDC(FWindow, FDc);
    FDc = nullptr;
  }

private:
  HWND FWindow = nullptr;
  HDC FDc = nullptr;
};
