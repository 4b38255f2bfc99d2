// Errors of component streaming and of the visual classes.
#pragma once

#include "core/Exception.h"

// A stream that is not a component stream, or is damaged.
class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// A stream names a class that is not registered.
class EClassNotFound : public EFilerError {
public:
  using EFilerError::EFilerError;
};

// A form class has no resource.
class EResNotFound : public Exception {
public:
  using Exception::Exception;
};

// An operation that the object's state does not allow.
class EInvalidOperation : public Exception {
public:
  using Exception::Exception;
};

// A picture that cannot be read.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};
