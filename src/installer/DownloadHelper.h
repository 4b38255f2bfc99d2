// The companion of one download attempt: counts the body's bytes as they
// arrive and reports progress to its owner when the size is known.
#pragma once

#include <cstdint>
#include <functional>

class TDownloadHelper;

// Progress of a download: the helper, the bytes received, the expected size.
// The owner is the object the handler is bound to.
using TDownloadProgressEvent = std::function<void(TDownloadHelper& helper, int64_t received, int64_t expected)>;

class TDownloadHelper {
public:
  // expectedSize 0: unknown (no progress is reported).
  TDownloadHelper(int64_t expectedSize, TDownloadProgressEvent onProgress)
      : FExpectedSize(expectedSize), FOnProgress(std::move(onProgress)) {}

  int64_t ExpectedSize() const { return FExpectedSize; }
  int64_t Received() const { return FReceived; }

  // The client's document-data handler: one received chunk.
  void DocData(int64_t length) {
    FReceived += length;
    if (FExpectedSize > 0 && FOnProgress) FOnProgress(*this, FReceived, FExpectedSize);
  }

private:
  int64_t FExpectedSize;
  int64_t FReceived = 0;
  TDownloadProgressEvent FOnProgress;
};
