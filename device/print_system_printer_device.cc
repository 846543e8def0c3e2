// A printer behind the print system: jobs, their documents and looks at their states, through
// libcups.
#include "device/print_system_printer_device.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "device/print_system_state.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using std::chrono::milliseconds;

// The longest row shown for the operator (it wraps on the screen).
constexpr std::size_t ROW_LIMIT = 240;

constexpr const char* OPEN_ATTRIBUTES[] = {"document-format-supported",
                                           "printer-is-accepting-jobs"};
constexpr const char* PRINTER_LOOK_ATTRIBUTES[] = {"printer-state", "printer-state-reasons",
                                                   "printer-state-message"};
constexpr const char* JOB_LOOK_ATTRIBUTES[] = {"job-state"};

// The program never asks for a password: a server that wants one refuses.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// True when the last request was answered with success.
bool succeeded() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Whether libcups, which has waited a slice on the server, waits on: the
// program's wait hook runs each slice (the screen drawn again after fg or a
// resize), and the slices are counted, so that a stop by job control counts
// for one at most.
int keep_waiting(http_t*, void* data) {
  auto& wait = *static_cast<ServerWait*>(data);
  run_wait_hook();
  wait.waited += WAIT_SLICE;
  return wait.waited < wait.limit ? 1 : 0;
}

// Asks only for the attributes named.
template <std::size_t N>
void request_attributes(ipp_t* request, const char* const (&names)[N]) {
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(N), nullptr, names);
}

// Every value of a keyword or format attribute of the answer.
std::vector<std::string> strings_of(ipp_t* answer, const char* name) {
  std::vector<std::string> values;
  ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
  for (int index = 0; index < ippGetCount(attribute); ++index) {
    values.emplace_back(ippGetString(attribute, index, nullptr));
  }
  return values;
}

// A text attribute of the answer, empty when absent.
std::string text_of(ipp_t* answer, const char* name) {
  const char* text = ippGetString(ippFindAttribute(answer, name, IPP_TAG_ZERO), 0, nullptr);
  return text == nullptr ? std::string() : std::string(text);
}

// An enum or integer attribute of the answer, 0 when absent.
int integer_of(ipp_t* answer, const char* name) {
  return ippGetInteger(ippFindAttribute(answer, name, IPP_TAG_ZERO), 0);
}

// What the server answered to a look at a job.
JobAnswer job_answer(ipp_t* answer) {
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return {JobAnswer::NOT_FOUND, 0, {}};
  if (!succeeded()) return {JobAnswer::REFUSED, 0, cupsLastErrorString()};
  return {JobAnswer::ANSWERED, integer_of(answer, "job-state"), {}};
}

// "a, b, c".
std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ", ") + value;
  return text;
}

}  // namespace

LookRule PrintSystemPrinterDevice::look_rule(const Timeouts& timeouts) {
  return {timeouts.look_interval, 2 * timeouts.look_interval + timeouts.answer};
}

PrintSystemPrinterDevice::PrintSystemPrinterDevice(std::string name, PrintServer user_server,
                                                   Timeouts timeouts, MonotonicClock& clock)
    : name_(std::move(name)),
      user_server_(std::move(user_server)),
      timeouts_(timeouts),
      job_name_(job_name({})),
      stall_watch_(timeouts.no_progress, look_rule(timeouts), clock) {}

PrintSystemPrinterDevice::PrintSystemPrinterDevice(std::string name)
    : PrintSystemPrinterDevice(std::move(name), PrintServer{cupsServer(), ippPort()}, Timeouts{}) {}

PrintSystemPrinterDevice::~PrintSystemPrinterDevice() { close(); }

std::optional<DeviceFailure> PrintSystemPrinterDevice::open() {
  cupsSetPasswordCB2(no_password, nullptr);
  destination_ = parse_print_destination(name_, user_server_);
  if (!destination_) {
    return fail(DeviceFailure::UNAVAILABLE,
                "\"" + printable_text(name_, 60) + "\" is no print queue or IPP printer name");
  }
  if (const auto failure = connect()) return failure;
  return look_up_destination();
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::connect() {
  const http_encryption_t encryption = destination_->encrypted ? HTTP_ENCRYPTION_ALWAYS
                                       : name_.starts_with(QUEUE_SCHEME)
                                           ? cupsEncryption()
                                           : HTTP_ENCRYPTION_IF_REQUESTED;
  http_ =
      httpConnect2(destination_->server.host.c_str(), destination_->server.port, nullptr, AF_UNSPEC,
                   encryption, 1, static_cast<int>(timeouts_.answer.count()), nullptr);
  if (http_ == nullptr) {
    return fail(DeviceFailure::UNAVAILABLE,
                "The print server " + server_text() + " does not answer");
  }
  return std::nullopt;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_up_destination() {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  request_attributes(request, OPEN_ATTRIBUTES);
  ipp_t* answer = ask(request, timeouts_.answer);
  if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    ippDelete(answer);
    return fail(DeviceFailure::UNAVAILABLE, "No such printer: " + destination_->printer_uri);
  }
  if (answer == nullptr) {
    return refused(DeviceFailure::UNAVAILABLE, "The print server " + server_text());
  }
  const std::vector<std::string> formats = strings_of(answer, "document-format-supported");
  ipp_attribute_t* accepting =
      ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const bool refuses_jobs = accepting != nullptr && !ippGetBoolean(accepting, 0);
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::UNAVAILABLE, destination_->printer_uri);
  if (refuses_jobs) {
    return fail(DeviceFailure::UNAVAILABLE, destination_->printer_uri + " is not accepting jobs");
  }
  document_format_ = raw_format_of(formats);
  if (document_format_.empty()) {
    return fail(DeviceFailure::UNAVAILABLE,
                destination_->printer_uri +
                    " takes no raw document, only: " + joined(printed_formats(formats)));
  }
  return std::nullopt;
}

