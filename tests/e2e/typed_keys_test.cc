// Keys as a person types them at a terminal behind tmux (escape-time at its
// default, 500 ms) or GNU screen (maptimeout at its default, 300 ms): either
// holds an Esc for a key sequence and sends it together with the next key
// typed within that time, so the program must take Esc and a character that
// come together as Esc, then the character. Nothing typed is lost.
#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/faked_clock.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/keyboard.h"
#include "tests/e2e/screen_terminal.h"

namespace e2e {
namespace {

// Prompts as the rows show them, without trailing spaces.
constexpr char MENU_PROMPT[] = "Select printer speed test data file:";
constexpr char MODEL_PROMPT[] = "Please specify printer make and model: ";
constexpr char CAPTURE_READY[] = "Press [Ins] key for ASCII 0.";
constexpr char DESCRIPTION_PROMPT[] = "Enter Description of Special Feature:";
constexpr char REMINDER[] = "Remember . . . press a key to stop the clock . . .";
constexpr char CONTINUE_PROMPT[] = "Hit any key to continue . . .";

// What a terminal sends for the keys typed here (xterm's forms).
constexpr char ESC[] = "\x1b";
constexpr char UP[] = "\x1b[A";
constexpr char LEFT[] = "\x1b[D";
constexpr char DOWN[] = "\x1b[B";
constexpr char END[] = "\x1b[F";
constexpr char ALT_UP[] = "\x1b[1;3A";

// The pace of Esc and the key after it: within the multiplexer's time, so
// that it sends both together, as a person who types them a moment apart.
constexpr auto ESC_THEN_KEY = 150ms;
// The pace of a person typing a command sequence from a manual.
constexpr auto NORMAL_PACE = 120ms;

// A terminal that a person types at, with the program in it.
class TypedTerminal {
 public:
  virtual ~TypedTerminal() = default;
  virtual void start(const ScratchDir& dir, const std::map<std::string, std::string>& env) = 0;
  virtual Keyboard& keyboard() = 0;
  // The row's text without trailing spaces.
  virtual bool wait_for_row(int row, const std::string& text) = 0;
  virtual bool wait_for_text(const std::string& text) = 0;
  virtual std::string dump() = 0;
  virtual int wait_for_exit() = 0;
};

// tmux with its default escape time, typed at through an attached client.
class AttachedTmux : public TypedTerminal {
 public:
  void start(const ScratchDir& dir, const std::map<std::string, std::string>& env) override {
    terminal_.start_program(dir, env);
    keyboard_ =
        std::make_unique<Keyboard>(tmux_attach_command(terminal_.socket()),
                                   std::map<std::string, std::string>{{"TERM", "xterm-256color"}});
    // Keys count once the client has its terminal raw, that is once attached.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (run_command({"tmux", "-L", terminal_.socket(), "list-clients"}).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
  }
  Keyboard& keyboard() override { return *keyboard_; }
  bool wait_for_row(int row, const std::string& text) override {
    return terminal_.wait_until([&](const Snapshot& shot) { return shot.row(row) == text; });
  }
  bool wait_for_text(const std::string& text) override { return terminal_.wait_for_text(text); }
  std::string dump() override { return terminal_.snapshot().dump(); }
  int wait_for_exit() override { return terminal_.wait_for_exit(); }

 private:
  Terminal terminal_{Terminal::EscapeTime::DEFAULT};
  std::unique_ptr<Keyboard> keyboard_;
};

// GNU screen with its default key map time-out.
class InScreen : public TypedTerminal {
 public:
  void start(const ScratchDir& dir, const std::map<std::string, std::string>& env) override {
    screen_.start_program(dir, env);
  }
  Keyboard& keyboard() override { return screen_.keyboard(); }
  bool wait_for_row(int row, const std::string& text) override {
    return screen_.wait_until(
        [&](const std::vector<std::string>& rows) { return rows[row - 1] == text; });
  }
  bool wait_for_text(const std::string& text) override { return screen_.wait_for_text(text); }
  std::string dump() override { return e2e::dump(screen_.rows()); }
  int wait_for_exit() override { return screen_.wait_for_exit(); }

 private:
  ScreenTerminal screen_;
};

class TypedKeys : public ::testing::TestWithParam<std::string> {
 protected:
  TypedKeys() {
    if (GetParam() == "tmux") {
      terminal_ = std::make_unique<AttachedTmux>();
    } else {
      terminal_ = std::make_unique<InScreen>();
    }
  }

