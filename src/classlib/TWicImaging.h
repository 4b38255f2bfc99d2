// The system's imaging component for the picture readers and writers: COM
// set up on the calling thread for as long as the object lives, the imaging
// factory, decoders over bytes held in memory, and the pixels of a frame
// copied out a band of rows at a time, so that no copy of a whole image in a
// layout the caller does not keep is ever made.
//
// The component is reached through COM only; the callers do their own
// checks of sizes and structure before any pixels are asked for.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// An owned reference to a COM object.
template <class T>
class TComRef {
public:
  TComRef() = default;
  ~TComRef() { Reset(); }
  TComRef(const TComRef&) = delete;
  TComRef& operator=(const TComRef&) = delete;

  T* Get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  // For a call that hands out a new reference.
  T** Out() {
    Reset();
    return &FObject;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  void Reset() {
    if (FObject) FObject->Release();
    FObject = nullptr;
  }

private:
  T* FObject = nullptr;
};

// The GUIDs the readers use (the values of the system's headers).
namespace WicGuids {
inline constexpr GUID ImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
inline constexpr GUID ContainerPng = {0x1b7cfaf4, 0x713f, 0x473c, {0xbb, 0xcd, 0x61, 0x37, 0x42, 0x5f, 0xae, 0xaf}};
inline constexpr GUID ContainerTiff = {0x163bcc30, 0xe2e9, 0x4f0b, {0x96, 0x1d, 0xa3, 0xe9, 0xfd, 0xb7, 0x88, 0xa3}};
// The pixel formats {6fddc324-4e03-4bfe-b185-3d77768dc9NN} by their last byte.
constexpr GUID PixelFormat(uint8_t last) {
  return {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, last}};
}
inline constexpr GUID Indexed1 = PixelFormat(0x01), Indexed2 = PixelFormat(0x02), Indexed4 = PixelFormat(0x03),
                      Indexed8 = PixelFormat(0x04), BlackWhite = PixelFormat(0x05), Gray2 = PixelFormat(0x06),
                      Gray4 = PixelFormat(0x07), Gray8 = PixelFormat(0x08), Gray16 = PixelFormat(0x0b),
                      Bgr24 = PixelFormat(0x0c), Rgb24 = PixelFormat(0x0d), Bgr32 = PixelFormat(0x0e),
                      Bgra32 = PixelFormat(0x0f), Pbgra32 = PixelFormat(0x10), Rgb48 = PixelFormat(0x15),
                      Rgba64 = PixelFormat(0x16);
}  // namespace WicGuids

class TWicImaging {
public:
  // Sets COM up on the thread (an apartment of either kind set up before is
  // used as it is) and creates the factory; false from Ready() when either
  // fails.
  TWicImaging();
  ~TWicImaging();
  TWicImaging(const TWicImaging&) = delete;
  TWicImaging& operator=(const TWicImaging&) = delete;

  bool Ready() const { return static_cast<bool>(FFactory); }
  HRESULT Status() const { return FStatus; }
  IWICImagingFactory* Factory() const { return FFactory.Get(); }

  // A decoder of the container over the bytes, which must outlive it; the
  // first failure's code otherwise.
  HRESULT OpenDecoder(const GUID& container, const void* data, size_t size, TComRef<IWICBitmapDecoder>& decoder);

  // The source's pixels in its own format, `rowBytes` a row with no padding,
  // handed to `band` `bandRows` rows (the last band fewer) at a time, top
  // first. The band buffer is the only memory asked for; a failed
  // allocation is std::bad_alloc. The first failing call's code, or the
  // callback's false as E_ABORT.
  static HRESULT CopyInBands(IWICBitmapSource* source, int width, int height, size_t rowBytes, int bandRows,
                             const std::function<bool(const uint8_t* rows, int firstRow, int rowCount)>& band);

private:
  bool FUninitialise = false;
  HRESULT FStatus = S_OK;
  TComRef<IWICImagingFactory> FFactory;
  TComRef<IWICStream> FStream;
};

// A new stream that writes into `target` (which must outlive it), growing it
// as writes need: the encoders' output without the system's memory streams,
// which grow a block at a time. Seeking and overwriting work; reading is
// not offered. Owned by the caller (one reference).
IStream* NewStringStream(std::string& target);

// "0x8898xxxx", for messages.
std::string HResultText(HRESULT result);
