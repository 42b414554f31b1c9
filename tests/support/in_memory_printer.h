// A printer that records every byte and can fail at a chosen byte.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/printer.h"

namespace linevet::testing {

struct PrinterRecord {
  std::string bytes;       // every byte accepted, in order
  std::size_t writes = 0;  // WriteByte calls, refused ones included
  bool open = false;
  int opens = 0;
  int closes = 0;
};

class InMemoryPrinterPort : public platform::PrinterPort {
 public:
  std::unique_ptr<platform::PrinterDevice> Open(platform::PrinterFault& fault) override;

  // Open fails with this fault.
  void FailOpen(platform::PrinterFault fault) { open_fault_ = fault; }
  // The byte with this 0-based index, and every later one (only that one when once), is refused
  // with the fault.
  void FailByte(std::size_t index, platform::PrinterFault fault, bool once = false) {
    byte_fault_index_ = index;
    byte_fault_ = fault;
    byte_fault_once_ = once;
  }
  void FailClose(platform::PrinterFault fault) { close_fault_ = fault; }

  const PrinterRecord& Record() const { return *record_; }

 private:
  std::shared_ptr<PrinterRecord> record_ = std::make_shared<PrinterRecord>();
  platform::PrinterFault open_fault_ = platform::PrinterFault::kNone;
  std::optional<std::size_t> byte_fault_index_;
  platform::PrinterFault byte_fault_ = platform::PrinterFault::kNone;
  bool byte_fault_once_ = false;
  platform::PrinterFault close_fault_ = platform::PrinterFault::kNone;
};

}  // namespace linevet::testing
