// How a step that can fail says so, in every layer: its value, or an error with a message
// of one line (without the program's name: the caller says whose it is and prints it).
// An exception is only for what unwinds the whole run (a stop, the program's exit, a host
// that cannot go on) and derives from std::exception.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    std::string message;
};

// The value of a step that gives nothing back but success.
struct Ok {};

template <typename T = Ok, typename E = Error>
class [[nodiscard]] Result {
  public:
    Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    explicit operator bool() const { return outcome_.index() == 0; }
    T& operator*() { return std::get<0>(outcome_); }
    const T& operator*() const { return std::get<0>(outcome_); }
    T* operator->() { return &std::get<0>(outcome_); }
    const T* operator->() const { return &std::get<0>(outcome_); }
    // Only when the step failed.
    const E& error() const { return std::get<1>(outcome_); }

  private:
    std::variant<T, E> outcome_;
};

// The exit code of a program that could not do what it was asked (a bad option, a file
// it cannot write, no window): 0 and 1 are the program's own (1 a player's stop), and a
// host failure that is known before the program starts changed nothing.
inline constexpr int kFailureExit = 2;

}  // namespace platform
