/*
 * Loads the spooler's client library on the first call and fills a table of function pointers,
 * which later calls share.
 */
#include "platform/real_printer_cups.h"

#include <dlfcn.h>

#include <type_traits>

namespace linevet::platform {
namespace {

constexpr const char* kCupsLibrary = "libcups.so.2";

}  // namespace

const CupsLibrary* LoadCups() {
  // The static initialiser runs once, so a failed load is remembered as null and not tried again.
  static const CupsLibrary* const loaded = []() -> const CupsLibrary* {
    void* handle = dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static CupsLibrary library;
    bool complete = true;
    auto bind = [&](auto& function, const char* name) {
      void* symbol = dlsym(handle, name);
      complete = complete && symbol != nullptr;
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
    };
#define LINEVET_CUPS_BIND(name) bind(library.name, #name);
    LINEVET_CUPS_FUNCTIONS(LINEVET_CUPS_BIND)
#undef LINEVET_CUPS_BIND
    if (!complete) {
      dlclose(handle);
      return nullptr;
    }
    // The handle stays open, since the table's pointers lead into the mapped library.
    return &library;
  }();
  return loaded;
}

}  // namespace linevet::platform
