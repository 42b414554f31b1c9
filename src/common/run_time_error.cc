#include "common/run_time_error.h"

#include <array>
#include <utility>

namespace linevet {
namespace {

constexpr std::array<std::pair<ErrorNumber, std::string_view>, 38> kErrorTexts{{
    {2, "Syntax error"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {40, "Variable required"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {80, "Feature removed"},
    {255, "Unprintable error"},
}};

}  // namespace

std::string_view ErrorText(ErrorNumber number) {
  for (const auto& [n, text] : kErrorTexts) {
    if (n == number) return text;
  }
  return "Unprintable error";
}

const char* RunTimeError::what() const noexcept { return ErrorText(number_).data(); }

void Raise(ErrorNumber number, std::source_location where) {
  throw RunTimeError(number, CallSite::At(where));
}

}  // namespace linevet
