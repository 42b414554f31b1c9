// Everything the program needs of the system, handed to the run as one bundle.
#pragma once

#include "platform/file_system.h"
#include "platform/printer.h"
#include "platform/process.h"
#include "platform/standard_streams.h"
#include "platform/terminal.h"

namespace linevet::platform {

struct Platform {
  Terminal& terminal;
  StandardStreams& streams;
  FileSystem& files;
  PrinterPort& printer;
  Process& process;
};

}  // namespace linevet::platform
