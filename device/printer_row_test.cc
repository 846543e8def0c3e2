// Tests of the rows that say which printer failed and why.
#include "device/printer_row.h"

#include <gtest/gtest.h>

namespace kveltar::device {
namespace {

TEST(PrinterRow, NamesThePrinterAndTheReason) {
  EXPECT_EQ(printer_failure_row("/dev/lp0", "Permission denied: add yourself to the group lp"),
            "/dev/lp0: Permission denied: add yourself to the group lp");
  EXPECT_EQ(printer_failure_row("tcp://127.0.0.1:9/", "Connection refused"),
            "tcp://127.0.0.1:9/: Connection refused");
}

TEST(PrinterRow, NothingOfANameReachesTheScreenRaw) {
  EXPECT_EQ(printer_failure_row("/dev/\x1b[2J\xc3\xa9", "No such file or directory"),
            "/dev/?[2J??: No such file or directory");
  EXPECT_EQ(row_text("a\r\nb"), "a??b");
}

// A long name is shortened in its middle: the reason after it is kept whole.
TEST(PrinterRow, ALongNameIsShortenedAndTheReasonKept) {
  const std::string host(300, 'h');
  const std::string name = "ipp://" + host + ":631/printers/Office";
  const std::string shown = shown_name(name);
  EXPECT_EQ(shown.size(), SHOWN_NAME_LIMIT);
  EXPECT_TRUE(shown.starts_with("ipp://hhh")) << shown;
  EXPECT_TRUE(shown.ends_with("hhh:631/printers/Office")) << shown;
  EXPECT_NE(shown.find("..."), std::string::npos) << shown;
  const std::string reason(100, 'r');
  const std::string row = printer_failure_row(name, reason);
  EXPECT_LE(row.size(), FAILURE_ROW_LIMIT);
  EXPECT_TRUE(row.ends_with(": " + reason)) << row;
  EXPECT_EQ(shown_name(std::string(SHOWN_NAME_LIMIT, 'a')), std::string(SHOWN_NAME_LIMIT, 'a'));
  EXPECT_EQ(row_text(std::string(300, 'x')).size(), FAILURE_ROW_LIMIT);
}

}  // namespace
}  // namespace kveltar::device
