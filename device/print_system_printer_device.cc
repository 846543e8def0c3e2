// A printer behind the print system: jobs, their documents and looks at their states, through
// libcups.
#include "device/print_system_printer_device.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>
#include <linux/sockios.h>
#include <strings.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "device/connect_again.h"
#include "device/name_scheme.h"
#include "device/print_system_state.h"
#include "device/printer_row.h"
#include "device/wait_hook.h"

namespace kveltar::device {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* OPEN_ATTRIBUTES[] = {"document-format-supported",
                                           "printer-is-accepting-jobs"};
constexpr const char* PRINTER_LOOK_ATTRIBUTES[] = {"printer-state", "printer-state-reasons",
                                                   "printer-state-message"};
constexpr const char* JOB_LOOK_ATTRIBUTES[] = {"job-state"};
// The pause between two tries to connect to a server that refused.
constexpr milliseconds REOPEN_PAUSE{100};

// The program never asks for a password: a server that wants one refuses.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// True when the last request was answered with success.
bool succeeded() { return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// The bytes written to the connection that it has not sent yet (0 where it cannot tell).
int unsent_bytes(http_t* http) {
  int unsent = 0;
  if (ioctl(httpGetFd(http), SIOCOUTQ, &unsent) != 0) return 0;
  return unsent;
}

// Whether libcups, which has waited a slice on the server, waits on: the
// program's wait hook runs each slice (the screen drawn again after fg or a
// resize), a look ends at the look breaker's word, and the slices with
// nothing moving are counted (a slice in which the connection sent bytes
// starts the count afresh), so that a slow link is never taken for a
// silent server, and a stop by job control counts for one slice at most.
int keep_waiting(http_t* http, void* data) {
  auto& wait = *static_cast<ServerWait*>(data);
  run_wait_hook();
  if (wait.breakable && look_broken()) {
    wait.broken = true;
    return 0;
  }
  const int unsent = unsent_bytes(http);
  wait.waited = unsent != wait.unsent ? milliseconds{0} : wait.waited + wait.slice;
  wait.unsent = unsent;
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
    : PrintSystemPrinterDevice(std::move(name), user_print_server(), Timeouts{}) {}

PrintSystemPrinterDevice::~PrintSystemPrinterDevice() { close(); }

std::optional<DeviceFailure> PrintSystemPrinterDevice::open() {
  cupsSetPasswordCB2(no_password, nullptr);
  destination_ = parse_print_destination(name_, user_server_);
  if (!destination_ && has_scheme(name_, QUEUE_SCHEME) && !is_usable_server(user_server_)) {
    return fail(DeviceFailure::UNAVAILABLE, "The print server " + shown_name(user_server_.host) +
                                                ":" + std::to_string(user_server_.port) +
                                                " (CUPS_SERVER) has no port 1..65535");
  }
  if (!destination_) {
    return fail(DeviceFailure::UNAVAILABLE,
                "\"" + shown_name(name_) + "\" is no print queue or IPP printer name");
  }
  if (const auto failure = connect()) return failure;
  return look_up_destination();
}

// The connection is made apart from its creation, so that a refused
// encryption is told from a server that takes no connection. The server's
// addresses are looked up once, for every connection of the program's life.
std::optional<DeviceFailure> PrintSystemPrinterDevice::connect() {
  const http_encryption_t encryption = destination_->encrypted ? HTTP_ENCRYPTION_ALWAYS
                                       : name_.starts_with(QUEUE_SCHEME)
                                           ? cupsEncryption()
                                           : HTTP_ENCRYPTION_IF_REQUESTED;
  const PrintServer& server = destination_->server;
  addresses_ = httpAddrGetList(server.host.c_str(), AF_UNSPEC, std::to_string(server.port).c_str());
  if (addresses_ != nullptr) {
    http_ = httpConnect2(server.host.c_str(), server.port, addresses_, AF_UNSPEC, encryption, 1, 0,
                         nullptr);
  }
  ConnectOutcome outcome;
  if (http_ != nullptr) {
    outcome = reconnect(SteadyClock::now() + timeouts_.answer);
  }
  if (outcome.status == ConnectOutcome::CONNECTED) {
    limit_waits(timeouts_.answer);
    return std::nullopt;
  }
  close();
  if (outcome.status == ConnectOutcome::FAILED && destination_->encrypted && outcome.error == EIO) {
    return fail(DeviceFailure::UNAVAILABLE,
                "The print server " + server_text() +
                    " answered, but the encryption failed: " + outcome.cups_error);
  }
  return fail(DeviceFailure::UNAVAILABLE, "The print server " + server_text() + " does not answer");
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_up_destination() {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  request_attributes(request, OPEN_ATTRIBUTES);
  ipp_t* answer = ask(request, timeouts_.answer);
  if ((answer != nullptr || unanswered_ == Unanswered::REFUSED) &&
      cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    ippDelete(answer);
    return fail(DeviceFailure::UNAVAILABLE, "No such printer: " + shown_printer_uri(*destination_));
  }
  if (answer == nullptr) {
    if (unanswered_ == Unanswered::PASSWORD) {
      return fail(DeviceFailure::UNAVAILABLE,
                  "The print server " + server_text() + " wants a password");
    }
    if (unanswered_ == Unanswered::REFUSED) {
      return refused(DeviceFailure::UNAVAILABLE, "The print server " + server_text());
    }
    return fail(DeviceFailure::UNAVAILABLE,
                "The print server " + server_text() + " does not answer");
  }
  const std::vector<std::string> formats = strings_of(answer, "document-format-supported");
  ipp_attribute_t* accepting =
      ippFindAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  const bool refuses_jobs = accepting != nullptr && !ippGetBoolean(accepting, 0);
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::UNAVAILABLE, shown_printer_uri(*destination_));
  if (refuses_jobs) {
    return fail(DeviceFailure::UNAVAILABLE,
                shown_printer_uri(*destination_) + " is not accepting jobs");
  }
  document_format_ = raw_format_of(formats);
  if (document_format_.empty()) {
    return fail(DeviceFailure::UNAVAILABLE,
                shown_printer_uri(*destination_) +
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

// A request that was lost with its connection (a server reloading closes
// every connection) is sent once more on a new one: every request of the
// program may be, as none of them was answered.
ipp_t* PrintSystemPrinterDevice::ask(ipp_t* request, milliseconds limit, bool breakable) {
  limit_waits(limit, breakable);
  const auto deadline = SteadyClock::now() + timeouts_.answer;
  ipp_t* answer = exchange(request);
  for (bool first = true; answer == nullptr && unanswered_ == Unanswered::LOST; first = false) {
    if ((!first && !pause_before_retry()) || !reopen(deadline)) break;
    answer = exchange(request);
  }
  server_lost_ = answer == nullptr && unanswered_ != Unanswered::PASSWORD &&
                 unanswered_ != Unanswered::REFUSED;
  ippDelete(request);
  return answer;
}

// libcups' own request functions wait up to a second for a "continue"
// with no slices, and open a lost connection again for up to 30 s: the
// request is sent here without either, the answer read by libcups.
ipp_t* PrintSystemPrinterDevice::exchange(ipp_t* request) {
  for (int tries = 0; tries < 2; ++tries) {
    if (!send(request, false)) return nullptr;
    ipp_t* answer = cupsGetResponse(http_, destination_->resource.c_str());
    if (answer != nullptr) return answer;
    const http_status_t status = httpGetStatus(http_);
    // A password the server took without asking (a local certificate): once more with it.
    if (status == HTTP_STATUS_UNAUTHORIZED && tries == 0) continue;
    unanswered_ = why_unanswered(status);
    return nullptr;
  }
  unanswered_ = Unanswered::PASSWORD;
  return nullptr;
}

Unanswered PrintSystemPrinterDevice::why_unanswered(int http_status) {
  const auto status = static_cast<http_status_t>(http_status);
  if (wait_.broken) {
    stale_ = true;
    return Unanswered::KEY;
  }
  if (status == HTTP_STATUS_UNAUTHORIZED || status == HTTP_STATUS_FORBIDDEN ||
      status == HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED) {
    return Unanswered::PASSWORD;
  }
  if (status != HTTP_STATUS_ERROR) return Unanswered::REFUSED;
  if (httpError(http_) != ETIMEDOUT) return Unanswered::LOST;
  stale_ = true;  // the answer may still come: a new connection for the next request
  return Unanswered::SLOW;
}

// What is left of the last answer is read first. A connection the server
// has closed (an idle one, or at a reload) reads as ready while no answer
// is due; one it asked to close is closed.
bool PrintSystemPrinterDevice::send(ipp_t* request, bool document_follows) {
  if (!stale_ && httpGetState(http_) != HTTP_STATE_WAITING) httpFlush(http_);
  const char* connection = httpGetField(http_, HTTP_FIELD_CONNECTION);
  const bool closing = connection != nullptr && strcasecmp(connection, "close") == 0;
  const bool lost = httpGetState(http_) != HTTP_STATE_WAITING || httpWait(http_, 0) != 0;
  if ((stale_ || closing || lost) && !reopen()) return false;
  stale_ = false;
  httpClearFields(http_);
  httpSetField(http_, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
  if (const char* password = httpGetAuthString(http_)) {
    httpSetField(http_, HTTP_FIELD_AUTHORIZATION, password);
  }
  httpSetLength(http_, document_follows ? 0 : ippLength(request));
  if (httpPost(http_, destination_->resource.c_str()) != 0) {
    unanswered_ = why_unanswered(HTTP_STATUS_ERROR);
    return false;
  }
  ippSetState(request, IPP_STATE_IDLE);
  for (;;) {
    const ipp_state_t state = ippWrite(http_, request);
    if (state == IPP_STATE_DATA) return true;
    if (state == IPP_STATE_ERROR) {
      unanswered_ = why_unanswered(HTTP_STATUS_ERROR);
      return false;
    }
  }
}

bool PrintSystemPrinterDevice::reopen() { return reopen(SteadyClock::now() + timeouts_.answer); }

// A server reloading refuses connections for a moment, or takes one and
// drops it before its encryption's handshake is done: every failed try is
// tried again until the deadline. A look's tries end at the look
// breaker's word. The tries are paced, so that a server that takes a
// connection and drops it at once is not asked in a busy loop.
bool PrintSystemPrinterDevice::reopen(SteadyClock::time_point deadline) {
  unanswered_ = Unanswered::GONE;
  for (;;) {
    if (SteadyClock::now() >= deadline) return false;
    const ConnectOutcome outcome = reconnect(deadline);
    if (outcome.status == ConnectOutcome::CONNECTED) return true;
    if (outcome.status == ConnectOutcome::BROKEN) {
      key_broke_the_look();
      return false;
    }
    if (outcome.status == ConnectOutcome::TIMED_OUT || !pause_before_retry()) return false;
  }
}

// libcups' waits on the connecting thread (an encryption upgrade's answer
// among them) call back nothing, as the wait hook and the look breaker are
// the program's one thread's, and outlast the deadline, which ends them.
ConnectOutcome PrintSystemPrinterDevice::reconnect(SteadyClock::time_point deadline) {
  const std::chrono::duration<double> beyond_deadline = deadline - SteadyClock::now() + 1s;
  httpSetTimeout(http_, beyond_deadline.count(), nullptr, nullptr);
  const ConnectOutcome outcome = connect_again(http_, addresses_, deadline, wait_.breakable);
  if (wait_.slice > milliseconds{0}) {
    httpSetTimeout(http_, std::chrono::duration<double>(wait_.slice).count(), keep_waiting, &wait_);
  }
  return outcome;
}

void PrintSystemPrinterDevice::key_broke_the_look() {
  wait_.broken = true;
  stale_ = true;
  unanswered_ = Unanswered::KEY;
}

bool PrintSystemPrinterDevice::pause_before_retry() {
  for (milliseconds paused{0}; paused < REOPEN_PAUSE; paused += LOOK_SLICE) {
    if (wait_.breakable && look_broken()) {
      key_broke_the_look();
      return false;
    }
    sleep_in_slices(LOOK_SLICE);
  }
  return true;
}

void PrintSystemPrinterDevice::limit_waits(milliseconds limit, bool breakable) {
  const milliseconds slice = breakable ? LOOK_SLICE : WAIT_SLICE;
  wait_ = {limit, milliseconds{0}, slice, breakable, false, unsent_bytes(http_)};
  httpSetTimeout(http_, std::chrono::duration<double>(slice).count(), keep_waiting, &wait_);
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
  unfinished_jobs_.push_back(std::exchange(writing_job_, 0));
  if (stalled) {
    server_lost_ = true;
    return fail(DeviceFailure::TIMEOUT, "The print server took no byte of " + job + " for " +
                                            std::to_string(timeouts_.no_progress.count() / 1000) +
                                            " s");
  }
  return refused(DeviceFailure::FAULT, job);
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::start_job() {
  ipp_t* answer = create_job();
  if (answer == nullptr) {
    return unanswered_job_request(DeviceFailure::UNAVAILABLE, shown_printer_uri(*destination_));
  }
  const int job = integer_of(answer, "job-id");
  ippDelete(answer);
  if (is_busy(cupsLastError())) {
    return refused(DeviceFailure::TIMEOUT,
                   shown_printer_uri(*destination_) + " was busy for " +
                       std::to_string(timeouts_.no_progress.count() / 1000) + " s");
  }
  if (!succeeded() || job == 0)
    return refused(DeviceFailure::UNAVAILABLE, shown_printer_uri(*destination_));
  return start_document(job);
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::start_document(int job) {
  ipp_t* request = new_request(IPP_OP_SEND_DOCUMENT);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
               document_format_.c_str());
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  limit_waits(timeouts_.no_progress);
  bool sent = send(request, true);
  if (!sent && unanswered_ == Unanswered::LOST) sent = reopen() && send(request, true);
  if (!sent && unanswered_ == Unanswered::LOST) unanswered_ = Unanswered::GONE;
  ippDelete(request);
  if (!sent) {
    unfinished_jobs_.push_back(job);
    return unanswered_job_request(DeviceFailure::FAULT, "Print job " + std::to_string(job));
  }
  writing_job_ = job;
  return std::nullopt;
}

// The job's request waits as its document does: a server that takes the
// request's bytes only slowly is slow, never gone. A busy printer is asked
// again with back-off, for up to the no-progress time-out in all, as an
// IPP client should.
ipp_t* PrintSystemPrinterDevice::create_job() {
  BusyBackoff backoff(timeouts_.no_progress);
  ipp_t* answer = ask(create_job_request(), timeouts_.no_progress);
  for (auto wait = backoff.next_wait(); answer != nullptr && is_busy(cupsLastError()) && wait;
       wait = backoff.next_wait()) {
    ippDelete(answer);
    sleep_in_slices(*wait);
    answer = ask(create_job_request(), timeouts_.no_progress);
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
// it (a printer), so the wait has the no-progress time-out. A document
// whose answer was lost with the connection may still have reached the
// server whole: the looks tell from its job's state.
std::optional<DeviceFailure> PrintSystemPrinterDevice::end_job() {
  if (writing_job_ == 0) return std::nullopt;
  const int job = std::exchange(writing_job_, 0);
  unfinished_jobs_.push_back(job);
  limit_waits(timeouts_.no_progress);
  ipp_t* answer = cupsGetResponse(http_, destination_->resource.c_str());
  if (answer == nullptr) {
    unanswered_ = why_unanswered(httpGetStatus(http_));
    if (unanswered_ == Unanswered::LOST)
      return reopen() ? std::nullopt : std::optional(server_gone());
    return unanswered_job_request(DeviceFailure::FAULT, "Print job " + std::to_string(job));
  }
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::FAULT, "Print job " + std::to_string(job));
  return std::nullopt;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::watch() {
  if (http_ == nullptr || writing_job_ != 0 || unfinished_jobs_.empty()) return std::nullopt;
  if (!stall_watch_.look_due()) return std::nullopt;
  return look();
}

// A look the operator's key ended counts for nothing.
std::optional<DeviceFailure> PrintSystemPrinterDevice::look() {
  Stall stall;
  if (const auto failure = look_at_states(stall, true)) return failure;
  if (wait_.broken) return std::nullopt;
  if (!stall_watch_.looked(!stall.reason.empty())) return std::nullopt;
  return fail(DeviceFailure::TIMEOUT, stall_row(stall.reason));
}

// The stall watch is left as the looks so far set it: the row counts their
// stall, and the looks after a stop that gives figures go on from there.
std::optional<DeviceFailure> PrintSystemPrinterDevice::confirm_stop() {
  if (http_ == nullptr || writing_job_ != 0 || unfinished_jobs_.empty()) return std::nullopt;
  Stall stall;
  if (const auto failure = look_at_states(stall, false)) return failure;
  const bool lasted = stall_watch_.stalled_seconds() >= 1;
  if (!stall.stated || (stall.passing && !lasted)) return std::nullopt;
  return fail(DeviceFailure::TIMEOUT, stall_row(stall.reason));
}

// With every job done the destination is not asked: nothing stalls then.
std::optional<DeviceFailure> PrintSystemPrinterDevice::look_at_states(Stall& stall,
                                                                      bool breakable) {
  if (const auto failure = look_at_jobs(stall, breakable)) return failure;
  if (wait_.broken || unfinished_jobs_.empty()) return std::nullopt;
  return look_at_printer(stall, breakable);
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_at_jobs(Stall& stall, bool breakable) {
  for (auto job = unfinished_jobs_.begin(); job != unfinished_jobs_.end();) {
    ipp_t* request = new_request(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *job);
    request_attributes(request, JOB_LOOK_ATTRIBUTES);
    ipp_t* answer = ask(request, look_answer_timeout(), breakable);
    if (answer == nullptr) return unanswered_look(stall);
    const StateVerdict verdict = judge_job_answer(*job, job_answer(answer));
    ippDelete(answer);
    if (verdict.failure) return fail(*verdict.failure, verdict.reason);
    if (verdict.stalled) stall.note(verdict.reason, true);
    job = verdict.finished ? unfinished_jobs_.erase(job) : job + 1;
  }
  return std::nullopt;
}

std::optional<DeviceFailure> PrintSystemPrinterDevice::look_at_printer(Stall& stall,
                                                                       bool breakable) {
  ipp_t* request = new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  request_attributes(request, PRINTER_LOOK_ATTRIBUTES);
  ipp_t* answer = ask(request, look_answer_timeout(), breakable);
  if (answer == nullptr) return unanswered_look(stall);
  const int state = integer_of(answer, "printer-state");
  const std::vector<std::string> reasons = strings_of(answer, "printer-state-reasons");
  const std::string message = text_of(answer, "printer-state-message");
  ippDelete(answer);
  if (!succeeded()) return refused(DeviceFailure::FAULT, shown_printer_uri(*destination_));
  StateVerdict verdict = judge_printer(state, reasons);
  if (!verdict.failure && !verdict.stalled) verdict = judge_printer_message(state, message);
  if (verdict.failure) return fail(*verdict.failure, verdict.reason);
  if (verdict.stalled) stall.note(verdict.reason, true, verdict.passing);
  return std::nullopt;
}

void PrintSystemPrinterDevice::Stall::note(std::string_view why, bool by_print_system,
                                           bool ends_by_itself) {
  if (!reason.empty()) return;
  reason = why;
  stated = by_print_system;
  passing = ends_by_itself;
}

std::string PrintSystemPrinterDevice::stall_row(std::string_view reason) const {
  const long long seconds = stall_watch_.stalled_seconds();
  if (seconds < 1) return std::string(reason);
  return std::string(reason) + " for " + std::to_string(seconds) + " s";
}

// After a failure the connection may be stale or lost: a new one for the
// cancels, each with the answer time-out, none once one got no answer.
void PrintSystemPrinterDevice::close() {
  if (http_ != nullptr) {
    if (failed_) cancel_unfinished_jobs();
    httpClose(http_);
    http_ = nullptr;
    writing_job_ = 0;
  }
  httpAddrFreeList(std::exchange(addresses_, nullptr));
}

void PrintSystemPrinterDevice::cancel_unfinished_jobs() {
  if (server_lost_) return;
  if (writing_job_ != 0) unfinished_jobs_.push_back(std::exchange(writing_job_, 0));
  stale_ = true;
  for (const int job : std::exchange(unfinished_jobs_, {})) {
    ipp_t* request = new_request(IPP_OP_CANCEL_JOB);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    ipp_t* answer = ask(request, timeouts_.answer);
    if (answer == nullptr) return;
    ippDelete(answer);
  }
}

void PrintSystemPrinterDevice::name_jobs(std::string_view printer_model) {
  job_name_ = job_name(printer_model);
}

DeviceFailure PrintSystemPrinterDevice::fail(DeviceFailure failure, std::string_view row) {
  failed_ = true;
  failure_row_ = row_text(row);
  return failure;
}

// A server too slow to answer a look counts as a stall; only a server that
// takes no connection has gone.
std::optional<DeviceFailure> PrintSystemPrinterDevice::unanswered_look(Stall& stall) {
  switch (unanswered_) {
    case Unanswered::KEY:
      return std::nullopt;
    case Unanswered::SLOW:
      stall.note("The print server " + server_text() + " does not answer", false);
      return std::nullopt;
    case Unanswered::PASSWORD:
      return fail(DeviceFailure::FAULT, "The print server " + server_text() + " wants a password");
    case Unanswered::REFUSED:
      return refused(DeviceFailure::FAULT, shown_printer_uri(*destination_));
    case Unanswered::LOST:
    case Unanswered::GONE:
      break;
  }
  return server_gone();
}

DeviceFailure PrintSystemPrinterDevice::unanswered_job_request(DeviceFailure refusal,
                                                               std::string_view what) {
  switch (unanswered_) {
    case Unanswered::KEY:
    case Unanswered::SLOW:
      server_lost_ = true;
      return fail(DeviceFailure::TIMEOUT,
                  "The print server " + server_text() + " does not answer for " +
                      std::to_string(timeouts_.no_progress.count() / 1000) + " s");
    case Unanswered::PASSWORD:
      return fail(refusal, "The print server " + server_text() + " wants a password");
    case Unanswered::REFUSED:
      return refused(refusal, what);
    case Unanswered::LOST:
    case Unanswered::GONE:
      break;
  }
  return server_gone();
}

milliseconds PrintSystemPrinterDevice::look_answer_timeout() const {
  return std::min(timeouts_.answer, 2 * timeouts_.look_interval);
}

DeviceFailure PrintSystemPrinterDevice::server_gone() {
  server_lost_ = true;
  return fail(DeviceFailure::FAULT, "The print server " + server_text() + " has gone");
}

DeviceFailure PrintSystemPrinterDevice::refused(DeviceFailure failure, std::string_view what) {
  return fail(failure, std::string(what) + ": " + cupsLastErrorString());
}

std::string PrintSystemPrinterDevice::server_text() const {
  const PrintServer& server = destination_->server;
  if (server.host.starts_with('/')) return shown_name(server.host);
  // An IPv6 address in brackets, as in a URI: "[::1]:631".
  const bool bracketed = server.host.find(':') != std::string::npos;
  return shown_name((bracketed ? "[" + server.host + "]" : server.host) + ":" +
                    std::to_string(server.port));
}

}  // namespace kveltar::device
