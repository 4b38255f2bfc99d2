// The vendor's tools work on full Windows paths ("Z:\home\...") but name
// files in their messages the way the user typed them. Each converted path
// is remembered with its typed text; a message gets the typed text back
// wherever a whole converted path (or the folder part of a longer path
// below it) appears.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class TTypedPaths {
public:
  void Add(const std::string& path, const std::string& typed) {
    if (path.empty() || path == typed) return;
    FPaths.emplace_back(path, typed);
    // Longer paths first, so that a folder never cuts into a path below it
    // that was typed on its own.
    std::stable_sort(FPaths.begin(), FPaths.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  }

  std::string AsTyped(std::string message) const {
    for (const auto& [path, typed] : FPaths) {
      size_t at = message.find(path);
      while (at != std::string::npos) {
        const size_t end = at + path.size();
        // Only a whole path, or a folder followed by what lies in it.
        if (end == message.size() || std::string("\\/\"': ,;)").find(message[end]) != std::string::npos) {
          message.replace(at, path.size(), typed);
          at = message.find(path, at + typed.size());
        } else {
          at = message.find(path, end);
        }
      }
    }
    return message;
  }

private:
  std::vector<std::pair<std::string, std::string>> FPaths;
};
