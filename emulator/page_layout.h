// A printer model takes the printed bytes one at a time, obeys the commands
// of its kind and hands each page on as soon as it ends, so that memory
// stays bounded whatever the stream (a page holds at most MOST_GLYPHS glyphs).
//
//   line        a plain line printer (line_printer.h)
//   dot-matrix  ESC/P on continuous paper (dot_matrix_printer.h)
//   laser       PCL 5 on letter or A4 sheets (laser_printer.h)
//
// All of them obey carriage return, line feed, backspace (overstrike) and
// tab stops every 8 columns; the bell and other control codes are not
// printed; bytes 128-255 are the printer's code page 437 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "emulator/page.h"
#include "emulator/printer_commands.h"
#include "emulator/printer_setup.h"

namespace kveltar::emulator {

// A printer that takes bytes and lays them out on pages. Without a sink it
// only keeps count of its pages and of the time its work takes.
class PrinterModel {
 public:
  static std::unique_ptr<PrinterModel> make(const PrinterSetup& setup, PageSink* sink);
  virtual ~PrinterModel() = default;
  PrinterModel(const PrinterModel&) = delete;
  PrinterModel& operator=(const PrinterModel&) = delete;

  // Takes the next byte.
  void feed(char byte);
  void feed(std::string_view bytes) {
    for (const char byte : bytes) feed(byte);
  }
  // The writer's job has ended (its line closed, or nothing came for the
  // page time-out): a page printer drops a command cut off and prints the
  // page it holds if it holds text; a line or dot-matrix printer goes on
  // where it is, as on a parallel port.
  virtual void end_job() {}

  // The end of the stream: a command cut off is dropped, and the page in
  // the printer is handed on when the kind prints it (line, dot-matrix:
  // when anything was printed or fed on it; laser: when it holds text).
  void finish();

  // The seconds the head and the paper have been busy with the bytes so
  // far, at the printer's own speed, never waiting for bytes.
  double busy_seconds() const { return busy_seconds_; }
  // Pages ended so far (handed on or, without a sink, counted).
  std::uint64_t pages_done() const { return pages_done_; }
  // True when the page in the printer holds anything printed.
  bool page_marked() const { return !page_.glyphs.empty() || marked_beyond_cap_; }

 protected:
  // each_byte: the seconds every byte takes, commands included (a line
  // printer's pace); the other kinds add their work as they obey it.
  PrinterModel(PageSink* sink, double each_byte = 0) : sink_(sink), each_byte_(each_byte) {}

  // The scan of a command in this printer's syntax (bytes[0] is Esc).
  virtual CommandScan scan(std::string_view bytes) const = 0;
  // Obeys a whole command.
  virtual void obey(std::string_view command) = 0;
  // Obeys or prints a byte that is no part of a command.
  virtual void take(char byte) = 0;
  // Hands on the page in the printer at the end of the stream, if it prints.
  virtual void end() = 0;

  // Forgets a command cut off, and the data still to skip of the last one.
  void drop_cut_off_command();
  // Puts a glyph on the page in the printer (up to MOST_GLYPHS).
  void strike(const Glyph& glyph);
  // Hands the page in the printer on and starts a blank one of the given
  // size, its cells as tall as before.
  void eject(double next_width, double next_height);
  // The same, the page handed on copies times (at least once).
  void eject_copies(int copies, double next_width, double next_height);
  Page& page() { return page_; }
  void add_busy(double seconds) { busy_seconds_ += seconds; }

 private:
  // Obeys the command gathered so far once it is whole.
  void try_command();

  PageSink* sink_;
  double each_byte_;
  Page page_;
  bool marked_beyond_cap_ = false;
  std::string pending_;          // the command being gathered, from its Esc
  std::uint64_t data_left_ = 0;  // data bytes of the last command still to skip
  double busy_seconds_ = 0;
  std::uint64_t pages_done_ = 0;
};

}  // namespace kveltar::emulator
