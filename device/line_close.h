// Closing a terminal line whose driver still holds bytes a flush cannot drop.
#pragma once

namespace kveltar::device {

// Closes a terminal line's descriptor without waiting. The last close of a
// serial line waits until its driver has sent what it still holds, up to the
// port's closing_wait (30 s unless set otherwise, which needs privileges):
// a USB serial line (cdc-acm, usb-serial) keeps the transfers it has in
// flight through a flush. When the line still reports bytes queued, a
// detached process of its own makes that last close, so that the program
// goes on (and ends) at once.
void close_line(int fd);

}  // namespace kveltar::device