ipp_t* PrintSystemPrinterDevice::new_request(int operation) const {
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               destination_->printer_uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  return request;
}

ipp_t* PrintSystemPrinterDevice::ask(ipp_t* request, milliseconds timeout) {
  limit_waits(timeout);
  return cupsDoRequest(http_, request, destination_->resource.c_str());
}

void PrintSystemPrinterDevice::limit_waits(milliseconds limit) {
  wait_ = {limit, milliseconds{0}};
  httpSetTimeout(http_, std::chrono::duration<double>(WAIT_SLICE).count(), keep_waiting, &wait_);
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::write_bytes(std::string_view bytes) {
  if (http_ == nullptr) return DeviceFailure::UNAVAILABLE;
  if (writing_job_ == 0) {
    if (const auto failure = start_job()) return failure;
  }
  limit_waits(timeouts_.no_progress);
  if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE) {
    return std::nullopt;
  }
  const bool stalled = httpError(http_) == ETIMEDOUT;
  ippDelete(cupsGetResponse(http_, destination_->resource.c_str()));
  const std::string job = "Print job " + std::to_string(writing_job_);
  writing_job_ = 0;
  if (stalled) {
    return fail(DeviceFailure::TIMEOUT, "The print server took no byte of " + job + " for " +
                                            std::to_string(timeouts_.no_progress.count() / 1000) +
                                            " s");
  }
  return refused(DeviceFailure::FAULT, job);
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::start_job() {
  ipp_t* answer = create_job();
  if (answer == nullptr) return server_gone();
  const int job = integer_of(answer, "job-id");
  ippDelete(answer);
  if (is_busy(cupsLastError())) {
    return refused(DeviceFailure::TIMEOUT,
                   destination_->printer_uri + " was busy for " +
                       std::to_string(timeouts_.no_progress.count() / 1000) + " s");
  }
  if (!succeeded() || job == 0)
    return refused(DeviceFailure::UNAVAILABLE, destination_->printer_uri);
  ipp_t* request = new_request(IPP_OP_SEND_DOCUMENT);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               document_format_.c_str());
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  limit_waits(timeouts_.answer);
  const http_status_t status =
      cupsSendRequest(http_, request, destination_->resource.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  if (status != HTTP_STATUS_CONTINUE) return server_gone();
  writing_job_ = job;
  return std::nullopt;
}

// A busy printer is asked again with back-off, for up to the no-progress
// time-out in all, as an IPP client should.
ipp_t* PrintSystemPrinterDevice::create_job() {
  BusyBackoff backoff(timeouts_.no_progress);
  ipp_t* answer = ask(create_job_request(), timeouts_.answer);
  for (auto wait = backoff.next_wait(); answer != nullptr && is_busy(cupsLastError()) && wait;
       wait = backoff.next_wait()) {
    ippDelete(answer);
    sleep_in_slices(*wait);
    answer = ask(create_job_request(), timeouts_.answer);
  }
  return answer;
}

// The job's backend speaks the job's language: English, so that the
// program knows its messages.
ipp_t* PrintSystemPrinterDevice::create_job_request() const {
  ipp_t* request = new_request(IPP_OP_CREATE_JOB);
  ipp_attribute_t* language =
      ippFindAttribute(request, "attributes-natural-language", IPP_TAG_LANGUAGE);
  ippSetString(request, &language, 0, PRINT_SYSTEM_LANGUAGE);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, job_name_.c_str());
  return request;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::flush() {
  if (http_ == nullptr) return DeviceFailure::UNAVAILABLE;
  return end_job();
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::drain() {
  if (http_ == nullptr) return std::nullopt;
  return end_job();
}

// The server answers a document once it has spooled it (a queue) or taken
// it (a printer), so the wait has the no-progress time-out.
std::optional<DeviceFailure> PrintSystemPrinterDevice::end_job() {
  if (writing_job_ == 0) return std::nullopt;
  const int job = std::exchange(writing_job_, 0);
  limit_waits(timeouts_.no_progress);
  ipp_t* answer = cupsGetResponse(http_, destination_->resource.c_str());
  if (answer == nullptr) return server_gone();
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::FAULT, "Print job " + std::to_string(job));
  unfinished_jobs_.push_back(job);
  return std::nullopt;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::watch() {
  if (http_ == nullptr || writing_job_ != 0 || unfinished_jobs_.empty()) return std::nullopt;
  if (!stall_watch_.look_due()) return std::nullopt;
  return look();
}

// With every job done the destination is not asked: nothing stalls then.
std::optional<DeviceFailure> PrintSystemPrinterDevice::look() {
  std::string stall;
  if (const auto failure = look_at_jobs(stall)) return failure;
  if (!unfinished_jobs_.empty()) {
    if (const auto failure = look_at_printer(stall)) return failure;
  }
  if (!stall_watch_.looked(!stall.empty())) return std::nullopt;
  return fail(DeviceFailure::TIMEOUT,
              stall + " for " + std::to_string(stall_watch_.stalled_seconds()) + " s");
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_at_jobs(std::string& stall) {
  for (auto job = unfinished_jobs_.begin(); job != unfinished_jobs_.end();) {
    ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *job);
    request_attributes(request, JOB_LOOK_ATTRIBUTES);
    ipp_t* answer = ask(request, look_answer_timeout());
    if (answer == nullptr) return unanswered(stall);
    const StateVerdict verdict = judge_job_answer(*job, job_answer(answer));
    ippDelete(answer);
    if (verdict.failure) return fail(*verdict.failure, verdict.reason);
    if (verdict.stalled && stall.empty()) stall = verdict.reason;
    job = verdict.finished ? unfinished_jobs_.erase(job) : job + 1;
  }
  return std::nullopt;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_at_printer(std::string& stall) {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  request_attributes(request, PRINTER_LOOK_ATTRIBUTES);
  ipp_t* answer = ask(request, look_answer_timeout());
  if (answer == nullptr) return unanswered(stall);
  const int state = integer_of(answer, "printer-state");
  const std::vector<std::string> reasons = strings_of(answer, "printer-state-reasons");
  const std::string message = text_of(answer, "printer-state-message");
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::FAULT, destination_->printer_uri);
  StateVerdict verdict = judge_printer(state, reasons);
  if (!verdict.failure && !verdict.stalled) verdict = judge_printer_message(state, message);
  if (verdict.failure) return fail(*verdict.failure, verdict.reason);
  if (verdict.stalled && stall.empty()) stall = verdict.reason;
  return std::nullopt;
}

void PrintSystemPrinterDevice::close() {
  if (http_ == nullptr) return;
  httpClose(http_);
  http_ = nullptr;
  writing_job_ = 0;
}

void PrintSystemPrinterDevice::name_jobs(std::string_view printer_model) {
  job_name_ = job_name(printer_model);
}

DeviceFailure PrintSystemPrinterDevice::fail(DeviceFailure failure, std::string_view row) {
  failure_row_ = printable_text(row, ROW_LIMIT);
  return failure;
}

// A busy server may answer late, and one may close a connection it kept
// open: the look goes on with a new connection, and only a server that
// takes none has gone. A server too slow to answer counts as a stall.
std::optional<DeviceFailure> PrintSystemPrinterDevice::unanswered(std::string& stall) {
  const bool slow = httpError(http_) == ETIMEDOUT;
  if (httpReconnect2(http_, static_cast<int>(timeouts_.answer.count()), nullptr) != 0) {
    return server_gone();
  }
  if (slow && stall.empty()) stall = "The print server " + server_text() + " does not answer";
  return std::nullopt;
}

milliseconds PrintSystemPrinterDevice::look_answer_timeout() const {
  return std::min(timeouts_.answer, 2 * timeouts_.look_interval);
}

DeviceFailure PrintSystemPrinterDevice::server_gone() {
  writing_job_ = 0;
  return fail(DeviceFailure::FAULT, "The print server " + server_text() + " has gone");
}

DeviceFailure PrintSystemPrinterDevice::refused(DeviceFailure failure, std::string_view what) {
  return fail(failure, std::string(what) + ": " + cupsLastErrorString());
}

std::string PrintSystemPrinterDevice::server_text() const {
  const PrintServer& server = destination_->server;
  if (server.host.starts_with('/')) return server.host;
  return server.host + ":" + std::to_string(server.port);
}

}  // namespace kveltar::device
