// The class library's exception hierarchy: every error of the system carries
// a message text (8-bit, code page 1250).
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

// A text that is not a number of the expected kind.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A system resource (bitmap, handle) could not be created.
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};

// Reading or writing a stream moved fewer bytes than asked.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// A file could not be opened or created.
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// An index outside a list.
class EListError : public Exception {
public:
  using Exception::Exception;
};
