// Event properties: a handler (a method bound to its object) and, when the
// handler came from a form's published method, that method's name, which
// component streaming writes back.
#pragma once

#include <functional>
#include <string>
#include <utility>

template <class... Args>
class TEvent {
public:
  using THandler = std::function<void(Args...)>;

  TEvent() = default;
  TEvent(THandler handler) : FHandler(std::move(handler)) {}  // NOLINT: assignable from lambdas
  TEvent& operator=(THandler handler) {
    FHandler = std::move(handler);
    FMethodName.clear();
    return *this;
  }
  void Bind(THandler handler, std::string methodName) {
    FHandler = std::move(handler);
    FMethodName = std::move(methodName);
  }
  void Clear() {
    FHandler = nullptr;
    FMethodName.clear();
  }

  explicit operator bool() const { return static_cast<bool>(FHandler); }
  void operator()(Args... args) const {
    if (FHandler) FHandler(std::forward<Args>(args)...);
  }
  const THandler& Handler() const { return FHandler; }
  // The published method's name, or empty for a handler set in code.
  const std::string& MethodName() const { return FMethodName; }

private:
  THandler FHandler;
  std::string FMethodName;
};

class TObject;
using TNotifyEvent = TEvent<TObject*>;
