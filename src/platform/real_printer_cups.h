// The print spooler's client library, opened at run time.
#pragma once

#include <cups/cups.h>

namespace linevet::platform {

// The spooler's client library is loaded when the printer is first opened, so that a run that
// does not print never maps it. These are all the functions used of it.
#define LINEVET_CUPS_FUNCTIONS(X) \
  X(cupsCancelJob2)               \
  X(cupsCreateJob)                \
  X(cupsDoRequest)                \
  X(cupsEncryption)               \
  X(cupsFinishDocument)           \
  X(cupsFreeDests)                \
  X(cupsGetNamedDest)             \
  X(cupsLastError)                \
  X(cupsServer)                   \
  X(cupsStartDocument)            \
  X(cupsWriteRequestData)         \
  X(httpAssembleURIf)             \
  X(httpClose)                    \
  X(httpConnect2)                 \
  X(ippAddString)                 \
  X(ippAddStrings)                \
  X(ippDelete)                    \
  X(ippFindAttribute)             \
  X(ippGetBoolean)                \
  X(ippGetCount)                  \
  X(ippGetInteger)                \
  X(ippGetString)                 \
  X(ippNewRequest)                \
  X(ippPort)

struct CupsLibrary {
#define LINEVET_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  LINEVET_CUPS_FUNCTIONS(LINEVET_CUPS_MEMBER)
#undef LINEVET_CUPS_MEMBER
};

// Null when the library or one of its functions is missing; loaded once and kept for the run.
const CupsLibrary* LoadCups();

}  // namespace linevet::platform
