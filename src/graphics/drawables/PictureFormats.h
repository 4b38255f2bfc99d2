// The picture formats an image drawable takes in, all turned into PNG bytes
// or kept as enhanced-metafile bytes: Windows bitmaps (checked here before a
// pixel is read), TIFF pictures (through the TIFF reader), JPEG and other
// formats through the system's imaging component, and the content names of
// picture data (MD5).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Exception.h"
#include "graphics/TPngObject.h"

enum class TPictureErrorKind {
  NotBitmap,    // no Windows bitmap header
  Damaged,      // a size, offset or palette that does not fit the data
  Unsupported,  // a compression or bit depth not taken here
  TooLarge,     // more pixels than an image may hold
  NoSystemDecoder,  // the system could not read the picture
  OutOfMemory,      // the memory for the pixels could not be had
};

class EPictureError : public Exception {
public:
  EPictureError(TPictureErrorKind kind, std::string message) : Exception(std::move(message)), FKind(kind) {}
  TPictureErrorKind Kind() const { return FKind; }

private:
  TPictureErrorKind FKind;
};

// What the first bytes of a picture file say it is.
enum class TPictureFormat { Unknown, Bitmap, Png, Tiff, Metafile };
TPictureFormat DetectPictureFormat(const std::string& bytes);

// A Windows bitmap (with its file header, or a packed DIB as the clipboard
// holds it when `packed`) as an 8-bit RGB PNG image. Uncompressed 1, 4, 8,
// 24 and 32 bits per pixel, top-down or bottom-up, and 16 or 32 bits with
// bit fields. EPictureError for anything else.
std::unique_ptr<TPngObject> BitmapBytesToPng(const std::string& bytes, bool packed = false);
// A TIFF picture as PNG (ETiffError, EPngError when it cannot be read;
// ETiffError OutOfMemory when memory runs out).
std::unique_ptr<TPngObject> TiffBytesToPng(const std::string& bytes);
// A JPEG, GIF, bitmap or icon picture read by the system's imaging component
// (the first frame), drawn over white and turned into an 8-bit RGB PNG. The
// sizes in its headers are checked before the system gets the data:
// EPictureError TooLarge for a size beyond the image limits or beyond what
// the data can hold; NoSystemDecoder for another format or when the system
// cannot read it; OutOfMemory when memory runs out.
std::unique_ptr<TPngObject> SystemPictureToPng(const std::string& bytes);

// 32 upper-case hexadecimal digits: the MD5 digest of the bytes, made by
// the system's cryptography (Exception in the unseen case that it cannot).
std::u16string PictureDigestName(const std::string& bytes);
