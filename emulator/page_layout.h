// The printed bytes laid out on pages as the emulated printer prints them.
// A printer model takes the bytes one at a time, obeys the commands of its
// kind and hands each page on as soon as it ends, so that memory stays
// bounded whatever the stream (a page holds at most MOST_GLYPHS glyphs).
//
//   line        a plain line printer: 66 lines a page from the top edge, a
//               new page at every form feed and after the 66th line, lines
//               of up to 132 columns (a page with a line longer than 80 is
//               printed condensed); every printer command skipped
//   dot-matrix  ESC/P on continuous paper (dot_matrix_printer.h)
//   laser       PCL 5 on letter paper (laser_printer.h)
//
// All of them obey carriage return, line feed, backspace (overstrike) and
// tab stops every 8 columns; the bell and other control codes are not
// printed; bytes 128-255 are the printer's code page 437 characters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/printer_commands.h"

namespace kveltar::emulator {

inline constexpr double POINTS_PER_INCH = 72;

enum class PrinterKind { LINE, DOT_MATRIX, LASER };

// The paper a printer is loaded with: letter (8.5 x 11 in, and 11 in
// fanfold for the line and dot-matrix printers) or A4 (210 x 297 mm, and
// 12 in fanfold).
enum class PaperSize { LETTER, A4 };

// Which printer is emulated, and its speed where the kind has one.
struct PrinterSetup {
  PrinterKind kind = PrinterKind::LINE;
  bool wide = false;  // dot-matrix: a carriage of 136 columns
  double rate = 0;    // line: bytes a second; dot-matrix: draft characters a second at 10 cpi
  PaperSize paper = PaperSize::LETTER;
  int pins = 9;     // dot-matrix: a 9-pin or a 24-pin head
  double feed = 0;  // dot-matrix: inches a second of paper feed; 0: the head's own
};

// The name of a paper on the command line ("letter", "a4"), and the paper of a name.
std::optional<PaperSize> paper_named(std::string_view name);
// The length of a continuous form on the paper, in inches: 11 for letter, 12 for A4.
double fanfold_length(PaperSize paper);

// The name of a kind on the command line ("line", "dot-matrix", "laser"),
// and the kind of a name.
std::string_view kind_name(PrinterKind kind);
std::optional<PrinterKind> kind_named(std::string_view name);

// Ways a glyph is printed.
inline constexpr std::uint8_t BOLD = 1;           // emphasized, or a heavy stroke weight
inline constexpr std::uint8_t DOUBLE_STRIKE = 2;  // printed twice
inline constexpr std::uint8_t UNDERLINED = 4;

// One character struck on a page, in points from the page's top left
// corner: the left edge and the top of its cell, the cell's width (its
// pitch; twice as wide in double width).
struct Glyph {
  float x = 0;
  float top = 0;
  float width = 0;
  char byte = 0;
  std::uint8_t style = 0;
  bool operator==(const Glyph&) const = default;
};

// How a glyph shows in a test's failure: "x at 18,36 width 7.2 style 1".
std::ostream& operator<<(std::ostream& out, const Glyph& glyph);

// The height of a character cell: a line at 6 lines an inch.
inline constexpr double CELL_HEIGHT = POINTS_PER_INCH / 6;
// A page keeps at most this many glyphs; more struck on it are not drawn.
inline constexpr std::size_t MOST_GLYPHS = 40'000;

struct Page {
  double width = 8.5 * POINTS_PER_INCH;
  double height = 11 * POINTS_PER_INCH;
  std::vector<Glyph> glyphs;
  double cell_height = CELL_HEIGHT;  // the height its glyphs are drawn at
  bool operator==(const Page&) const = default;
};

// Where finished pages go.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void page_done(Page page) = 0;
};

// The UTF-8 glyph the printer prints for a struck byte: ASCII as it is,
// 128-255 as their code page 437 characters ("\x82" gives "é").
std::string_view glyph_of(char struck);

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

// The text of a page for tests and quick looks: a line for each row of
// cells of the given height from the top edge, a character for each column
// of the given pitch from the left edge at `left` (the glyph of the last
// byte struck there), spaces where nothing was; trailing empty lines left out.
// Example: a glyph "x" at (left + 2 pitch, 1 row down) gives {"", "  x"}.
std::vector<std::string> page_text(const Page& page, double left, double pitch,
                                   double row_height = CELL_HEIGHT);

// The pages of the printed bytes on the given printer.
std::vector<Page> lay_out_pages(std::string_view printed, const PrinterSetup& setup = {});

}  // namespace kveltar::emulator
