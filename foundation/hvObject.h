// The root of the object model the engine was designed on: a root class with a
// virtual destructor, so owning containers can free what they hold, and the
// platform's exception family that the engine's own exceptions derive from.
//
// Exception messages are wide (UTF-16) text, as the engine's descriptions are;
// what() hands out the same text as UTF-8 for C++ callers and logs.
#pragma once

#include <exception>
#include <string>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};

class Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  explicit Exception(const std::string& utf8Message);
  const std::u16string& Message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 protected:
  void SetMessage(std::u16string message);

 private:
  std::u16string message_;
  std::string utf8_;
};

// Index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A text that does not convert to the asked type.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An item of the wrong class asked for as a given class.
class EInvalidCast : public Exception {
 public:
  using Exception::Exception;
};

// A file operation that failed; the system's error code comes with it.
class EInOutError : public Exception {
 public:
  EInOutError(const std::string& utf8Message, int errorCode) : Exception(utf8Message), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

class EhvPreconditionFailed : public Exception {
 public:
  using Exception::Exception;
};

// Raises EhvPreconditionFailed with the message.
[[noreturn]] void hvPreconditionFailed(const char* message);

// The message is a literal, turned into an exception only when the
// condition fails: a check that holds costs one comparison.
inline void hvCheckPrecondition(bool condition, const char* message) {
  if (!condition) [[unlikely]] hvPreconditionFailed(message);
}
inline void hvDebugCheck(bool, const char*) {}

template <typename T>
void hvFreeAndNil(T*& ref) {
  T* p = ref;
  ref = nullptr;
  delete p;
}
