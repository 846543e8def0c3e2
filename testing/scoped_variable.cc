// An environment variable for a test's scope.
#include "testing/scoped_variable.h"

#include <cstdlib>

namespace kveltar {
namespace {

void set_variable(const std::string& name, const char* value) {
  if (value == nullptr) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value, 1);
  }
}

}  // namespace

ScopedVariable::ScopedVariable(std::string name, const char* value) : name_(std::move(name)) {
  if (const char* earlier = std::getenv(name_.c_str())) earlier_ = earlier;
  set_variable(name_, value);
}

ScopedVariable::~ScopedVariable() { set_variable(name_, earlier_ ? earlier_->c_str() : nullptr); }

}  // namespace kveltar
