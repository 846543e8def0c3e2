// Opening a libcups connection again within a deadline, and within the
// operator's key for a look. libcups connects and shakes hands for
// encryption without a word to its caller: a connect to a host that drops
// it silently waits its whole time, and the encryption's handshake waits at
// least 10 s whatever time-out the connection has. So the connection is
// made on a thread of its own, while the program's one thread waits in
// slices, the wait hook before each; at the deadline or the key that
// thread is told to stop (libcups' cancel word for the connect, the
// socket shut down for the handshake) and is waited for, which then takes
// milliseconds.
//
// Example: "ipps://" to a peer that takes the connection and never answers,
// with 5 s: TIMED_OUT after 5 s, not libcups' 10 s.
#pragma once

#include <chrono>
#include <string>

typedef struct _http_s http_t;
typedef struct http_addrlist_s http_addrlist_t;

namespace kveltar::device {

struct ConnectOutcome {
  enum Status {
    CONNECTED,
    FAILED,     // libcups gave up: `error` says why
    TIMED_OUT,  // the deadline passed with no connection made
    BROKEN,     // the look breaker's word came first (the operator's key)
  } status = FAILED;
  int error = 0;           // the connection's errno when it FAILED
  std::string cups_error;  // libcups' last error text then (an encryption's failure)
};

// Opens `http` again (httpReconnect2) to `addresses`, its server's, until
// the deadline; with `breakable`, the look breaker is asked every look slice.
// The connection's time-out callback must not be set meanwhile: libcups
// would call it on the connecting thread.
ConnectOutcome connect_again(http_t* http, const http_addrlist_t* addresses,
                             std::chrono::steady_clock::time_point deadline, bool breakable);

}  // namespace kveltar::device
