// What a look at a device's writability found.
#pragma once

namespace kveltar::device {

enum class WaitAnswer {
  WRITABLE,     // it can take bytes, or has an error to report
  NOT_YET,      // the look's time ran out
  INTERRUPTED,  // a signal ended the look (the program was stopped and continued, say)
};

}  // namespace kveltar::device
