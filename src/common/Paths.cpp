// The pure text rules of paths; the folders of the system are in Folders.cpp.
#include "Paths.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

}  // namespace

std::u16string ShortPath(const std::u16string& path) {
  // The UNC prefix is tested first, since it also begins with "\\?\"; "\\?\UNC\srv\s" becomes
  // "\\srv\s".
  if (path.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + path.substr(8);
  if (path.rfind(u"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::u16string LongPath(const std::u16string& path) {
  std::u16string result = ShortPath(path);
  for (char16_t& c : result)
    if (c == u'/') c = u'\\';
  if (result.size() >= 2 && result[1] == u':') {
    result = u"\\\\?\\" + result;
  } else if (result.rfind(u"\\\\", 0) == 0) {
    result = u"\\\\?\\UNC\\" + result.substr(2);
  }
  // Doubled backslashes are collapsed only after the first two characters, so the leading "\\" of
  // the prefix survives: "C:/a//b" becomes "\\?\C:\a\b".
  if (result.size() <= 2) return result;
  std::u16string tail;
  tail.reserve(result.size());
  const std::u16string rest = result.substr(2);
  for (size_t i = 0; i < rest.size(); ++i) {
    tail.push_back(rest[i]);
    if (rest[i] == u'\\' && i + 1 < rest.size() && rest[i + 1] == u'\\') ++i;
  }
  return result.substr(0, 2) + tail;
}

std::u16string FileNamePart(const std::u16string& path) {
  // The colon counts as a separator, so "C:file" gives "file".
  const size_t slash = path.find_last_of(u"\\/:");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string FolderPart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

std::u16string WithoutTrailingSeparator(const std::u16string& path) {
  std::u16string result = path;
  for (char16_t& c : result)
    if (c == u'/') c = u'\\';
  // A single "\" is kept.
  while (result.size() > 1 && IsSeparator(result.back())) {
    // "C:\" stays a drive root.
    if (result.size() == 3 && result[1] == u':') break;
    result.pop_back();
  }
  return result;
}
