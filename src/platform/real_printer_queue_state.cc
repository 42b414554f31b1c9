/*
 * Asks the spooler for a queue's state over IPP and turns the answer into a printer fault.
 * ReadSpoolerState fills a SpoolerPrinterState from the response, and FaultOfSpoolerState matches
 * its reasons against keyword lists, then looks at the state number. CurrentSpoolerFault joins the
 * two for a job already being written. No state is kept between calls, so each one sends a new
 * request.
 */
#include "platform/real_printer_queue_state.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace linevet::platform {
namespace {

constexpr int kStateStopped = 5;

// "media-empty-error" and "media-empty-warning" are both "media-empty".
bool ReasonIs(std::string_view reason, std::string_view keyword) {
  if (!reason.starts_with(keyword)) return false;
  std::string_view rest = reason.substr(keyword.size());
  // The rest must be empty or a severity suffix, so a longer keyword that merely begins the same
  // way does not match.
  return rest.empty() || rest == "-error" || rest == "-warning" || rest == "-report";
}

constexpr std::string_view kPaperOutReasons[] = {"media-empty", "media-needed"};
constexpr std::string_view kOffLineReasons[] = {"offline", "timed-out", "shutdown"};

bool IsAnyOf(std::string_view reason, std::span<const std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view keyword) { return ReasonIs(reason, keyword); });
}

// Any other reason of error severity ("media-jam-error", "other-error", ...); "offline-error"
// stays off line.
bool IsPrinterError(std::string_view reason) {
  // "media-jam-error" passes, while "media-jam-warning" does not and so raises no fault by itself.
  return reason.ends_with("-error") && !IsAnyOf(reason, kPaperOutReasons) &&
         !IsAnyOf(reason, kOffLineReasons);
}

template <typename Predicate>
bool AnyReason(const SpoolerPrinterState& printer, Predicate holds) {
  return std::any_of(printer.reasons.begin(), printer.reasons.end(),
                     [&](const std::string& reason) { return holds(reason); });
}

}  // namespace

// Where several conditions hold, paper out comes before a printer error, and that before off
// line, as the critical-condition table orders them.
PrinterFault FaultOfSpoolerState(const SpoolerPrinterState& printer) {
  auto is = [](std::span<const std::string_view> keywords) {
    // The span is captured by value; it views a constant array, so it stays valid after the outer
    // lambda returns.
    return [keywords](std::string_view reason) { return IsAnyOf(reason, keywords); };
  };
  if (AnyReason(printer, is(kPaperOutReasons))) return PrinterFault::kOutOfPaper;
  if (AnyReason(printer, IsPrinterError)) return PrinterFault::kWriteFault;
  // A queue in state 5 with no reasons is not ready; one in state 4 with only
  // "media-needed-report" has already returned out of paper.
  if (printer.state == kStateStopped || AnyReason(printer, is(kOffLineReasons)))
    return PrinterFault::kNotReady;
  return PrinterFault::kNone;
}

std::optional<SpoolerPrinterState> ReadSpoolerState(const CupsLibrary& cups, const char* queue) {
  char uri[HTTP_MAX_URI];
  // The coding flag escapes characters of the queue name that a URI cannot hold.
  cups.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                        cups.ippPort(), "/printers/%s", queue);
  ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  static const char* const kWanted[] = {"printer-is-accepting-jobs", "printer-state",
                                        "printer-state-reasons"};
  // The 3 is the number of entries in kWanted and must change with it.
  cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                     nullptr, kWanted);
  // cupsDoRequest frees the request, so only the response is left to delete.
  ipp_t* response = cups.cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response == nullptr || cups.cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
    cups.ippDelete(response);
    return std::nullopt;
  }
  // An attribute absent from the response keeps its default: accepting jobs, state 3, no reasons.
  SpoolerPrinterState printer;
  if (ipp_attribute_t* a =
          cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
    printer.accepting_jobs = cups.ippGetBoolean(a, 0) != 0;
  if (ipp_attribute_t* a = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
    printer.state = cups.ippGetInteger(a, 0);
  if (ipp_attribute_t* a =
          cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups.ippGetCount(a); ++i) {
      // The string belongs to the response, so it is copied before ippDelete.
      if (const char* reason = cups.ippGetString(a, i, nullptr))
        printer.reasons.emplace_back(reason);
    }
  }
  cups.ippDelete(response);
  return printer;
}

PrinterFault CurrentSpoolerFault(const CupsLibrary& cups, const std::string& queue) {
  std::optional<SpoolerPrinterState> printer = ReadSpoolerState(cups, queue.c_str());
  // With kNone for no answer, a job goes on writing, and one whose stream broke keeps its fallback
  // fault.
  return printer ? FaultOfSpoolerState(*printer) : PrinterFault::kNone;
}

}  // namespace linevet::platform
