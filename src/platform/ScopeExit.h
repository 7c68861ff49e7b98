// Runs a function when the scope ends, also when it is left by an exception: guard flags and
// marks that must be cleared on every exit.
#pragma once
#include <utility>

namespace tf {

template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ~ScopeExit() { f_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace tf
