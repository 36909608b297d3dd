// The program's exception family: every failure shown by message is an Exception.
#pragma once

#include <exception>
#include <string>

// A failure with a message text (UTF-8), shown to the user as it stands.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message);
  const char* what() const noexcept override;
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A text that is no valid number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A floating-point division of a nonzero value by zero.
class EZeroDivide : public Exception {
 public:
  using Exception::Exception;
};

// A floating-point operation without a defined result, such as 0 / 0.
class EInvalidOp : public Exception {
 public:
  using Exception::Exception;
};

// Stands in for an exception of a type outside this family.
class EExternalException : public Exception {
 public:
  using Exception::Exception;
};

// The system ran out of a resource the program needs (a timer, a window).
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};
