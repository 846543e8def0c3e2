// A printer behind the print system, reached through libcups: an IPP
// printer or a print server's queue ("ipp://...", "ipps://...",
// "cups:NAME"). Every stretch of printing between two waits of the dialogue
// is one raw job, ended at its last byte, so that the printer starts on it
// while the operator waits; one connection to the server serves the
// program's life where the server keeps it open.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/connect_again.h"
#include "device/print_system_name.h"
#include "device/printer_device.h"
#include "device/stall_watch.h"
#include "device/wait_hook.h"

typedef struct _http_s http_t;
typedef struct _ipp_s ipp_t;
typedef struct http_addrlist_s http_addrlist_t;

namespace kveltar::device {

// The longest the program waits for a print server's answer to a request
// or a connection: a server that does not answer is unavailable, at once.
inline constexpr std::chrono::milliseconds SERVER_ANSWER_TIMEOUT{5'000};
// The shortest time between two looks at the job and its destination.
inline constexpr std::chrono::milliseconds PRINT_SYSTEM_LOOK_INTERVAL{500};

// How long the program has waited on the server with nothing moving for the
// request under way, and the most it waits. A look's wait ends, too, once
// the look breaker says so (the operator's key has come).
struct ServerWait {
  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds waited{0};
  std::chrono::milliseconds slice{0};
  bool breakable = false;
  bool broken = false;
  int unsent = 0;  // the bytes the connection had not sent at the last slice
};

// Why a request got no answer.
enum class Unanswered {
  KEY,       // the operator's key ended the look's wait
  SLOW,      // nothing moved for the wait's limit
  PASSWORD,  // the server wants a password
  REFUSED,   // the server answered with an HTTP error
  LOST,      // the connection was lost on the way: to be opened again
  GONE,      // the server takes no connection
};

class PrintSystemPrinterDevice final : public PrinterDevice {
 public:
  struct Timeouts {
    std::chrono::milliseconds no_progress = NO_PROGRESS_TIMEOUT;
    std::chrono::milliseconds answer = SERVER_ANSWER_TIMEOUT;
    std::chrono::milliseconds look_interval = PRINT_SYSTEM_LOOK_INTERVAL;
  };

  // How often the looks come, and the most one gap between two counts: two
  // intervals and the wait of a slow answer, so that time the program spent
  // stopped by job control counts for that at most.
  static LookRule look_rule(const Timeouts& timeouts);

  // `user_server` is the server a "cups:NAME" queue belongs to; the looks
  // are timed on the clock.
  PrintSystemPrinterDevice(std::string name, PrintServer user_server, Timeouts timeouts,
                           MonotonicClock& clock = waiting_clock());
  // The queue's server is the one the user's client uses (CUPS_SERVER,
  // then client.conf, then the local one).
  explicit PrintSystemPrinterDevice(std::string name);
  ~PrintSystemPrinterDevice() override;
  PrintSystemPrinterDevice(const PrintSystemPrinterDevice&) = delete;
  PrintSystemPrinterDevice& operator=(const PrintSystemPrinterDevice&) = delete;

  // Connects and asks the destination what it takes: a name that cannot be
  // parsed, a server that does not answer, an unknown destination, one that
  // refuses jobs or takes no raw document is UNAVAILABLE.
  std::optional<DeviceFailure> open() override;
  // Starts a job at the first bytes after a wait, then streams them as its document.
  std::optional<DeviceFailure> write_bytes(std::string_view bytes) override;
  // Ends the job being written: from its answer on the print system keeps it.
  std::optional<DeviceFailure> flush() override;
  // As flush(): the print system has accepted every job once it returns,
  // printed or not, so a slow or stuck printer never holds the program.
  std::optional<DeviceFailure> drain() override;
  // At most one look every look interval, and only while a job of the
  // program is unfinished and none is being written: the jobs' states and
  // the destination's state and reasons. A job canceled or aborted, a
  // printer out of paper or in error fails at once; one stopped, paused,
  // off line or unreachable fails with TIMEOUT once that has lasted the
  // no-progress time-out, as does a server too slow to answer a look (at
  // most two look intervals); a server that takes no connection is a FAULT.
  // A look the look breaker ends (the operator's key) finds nothing.
  std::optional<DeviceFailure> watch() override;
  // While a job of the program is unfinished, one look as watch() makes,
  // which no key ends: what it finds fails at once, and so does a stall the
  // print system states (stopped, paused, held, unreachable...), with
  // TIMEOUT: the printer did not become ready. A backend still connecting
  // is such a stall only once the looks have counted a second of stall. A
  // server too slow to answer is no failure: the printer may well have
  // printed.
  std::optional<DeviceFailure> confirm_stop() override;
  // Closes the connection; a job still being written is left to the
  // server, unless the device has failed: then every job not done is
  // canceled first (where the server still answers).
  void close() override;
  void name_jobs(std::string_view printer_model) override;
  std::string failure_row() const override { return failure_row_; }

 private:
  // Connects to the destination's server within the answer time-out.
  std::optional<DeviceFailure> connect();
  // Asks whether the destination exists and takes jobs, and which raw format it takes.
  std::optional<DeviceFailure> look_up_destination();
  // Sets the most the next waits on the server may take with nothing
  // moving; a look's waits end at the look breaker's word too.
  void limit_waits(std::chrono::milliseconds limit, bool breakable = false);
  // A request of the operation naming the printer and the user.
  ipp_t* new_request(int operation) const;
  // Sends the request (freed here) and reads the answer, with nothing
  // moving for at most `limit`; a connection that was lost is opened again
  // and the request sent once more. Null when no answer came, and why in
  // unanswered_.
  ipp_t* ask(ipp_t* request, std::chrono::milliseconds limit, bool breakable = false);
  // Sends the request's header and the request, a document to follow in
  // chunks when `document_follows`; a connection lost or stale is opened
  // again first. False when it could not be sent (why in unanswered_).
  bool send(ipp_t* request, bool document_follows);
  // Sends the request and reads its answer once, a password the server
  // takes without asking (a local certificate) tried once more.
  ipp_t* exchange(ipp_t* request);
  // Why the request under way got no answer, its HTTP status given.
  Unanswered why_unanswered(int http_status);
  // Opens the connection again, trying while the server refuses it or
  // drops it at once for up to the answer time-out (a server reloading
  // takes none for a moment), or until the deadline. False when it could
  // not (why in unanswered_).
  bool reopen();
  bool reopen(std::chrono::steady_clock::time_point deadline);
  // One try to open the connection again before the deadline.
  ConnectOutcome reconnect(std::chrono::steady_clock::time_point deadline);
  // Notes that the operator's key ended the look: its answer, if one comes,
  // is left on a connection not used again.
  void key_broke_the_look();
  // The pause between two tries: false when the look breaker ended it.
  bool pause_before_retry();
  // Creates a job and starts its one document.
  std::optional<DeviceFailure> start_job();
  // Asks for a job (Create-Job) until the printer is not busy or has been
  // for the no-progress time-out: its answer, null when none came.
  ipp_t* create_job();
  // A Create-Job request for the program's job.
  ipp_t* create_job_request() const;
  // Starts the document of the job created.
  std::optional<DeviceFailure> start_document(int job);
  // Ends the document being written and reads the server's answer.
  std::optional<DeviceFailure> end_job();
  // Why the printer stands still, as a look found it.
  struct Stall {
    std::string reason;    // empty while it does not
    bool stated = false;   // the print system's answers said so (not a silent server)
    bool passing = false;  // one that normally ends by itself
    // Notes the first stall a look finds.
    void note(std::string_view why, bool by_print_system, bool ends_by_itself = false);
  };

  // The jobs' and the destination's states, counted by the stall watch.
  std::optional<DeviceFailure> look();
  // The jobs, then the destination while a job is unfinished; notes a stall
  // in `stall`. A breakable look ends at the look breaker's word.
  std::optional<DeviceFailure> look_at_states(Stall& stall, bool breakable);
  // Looks at each unfinished job; notes a stall in `stall`.
  std::optional<DeviceFailure> look_at_jobs(Stall& stall, bool breakable);
  // Looks at the destination; notes a stall in `stall`.
  std::optional<DeviceFailure> look_at_printer(Stall& stall, bool breakable);
  // The row of a stall: its reason, and how long the looks have counted it
  // when that is a second or more ("... for 30 s").
  std::string stall_row(std::string_view reason) const;
  // Notes the failure and its row for the operator.
  DeviceFailure fail(DeviceFailure failure, std::string_view row);
  // A look's request that got no answer: a stall noted in `stall` when the
  // server was too slow, nothing when the operator's key ended it, the
  // failure otherwise.
  std::optional<DeviceFailure> unanswered_look(Stall& stall);
  // A job's request that got no answer, with the no-progress time-out: a
  // time-out when nothing moved, the server gone, or its refusal.
  DeviceFailure unanswered_job_request(DeviceFailure refusal, std::string_view what);
  // The longest a look waits for an answer: the operator's key waits meanwhile.
  std::chrono::milliseconds look_answer_timeout() const;
  // The server takes no connection.
  DeviceFailure server_gone();
  // The server refused a request: its status text in the row.
  DeviceFailure refused(DeviceFailure failure, std::string_view what);
  // The program's jobs not yet done, canceled after a failure, so that
  // nothing of a failed run goes on printing.
  void cancel_unfinished_jobs();
  // "host:port" of the server, for rows.
  std::string server_text() const;

  std::string name_;
  PrintServer user_server_;
  Timeouts timeouts_;
  std::optional<PrintDestination> destination_;
  http_t* http_ = nullptr;
  http_addrlist_t* addresses_ = nullptr;  // the server's, looked up once
  std::string document_format_;
  std::string job_name_;
  int writing_job_ = 0;  // the job whose document is being written, 0 for none
  std::vector<int> unfinished_jobs_;
  StallWatch stall_watch_;
  std::string failure_row_;
  bool failed_ = false;
  bool server_lost_ = false;  // the server has gone or answers nothing: nothing to cancel with
  bool stale_ = false;        // a look given up left an answer on the way: a new connection first
  ServerWait wait_;
  Unanswered unanswered_ = Unanswered::GONE;
};

}  // namespace kveltar::device
