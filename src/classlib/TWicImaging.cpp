#include "TWicImaging.h"

#include <cstdio>
#include <vector>

TWicImaging::TWicImaging() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE: already set up on this thread, to be balanced all the same;
  // RPC_E_CHANGED_MODE: a multithreaded apartment, usable as it is.
  FUninitialise = SUCCEEDED(com);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    FStatus = com;
    return;
  }
  FStatus = CoCreateInstance(WicGuids::ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                             FFactory.OutVoid());
  if (FAILED(FStatus)) FFactory.Reset();
}

TWicImaging::~TWicImaging() {
  // Every object of the component goes before COM does.
  FStream.Reset();
  FFactory.Reset();
  if (FUninitialise) CoUninitialize();
}

HRESULT TWicImaging::OpenDecoder(const GUID& container, const void* data, size_t size,
                                 TComRef<IWICBitmapDecoder>& decoder) {
  if (!FFactory) return FStatus;
  if (size > UINT32_MAX) return E_INVALIDARG;
  HRESULT result = FFactory->CreateStream(FStream.Out());
  if (SUCCEEDED(result))
    result = FStream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size));
  if (SUCCEEDED(result)) result = FFactory->CreateDecoder(container, nullptr, decoder.Out());
  if (SUCCEEDED(result)) result = decoder->Initialize(FStream.Get(), WICDecodeMetadataCacheOnDemand);
  if (FAILED(result)) decoder.Reset();
  return result;
}

HRESULT TWicImaging::CopyInBands(IWICBitmapSource* source, int width, int height, size_t rowBytes, int bandRows,
                                 const std::function<bool(const uint8_t*, int, int)>& band) {
  if (width < 1 || height < 1 || bandRows < 1 || rowBytes == 0 || rowBytes > UINT32_MAX / static_cast<size_t>(bandRows))
    return E_INVALIDARG;
  std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(bandRows));
  for (int first = 0; first < height; first += bandRows) {
    const int count = height - first < bandRows ? height - first : bandRows;
    const WICRect rect{0, first, width, count};
    const HRESULT result = source->CopyPixels(&rect, static_cast<UINT>(rowBytes),
                                              static_cast<UINT>(rowBytes * static_cast<size_t>(count)), rows.data());
    if (FAILED(result)) return result;
    if (!band(rows.data(), first, count)) return E_ABORT;
  }
  return S_OK;
}

std::string HResultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}
