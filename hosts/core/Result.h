// How a host step that can fail says so: its value, or an error with a message of one
// line (without the program's name: the caller says whose it is and prints it).
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace hosts {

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

}  // namespace hosts
