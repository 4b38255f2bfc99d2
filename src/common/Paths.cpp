// The pure text rules of paths; the folders of the system are in Folders.cpp.
#include "Paths.h"

std::string ShortPath(const std::string& path) {
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::string LongPath(const std::string& path) {
  std::string result = ShortPath(path);
  for (char& c : result)
    if (c == '/') c = '\\';
  if (result.size() >= 2 && result[1] == ':') {
    result = "\\\\?\\" + result;
  } else if (result.rfind("\\\\", 0) == 0) {
    result = "\\\\?\\UNC\\" + result.substr(2);
  }
  if (result.size() <= 2) return result;
  std::string tail;
  tail.reserve(result.size());
  const std::string rest = result.substr(2);
  for (size_t i = 0; i < rest.size(); ++i) {
    tail.push_back(rest[i]);
    if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '\\') ++i;
  }
  return result.substr(0, 2) + tail;
}
