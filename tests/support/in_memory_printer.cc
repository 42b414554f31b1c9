#include "support/in_memory_printer.h"

namespace linevet::testing {
namespace {

class InMemoryPrinterDevice : public platform::PrinterDevice {
 public:
  InMemoryPrinterDevice(std::shared_ptr<PrinterRecord> record,
                        std::optional<std::size_t> fault_index, platform::PrinterFault fault,
                        bool once, platform::PrinterFault close_fault)
      : record_(std::move(record)),
        fault_index_(fault_index),
        fault_(fault),
        once_(once),
        close_fault_(close_fault) {}

  platform::PrinterFault WriteByte(unsigned char byte) override {
    std::size_t index = record_->writes++;
    if (fault_index_ && (once_ ? index == *fault_index_ : index >= *fault_index_)) return fault_;
    record_->bytes.push_back(static_cast<char>(byte));
    return platform::PrinterFault::kNone;
  }

  platform::PrinterFault Close() override {
    record_->open = false;
    ++record_->closes;
    return close_fault_;
  }

 private:
  std::shared_ptr<PrinterRecord> record_;
  std::optional<std::size_t> fault_index_;
  platform::PrinterFault fault_;
  bool once_;
  platform::PrinterFault close_fault_;
};

}  // namespace

std::unique_ptr<platform::PrinterDevice> InMemoryPrinterPort::Open(platform::PrinterFault& fault) {
  fault = open_fault_;
  if (fault != platform::PrinterFault::kNone) return nullptr;
  record_->open = true;
  ++record_->opens;
  return std::make_unique<InMemoryPrinterDevice>(record_, byte_fault_index_, byte_fault_,
                                                 byte_fault_once_, close_fault_);
}

}  // namespace linevet::testing
