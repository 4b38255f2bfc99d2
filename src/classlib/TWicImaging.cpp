/*
 * Wraps the system imaging component: a TWicImaging object sets COM up on its thread in the
 * constructor, creates the imaging factory, and keeps one memory stream that OpenDecoder points at
 * the caller's bytes and hands to a new decoder. CopyInBands then pulls a frame's pixels through
 * one reusable band buffer into a callback, a band at a time. TStringStream is a write-and-seek
 * IStream over a caller's std::string, given out by NewStringStream for encoders to write into.
 * The destructor releases the stream and the factory before uninitialising COM, so neither
 * reference outlives the apartment it was made in.
 */
#include "TWicImaging.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The position may run past the end of the string after a seek; the next write first fills that
// gap with zero bytes and then copies.
class TStringStream final : public IStream {
public:
  explicit TStringStream(std::string& target) : FTarget(target) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(ISequentialStream)) ||
        IsEqualIID(id, __uuidof(IStream))) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++FReferences; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --FReferences;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* done) override {
    if (done) *done = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* data, ULONG count, ULONG* done) override {
    if (done) *done = 0;
    if (!data && count) return STG_E_INVALIDPOINTER;
    try {
      // A seek past the end leaves a hole; resize fills it with zero bytes so that the memcpy
      // below starts inside the string.
      if (FPosition > FTarget.size()) FTarget.resize(FPosition);
      // With a 10-byte string, position 8 and a 5-byte write, 2 bytes overwrite the tail and 3 are
      // appended, which leaves 13 bytes and position 13.
      const size_t overlap = std::min<size_t>(count, FTarget.size() - FPosition);
      std::memcpy(FTarget.data() + FPosition, data, overlap);
      FTarget.append(static_cast<const char*>(data) + overlap, count - overlap);
    } catch (const std::bad_alloc&) {
      // The position is left unchanged when growing the string fails.
      return STG_E_MEDIUMFULL;
    } catch (const std::length_error&) {
      return STG_E_MEDIUMFULL;
    }
    FPosition += count;
    if (done) *done = count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    const int64_t base = origin == STREAM_SEEK_SET   ? 0
                         : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(FPosition)
                         : origin == STREAM_SEEK_END ? static_cast<int64_t>(FTarget.size())
                                                     : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    // Rejects any target below zero or above INT64_MAX, so base + move cannot overflow: with base
    // 10, a move of -11 fails and a move of -10 lands at 0.
    if (move.QuadPart < -base || move.QuadPart > INT64_MAX - base) return STG_E_INVALIDFUNCTION;
    FPosition = static_cast<size_t>(base + move.QuadPart);
    if (position) position->QuadPart = FPosition;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    *stat = {};
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = FTarget.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }

private:
  // Starts at one, so the creator holds the only reference until it calls Release.
  std::atomic<ULONG> FReferences{1};
  std::string& FTarget;
  size_t FPosition = 0;
};

}  // namespace

// Plain new, so a failed allocation throws std::bad_alloc rather than returning null.
IStream* NewStringStream(std::string& target) { return new TStringStream(target); }

TWicImaging::TWicImaging() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // S_FALSE: already set up on this thread, to be balanced all the same;
  // RPC_E_CHANGED_MODE: a multithreaded apartment, usable as it is.
  FUninitialise = SUCCEEDED(com);
  // Any other failure leaves the factory empty and keeps the code for Status() and for OpenDecoder
  // to return.
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
    FStatus = com;
    return;
  }
  FStatus = CoCreateInstance(WicGuids::ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                             FFactory.OutVoid());
  // Reset ties Ready() to a successful creation only.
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
  // Without a factory, the code from the constructor's failure is returned, so callers see why
  // setup failed.
  if (!FFactory) return FStatus;
  // InitializeFromMemory takes a DWORD size, so larger buffers are refused instead of being
  // truncated.
  if (size > UINT32_MAX) return E_INVALIDARG;
  // Out() releases the previous stream first, so each call replaces the one stream this object
  // holds.
  HRESULT result = FFactory->CreateStream(FStream.Out());
  if (SUCCEEDED(result))
    result = FStream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size));
  if (SUCCEEDED(result)) result = FFactory->CreateDecoder(container, nullptr, decoder.Out());
  if (SUCCEEDED(result)) result = decoder->Initialize(FStream.Get(), WICDecodeMetadataCacheOnDemand);
  // On any failure the caller gets an empty decoder, whichever step failed.
  if (FAILED(result)) decoder.Reset();
  return result;
}

HRESULT TWicImaging::CopyInBands(IWICBitmapSource* source, int width, int height, size_t rowBytes, int bandRows,
                                 const std::function<bool(const uint8_t*, int, int)>& band) {
  // rowBytes * bandRows must fit the UINT that the buffer size is passed as; for example, rowBytes
  // 4000 with bandRows 64 needs 256000 bytes.
  if (width < 1 || height < 1 || bandRows < 1 || rowBytes == 0 || rowBytes > UINT32_MAX / static_cast<size_t>(bandRows))
    return E_INVALIDARG;
  std::vector<uint8_t> rows(rowBytes * static_cast<size_t>(bandRows));
  for (int first = 0; first < height; first += bandRows) {
    // With height 100 and bandRows 32, the bands start at rows 0, 32 and 64 with 32 rows each, and
    // at row 96 with 4.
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
  // Prints the code's 32-bit pattern as eight hex digits, for example 0x80070057 for E_INVALIDARG;
  // 16 chars hold the 11 needed with the terminator.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}
