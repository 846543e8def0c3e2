// The text cursor on the terminals the program meets: an underline while an
// answer is typed, a block in insert mode, hidden otherwise, and at the end
// shown in the terminal's own default shape, each in the sequences of the
// terminal's terminfo entry (these are Debian's entries) or, where the entry
// has none, in the built-in forms. Read from the bytes the program sends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/harness.h"

namespace e2e {
namespace {

// What the program ends with: colours reset, the rest erased, autowrap on,
// then the cursor shown in its default shape.
constexpr char RESTORE_PREFIX[] = "\x1b[0m\x1b[J\x1b[?7h";

// The cursor's bytes on one terminal.
struct CursorBytes {
  const char* term;
  const char* underline;  // shown as an underline
  const char* block;      // shown as a block
  const char* end;        // shown in the terminal's default shape
  const char* never;      // n of the DEC forms CSI n SP q this terminal is never sent
};

void PrintTo(const CursorBytes& bytes, std::ostream* out) { *out << bytes.term; }

// The bytes in the file once they end with the given bytes (the recording
// lags behind the pane a little), or all of them after the time-out.
std::string read_until_it_ends_with(const std::filesystem::path& file, const std::string& end) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().ends_with(end) || std::chrono::steady_clock::now() > deadline)
      return bytes.str();
    std::this_thread::sleep_for(20ms);
  }
}

// Types at the make-and-model prompt in both modes (Ins switches to insert
// mode) and ends with a break at the exit prompt.
void type_in_both_modes_and_break(Terminal& terminal) {
  answer(terminal, "1", "make and model: ");
  terminal.type("Acme");
  terminal.press({"IC"});
  terminal.type("!");
  ASSERT_TRUE(terminal.wait_for_text("make and model: Acme!")) << terminal.snapshot().dump();
  terminal.type("\x03");
  ASSERT_TRUE(terminal.wait_for_text(EXIT_PROMPT)) << terminal.snapshot().dump();
  EXPECT_EQ(terminal.answer_exit_prompt(), EXIT_BREAK);
}

// The recorded bytes hold the terminal's shapes and end with its default.
void expect_cursor_bytes(const std::filesystem::path& recording, const CursorBytes& expected) {
  const std::string end = std::string(RESTORE_PREFIX) + expected.end;
  const std::string bytes = read_until_it_ends_with(recording, end);
  EXPECT_TRUE(bytes.ends_with(end)) << "the cursor shown in the default shape at the end";
  EXPECT_NE(bytes.find(expected.underline), std::string::npos) << "the underline of overwrite mode";
  EXPECT_NE(bytes.find(expected.block), std::string::npos) << "the block of insert mode";
  for (const char* n = expected.never; *n != '\0'; ++n) {
    EXPECT_EQ(bytes.find(std::string("\x1b[") + *n + " q"), std::string::npos)
        << "CSI " << *n << " SP q";
  }
}

class CursorShape : public ProgramTest, public ::testing::WithParamInterface<CursorBytes> {};

// The terminal is the tmux pane, told to be another terminal by TERM.
TEST_P(CursorShape, ShapesComeFromTheEntryAndTheDefaultComesBack) {
  start("unused", {{"TERM", GetParam().term}});
  const std::filesystem::path sent = dir_.path() / "sent.bytes";
  terminal_.record_output(sent);
  type_in_both_modes_and_break(terminal_);
  expect_cursor_bytes(sent, GetParam());
  expect_terminal_given_back(terminal_);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorShape,
    ::testing::Values(
        // tmux itself: shown as normal (cnorm), then the shape (Ss), the default its Se.
        CursorBytes{"tmux-256color", "\x1b[34h\x1b[?25h\x1b[4 q", "\x1b[34h\x1b[?25h\x1b[2 q",
                    "\x1b[34h\x1b[?25h\x1b[2 q", "0"},
        // xterm: its normal cursor is a steady block, not the blinking \e[0 q.
        CursorBytes{"xterm", "\x1b[?12l\x1b[?25h\x1b[4 q", "\x1b[?12l\x1b[?25h\x1b[2 q",
                    "\x1b[?12l\x1b[?25h\x1b[2 q", "0"},
        // The Linux console: its cnorm sets its default shape, its own
        // CSI ? n c follows; it ignores the DEC form, which it is never sent.
        CursorBytes{"linux", "\x1b[?25h\x1b[?0c\x1b[?2c", "\x1b[?25h\x1b[?0c\x1b[?6c",
                    "\x1b[?25h\x1b[?0c\x1b[?0c", "024"}),
    [](const ::testing::TestParamInfo<CursorBytes>& info) {
      std::string name = info.param.term;
      std::erase(name, '-');
      return name;
    });

// GNU screen in the tmux pane, the program in its window (TERM screen): its
// entry shows the cursor but has no shapes, so the shapes and the default
// are the built-in DEC forms, which screen passes on. screen's log holds the
// bytes the program sent; the pane shows screen's picture of its window.
TEST(CursorShapeInScreen, ShapesAreTheBuiltInFormsAndTheCursorComesBack) {
  ScratchDir dir;
  Terminal terminal;
  dir.write("KVELTARN.ASC", "One line\r\n");
  // No login record (its warning would cover the last row), no alternate
  // screen of tmux's, the log written at once, and no detaching when tmux
  // hangs up at the end, so that screen and its window end with the test.
  dir.write("screenrc",
            "deflogin off\nterm screen\ntermcapinfo * ti@:te@\nlogfile flush 0\nautodetach off\n");
  terminal.start_shell(dir, {{"LPT1", "unused"}});
  ASSERT_TRUE(terminal.wait_until([](const Snapshot& s) { return s.row(1) == "$"; }))
      << terminal.snapshot().dump();
  const std::string program = "stty -g > modes.before; " + shell_quote(KVELTAR_BINARY) +
                              "; echo $? > status.tmp; stty -g > modes.after; mv status.tmp "
                              "status; exec sleep 86400";
  terminal.type("exec screen -q -c screenrc -L -Logfile sent.bytes sh -c " + shell_quote(program));
  terminal.press({"Enter"});
  ASSERT_TRUE(terminal.wait_for_text("Select printer speed test data file: "))
      << terminal.snapshot().dump();
  type_in_both_modes_and_break(terminal);
  expect_cursor_bytes(dir.path() / "sent.bytes",
                      {"screen", "\x1b[34h\x1b[?25h\x1b[4 q", "\x1b[34h\x1b[?25h\x1b[2 q",
                       "\x1b[34h\x1b[?25h\x1b[0 q", ""});
  expect_terminal_given_back(terminal);
}

}  // namespace
}  // namespace e2e
