// The emulator's line: the master side of a pseudo-terminal, with the flow
// control of its slave.
//
// How the writer is held back: the emulator stops the slave side's output
// itself (tcflow on a descriptor of its own), which takes effect at once and
// whatever modes the writer sets. A STOP character would act only once the
// kernel has passed it through the line's input, and by then the writer may
// have sent kilobytes more. The writer's modes stay as it set them.
#pragma once

#include <cstdint>

#include "emulator/line.h"
#include "platform/pseudo_terminal.h"

namespace kveltar::emulator {

class PtyLine final : public Line {
 public:
  // Until the first byte arrives the line's slave side is held open here
  // too: the master then reports no hang-up while no writer has opened it,
  // and a poll wakes at the first byte itself instead of at the next look.
  explicit PtyLine(PseudoTerminal& pty);
  ~PtyLine() override;
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  // The master side, for bytes; with no room, nothing (a hung-up master
  // would wake every wait).
  pollfd watched(bool may_take) const override;

  // A writer's first byte lets go of the slave side, so that its close is
  // seen as a hang-up; once it has gone and everything is read, the slave
  // side is held open again until the next writer's first byte.
  Received receive(char* into, std::size_t size) override;

  std::uint64_t waiting_bytes() const override;

  // Stops or restarts the slave's output; does nothing when it already is so.
  // A stop takes effect before this returns: every write the writer makes
  // from then on finds the line stopped.
  void hold(bool stopped) override;

  // Closes the master side: the slave is hung up.
  void hang_up() override { pty_.hang_up(); }

 private:
  int master() const { return pty_.master(); }
  // Lets go of the slave side held while no writer has sent a byte.
  void writer_arrived();
  // A descriptor of the slave side of its own, never a controlling terminal.
  int open_slave() const;

  PseudoTerminal& pty_;
  int waiting_slave_;
  bool stopped_ = false;
};

}  // namespace kveltar::emulator
