// RunTimeError: the one way any failing operation ends the run.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string_view>

namespace linevet {

using ErrorNumber = std::uint8_t;

inline constexpr ErrorNumber kIllegalFunctionCall = 5;
inline constexpr ErrorNumber kOutOfMemory = 7;
inline constexpr ErrorNumber kOutOfStringSpace = 14;
inline constexpr ErrorNumber kDeviceTimeout = 24;
inline constexpr ErrorNumber kDeviceFault = 25;
inline constexpr ErrorNumber kOutOfPaper = 27;
inline constexpr ErrorNumber kBadFileNameOrNumber = 52;
inline constexpr ErrorNumber kFileNotFound = 53;
inline constexpr ErrorNumber kBadFileMode = 54;
inline constexpr ErrorNumber kFileAlreadyOpen = 55;
inline constexpr ErrorNumber kDeviceIoError = 57;
inline constexpr ErrorNumber kDiskFull = 61;
inline constexpr ErrorNumber kInputPastEndOfFile = 62;
inline constexpr ErrorNumber kBadFileName = 64;
inline constexpr ErrorNumber kTooManyFiles = 67;
inline constexpr ErrorNumber kDeviceUnavailable = 68;
inline constexpr ErrorNumber kPermissionDenied = 70;
inline constexpr ErrorNumber kDiskNotReady = 71;
inline constexpr ErrorNumber kDiskMediaError = 72;
inline constexpr ErrorNumber kPathFileAccessError = 75;
inline constexpr ErrorNumber kPathNotFound = 76;

// Where the failing request was made: a number for the source file (table in call_site.cc)
// and the source line of the request.
struct CallSite {
  std::uint16_t block = 0;
  std::uint16_t offset = 0;

  static CallSite At(const std::source_location& where);
  friend bool operator==(const CallSite&, const CallSite&) = default;
};

class RunTimeError : public std::exception {
 public:
  RunTimeError(ErrorNumber number, CallSite site) : number_(number), site_(site) {}

  ErrorNumber number() const { return number_; }
  CallSite site() const { return site_; }
  const char* what() const noexcept override;

 private:
  ErrorNumber number_;
  CallSite site_;
};

[[noreturn]] void Raise(ErrorNumber number,
                        std::source_location where = std::source_location::current());

// The message text of an error number; "Unprintable error" for numbers without an entry.
std::string_view ErrorText(ErrorNumber number);

}  // namespace linevet
