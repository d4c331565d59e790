#pragma once
// Errors are values: every command and platform operation returns a Result,
// never throws across its boundary.
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace app_lib {

struct Error {
  std::string text;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

// A result that carries no value on success.
struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }
inline Error fail(std::string text) { return Error{std::move(text)}; }

// What `work()` returns, or "<what> failed: <text>" when it throws: a handler
// that throws fails its own call instead of ending the application.
template <class Work>
auto catch_as_error(std::string_view what, Work&& work) -> decltype(work()) {
  const auto failed = [what](std::string_view text) {
    return fail(std::string(what) + " failed: " + std::string(text));
  };
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return failed("not enough memory");
  } catch (const std::exception& e) {
    return failed(e.what());
  } catch (...) {
    return failed("unknown error");
  }
}

}  // namespace app_lib
