// The character-type locale of the test process, for tests of what wcwidth says in it.
#pragma once

#include <clocale>
#include <string>

namespace linevet::testing {

// Sets LC_CTYPE for its lifetime; Active() is false when the locale is not installed.
class CtypeLocale {
 public:
  explicit CtypeLocale(const char* name) {
    const char* before = std::setlocale(LC_CTYPE, nullptr);
    before_ = before != nullptr ? before : "C";
    active_ = std::setlocale(LC_CTYPE, name) != nullptr;
  }
  ~CtypeLocale() { std::setlocale(LC_CTYPE, before_.c_str()); }
  CtypeLocale(const CtypeLocale&) = delete;
  CtypeLocale& operator=(const CtypeLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string before_;
  bool active_;
};

}  // namespace linevet::testing
