// An environment variable set (or unset) for a test's scope and given back
// its earlier value at the end.
#pragma once

#include <optional>
#include <string>

namespace kveltar {

class ScopedVariable {
 public:
  // Sets the variable to the value; unsets it for a null value.
  ScopedVariable(std::string name, const char* value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> earlier_;
};

}  // namespace kveltar
