#include "CaughtErrors.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "core/Exception.h"

namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<int>& Count() {
  static std::atomic<int> count{0};
  return count;
}

std::string& LastLine() {
  static std::string line;
  return line;
}

TCaughtErrorHandler& Handler() {
  static TCaughtErrorHandler handler;
  return handler;
}

}  // namespace

std::string CaughtErrorText(const std::exception_ptr& error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    // Catches all to name any error: one that is no standard exception gets a fixed text.
    return "Unknown error";
  }
}

void SetCaughtErrorHandler(TCaughtErrorHandler handler) { Handler() = std::move(handler); }

void LogCaughtError(const char* where) noexcept {
  try {
    std::string line = std::string(where ? where : "") + ": " + CaughtErrorText(std::current_exception());
    OutputDebugStringA((line + "\n").c_str());
    const std::lock_guard<std::mutex> hold(LogLock());
    LastLine() = std::move(line);
  } catch (const std::exception&) {
    // No memory for the line: the count below still tells.
  }
  ++Count();
}

void ReportCaughtError(const char* where) noexcept {
  LogCaughtError(where);
  if (!Handler()) return;
  try {
    const TCaughtErrorHandler handler = Handler();
    try {
      std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
      handler(e);
    } catch (...) {
      // Catches all to pass any error on: a non-standard one goes to the handler as unknown.
      handler(Exception("Unknown error"));
    }
  } catch (...) {
    // Catches all (noexcept here): a failing handler of last resort; the error is logged above.
  }
}

int CaughtErrorCount() { return Count().load(); }

std::string LastCaughtErrorLine() {
  const std::lock_guard<std::mutex> hold(LogLock());
  return LastLine();
}
