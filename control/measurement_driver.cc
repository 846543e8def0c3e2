// The test driver: the measurement's screens and steps, start to end, over one TestState.
#include "control/measurement_driver.h"

#include "base/program_end.h"
#include "base/text_store.h"
#include "console/colors.h"
#include "console/console.h"
#include "printrun/print_run.h"
#include "printrun/printer_channel.h"
#include "report/throughput_report.h"

namespace kveltar {
namespace {

// Failure points of the driver (all "Out of string space").
constexpr CodeLocation TITLE_BAR_TEXT{SEGMENT_CONTROL, 0x0201};
constexpr CodeLocation DATA_FILE_NAME_TEXT{SEGMENT_CONTROL, 0x0202};
constexpr CodeLocation PRINTER_MODEL_TEXT{SEGMENT_CONTROL, 0x0203};
constexpr CodeLocation LASER_ANSWER_TEXT{SEGMENT_CONTROL, 0x0204};

constexpr char START_PROMPT_HEAD[] = "Insert paper and press [";
constexpr char ENTER_KEY_GLYPHS[] = "\x11\xC4\xD9";
constexpr char START_PROMPT_TAIL[] = "] key to begin test . . .";

// Start-up: the console, the title bar on row 25, the cursor on row 5.
void start_up(TestState& state, Console& console, TextStore& store, platform::Clock& clock) {
  console.init_console();
  store.hold(state.title_bar.text, make_title_bar(clock.local_time().date).text, TITLE_BAR_TEXT);
  show_title_bar(console, state.title_bar, 5);
}

// The data-file menu, asked until the answer is exactly "1" or "2".
void choose_data_file(TestState& state, Console& console, TextStore& store) {
  console.write_line("Printer Speed Test Data Files");
  console.write_line("  1. Normal width letter");
  console.write_line("  2. Wide carriage letter");
  while (state.data_file_name.empty()) {
    console.write_text("Select printer speed test data file: ");
    console.set_colors(BRIGHT_WHITE, BLUE);
    const std::string answer = console.read_line();
    if (answer == "1") store.hold(state.data_file_name, NORMAL_DATA_FILE, DATA_FILE_NAME_TEXT);
    if (answer == "2") store.hold(state.data_file_name, WIDE_DATA_FILE, DATA_FILE_NAME_TEXT);
  }
  console.write_line();
}

// Make and model, asked until the answer is not empty.
void ask_printer_model(TestState& state, Console& console, TextStore& store) {
  console.set_colors(YELLOW, BLUE);
  console.write_line();
  while (state.printer_model.empty()) {
    console.write_text("Please specify printer make and model: ");
    console.set_colors(BRIGHT_WHITE, BLUE);
    store.hold(state.printer_model, console.read_line(), PRINTER_MODEL_TEXT);
  }
  console.write_line();
}

// The laser question, asked in yellow until the answer reduces to "Y" or "N".
void ask_laser(TestState& state, Console& console, TextStore& store) {
  while (state.laser_answer.empty()) {
    console.set_colors(YELLOW, BLUE);
    console.write_text("Is this a Laser Printer? (Y/N) ");
    console.set_colors(BRIGHT_WHITE, BLUE);
    store.hold(state.laser_answer, laser_answer_of(console.read_line()), LASER_ANSWER_TEXT);
  }
  console.write_line();
}

// The instruction screen, the preparation and the start prompt.
void instruct_and_prepare(TestState& state, Console& console, PrinterChannel& printer) {
  console.clear_screen();
  show_title_bar(console, state.title_bar, 1);
  console.write_line();
  console.write_line("The computer will start the clock. The printer's horn");
  console.write_line("will sound when it is done printing. When it does, press");
  console.write_line("any key on the PC's keyboard. This will stop the clock.");
  console.write_line();
  console.write_line();
  console.write_line("If the printer's horn does not sound, run the test again and");
  console.write_line("stop the clock when the last page is finished printing.");
  state.copies = prepare_print_run(state.laser_answer, state.feature, printer);
  console.write_line();
  console.set_colors(BRIGHT_WHITE, BLUE);
  console.write_text(START_PROMPT_HEAD);
  console.write_text(ENTER_KEY_GLYPHS);
  console.write_text(START_PROMPT_TAIL);
  console.read_line();
  console.write_line();
  console.set_colors(BLINK + BRIGHT_WHITE, BLUE);
  console.write_line(". . . Running!");
  console.write_line();
}

// The closing prompt on row 23, a key, and the blank blue screen.
void finish(Console& console) {
  console.move_cursor(23, 1);
  console.set_colors(BRIGHT_WHITE, BLUE);
  console.write_text("Hit any key to continue . . . ");
  console.wait_for_key();
  console.clear_screen();
}

}  // namespace

std::string laser_answer_of(const std::string& answer) {
  if (answer.empty()) return {};
  const char first = static_cast<char>(static_cast<unsigned char>(answer.front()) & 0x5F);
  if (first != 'Y' && first != 'N') return {};
  return std::string(1, first);
}

void run_printer_test(Console& console, PrinterChannel& printer, platform::FileSystem& files,
                      platform::Clock& clock) {
  TestState state;
  TextStore store;
  start_up(state, console, store, clock);
  choose_data_file(state, console, store);
  state.test_text = load_test_text(state.data_file_name, console, store, files);
  ask_printer_model(state, console, store);
  printer.name_jobs(state.printer_model);
  ask_laser(state, console, store);
  state.feature = capture_feature_setting(console, state.title_bar, store);
  instruct_and_prepare(state, console, printer);
  state.result =
      run_print_test(state.test_text, state.feature, state.copies, printer, console, clock);
  report_throughput(state.result, state.test_text, state.copies, state.printer_model, state.feature,
                    state.title_bar, console, printer);
  finish(console);
  end_program();
}

}  // namespace kveltar