  ScratchDir dir_;
  EmulatedPrinter printer_{dir_};
  FakedClock clock_{dir_};
  std::unique_ptr<TypedTerminal> terminal_;
};

TEST_P(TypedKeys, EscWithTheNextKeyIsEscThenThatKeyInAnswersAndTheCapture) {
  TypedTerminal& terminal = *terminal_;
  dir_.write("KVELTARN.ASC", "One\r\nTwo\r\n");
  std::map<std::string, std::string> env = clock_.environment();
  env["LPT1"] = printer_.device();
  terminal.start(dir_, env);
  ASSERT_TRUE(terminal.wait_for_text(MENU_PROMPT)) << terminal.dump();
  Keyboard& keyboard = terminal.keyboard();
  keyboard.type("1\r");
  ASSERT_TRUE(terminal.wait_for_text("make and model:")) << terminal.dump();

  // An answer: "abc", Esc, "xy" is the line erased, then "xy".
  keyboard.type("abc");
  ASSERT_TRUE(terminal.wait_for_row(12, std::string(MODEL_PROMPT) + "abc")) << terminal.dump();
  keyboard.type_apart({ESC, "x"}, ESC_THEN_KEY);
  keyboard.type("y");
  EXPECT_TRUE(terminal.wait_for_row(12, std::string(MODEL_PROMPT) + "xy")) << terminal.dump();
  // Alt-Up is refused with a beep; the line stays.
  const unsigned bells = keyboard.bells();
  keyboard.type(ALT_UP);
  EXPECT_GT(keyboard.wait_for_bell(bells), bells) << "no beep for Alt-Up";
  keyboard.type("\r");
  ASSERT_TRUE(terminal.wait_for_text("Is this a Laser Printer? (Y/N)")) << terminal.dump();
  keyboard.type("n\r");
  ASSERT_TRUE(terminal.wait_for_text(CAPTURE_READY)) << terminal.dump();

  // The capture: cursor keys leave no trace; Esc alone is 27 once the
  // multiplexer's time has passed; Esc then Esc, and Esc then E, a moment
  // apart are 27, 27 and 27, 69; Esc & l 1 O typed at a normal pace
  // arrives whole.
  keyboard.type_apart({UP, LEFT, ESC}, NORMAL_PACE);
  EXPECT_TRUE(terminal.wait_for_row(10, "[ 27 ]")) << terminal.dump();
  keyboard.type_apart({ESC, ESC}, ESC_THEN_KEY);
  EXPECT_TRUE(terminal.wait_for_row(10, "[ 27 ][ 27 ][ 27 ]")) << terminal.dump();
  keyboard.type_apart({ESC, "E"}, ESC_THEN_KEY);
  EXPECT_TRUE(terminal.wait_for_row(10, "[ 27 ][ 27 ][ 27 ][ 27 ][ 69 ]")) << terminal.dump();
  keyboard.type_apart({ESC, "&", "l", "1", "O"}, NORMAL_PACE);
  const std::string echo = "[ 27 ][ 27 ][ 27 ][ 27 ][ 69 ][ 27 ][ 38 ][ 108 ][ 49 ][ 79 ]";
  EXPECT_TRUE(terminal.wait_for_row(10, echo)) << terminal.dump();
  keyboard.type_apart({ALT_UP, DOWN, END}, NORMAL_PACE);
  ASSERT_TRUE(terminal.wait_for_text(DESCRIPTION_PROMPT)) << terminal.dump();
  EXPECT_TRUE(terminal.wait_for_row(10, echo)) << "Alt-Up and Down left a trace\n"
                                               << terminal.dump();
  keyboard.type("Landscape\r");
  ASSERT_TRUE(terminal.wait_for_text("key to begin test . . .")) << terminal.dump();

  // The sequence goes to the printer once, then before every line.
  clock_.set(START_TIME);
  keyboard.type("\r");
  ASSERT_TRUE(terminal.wait_for_text(REMINDER)) << terminal.dump();
  const std::string sequence =
      "\x1b\x1b\x1b\x1b"
      "E\x1b&l1O";
  const std::string lines = sequence + sequence + "One\r\n" + sequence + "Two\r\n";
  ASSERT_TRUE(printer_.wait_for_bytes(lines.size()));
  EXPECT_TRUE(printer_.bytes().starts_with(lines)) << testing::PrintToString(printer_.bytes());
  clock_.set(STOP_TIME_150_50);
  keyboard.type(" ");
  ASSERT_TRUE(terminal.wait_for_text(CONTINUE_PROMPT)) << terminal.dump();
  EXPECT_TRUE(terminal.wait_for_row(3, "       Throughput report for: [xy]")) << terminal.dump();
  keyboard.type(" ");
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL) << terminal.dump();
}

// The stop key comes while the program watches the printer, after some of
// its looks: a cursor key (a sequence of three bytes) stops the clock once,
// and nothing of it answers the report's prompt.
TEST_P(TypedKeys, CursorKeyStopsTheClockOnceWhileThePrinterIsWatched) {
  TypedTerminal& terminal = *terminal_;
  dir_.write("KVELTARN.ASC", "One\r\nTwo\r\n");
  std::map<std::string, std::string> env = clock_.environment();
  env["LPT1"] = printer_.device();
  terminal.start(dir_, env);
  ASSERT_TRUE(terminal.wait_for_text(MENU_PROMPT)) << terminal.dump();
  Keyboard& keyboard = terminal.keyboard();
  keyboard.type_apart({"1\r", "Acme\r", "n\r"}, NORMAL_PACE);
  ASSERT_TRUE(terminal.wait_for_text(CAPTURE_READY)) << terminal.dump();
  keyboard.type(END);
  ASSERT_TRUE(terminal.wait_for_text("key to begin test . . .")) << terminal.dump();
  clock_.set(START_TIME);
  keyboard.type("\r");
  ASSERT_TRUE(terminal.wait_for_text(REMINDER)) << terminal.dump();
  std::this_thread::sleep_for(700ms);  // a few of the printer's looks
  clock_.set(STOP_TIME_150_50);
  keyboard.type(UP);
  ASSERT_TRUE(terminal.wait_for_text(CONTINUE_PROMPT)) << terminal.dump();
  EXPECT_TRUE(terminal.wait_for_text("Elapsed time:           150.50 seconds.")) << terminal.dump();
  std::this_thread::sleep_for(700ms);
  EXPECT_TRUE(terminal.wait_for_text(CONTINUE_PROMPT)) << "the key's other bytes ended the report";
  keyboard.type(" ");
  EXPECT_EQ(terminal.wait_for_exit(), EXIT_NORMAL) << terminal.dump();
}

INSTANTIATE_TEST_SUITE_P(AtTheirDefaults, TypedKeys, ::testing::Values("tmux", "screen"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace e2e
