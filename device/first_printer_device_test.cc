// Tests of the first printer's choice of device.
#include "device/first_printer_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "device/character_printer_device_linux.h"
#include "device/network_printer_device_linux.h"
#include "device/print_system_printer_device.h"

namespace kveltar::device {
namespace {

TEST(PrinterDeviceLinux, NameComesFromTheVariableOrTheFirstPrinterPort) {
  EXPECT_EQ(first_printer_name(nullptr, true), "/dev/lp0");
  EXPECT_EQ(first_printer_name(nullptr, false), "/dev/usb/lp0");
  EXPECT_EQ(first_printer_name("/dev/ttyS0", true), "/dev/ttyS0");
  EXPECT_EQ(first_printer_name("tcp://printer:9100", false), "tcp://printer:9100");
  EXPECT_EQ(first_printer_name("", true), "/dev/lp0") << "set but empty is unset";
  EXPECT_EQ(first_printer_name("", false), "/dev/usb/lp0") << "set but empty is unset";
}

// The row names the default with why it was looked for.
TEST(PrinterDeviceLinux, ShownNameSaysWhichDefaultWasLookedFor) {
  EXPECT_EQ(first_printer_shown_name(nullptr, true), "/dev/lp0 (LPT1 unset)");
  EXPECT_EQ(first_printer_shown_name("", false), "/dev/usb/lp0 (LPT1 unset, no /dev/lp0)");
  EXPECT_EQ(first_printer_shown_name("/dev/ttyS0", false), "/dev/ttyS0");
}

TEST(PrinterDeviceLinux, SchemeChoosesTheKindOfDevice) {
  EXPECT_NE(dynamic_cast<NetworkPrinterDevice*>(make_printer_device("tcp://printer").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<NetworkPrinterDevice*>(make_printer_device("socket://printer").get()),
            nullptr);
  for (const char* name : {"ipp://printer/ipp/print", "ipps://printer/ipp/print", "cups:Office"}) {
    EXPECT_NE(dynamic_cast<PrintSystemPrinterDevice*>(make_printer_device(name).get()), nullptr)
        << name;
  }
  EXPECT_NE(dynamic_cast<CharacterPrinterDevice*>(make_printer_device("/dev/lp0").get()), nullptr);
  EXPECT_NE(dynamic_cast<CharacterPrinterDevice*>(make_printer_device("tcpx").get()), nullptr);
  EXPECT_NE(dynamic_cast<NetworkPrinterDevice*>(make_printer_device("TCP://printer/").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<PrintSystemPrinterDevice*>(make_printer_device("IPP://printer/x").get()),
            nullptr);
}

// A name with a scheme of no kind the program knows is refused at its
// opening, with its row; a path with a colon later is still a path.
TEST(PrinterDeviceLinux, NameOfNoKnownKindIsRefusedWithItsRow) {
  for (const std::string name : {"usb://EPSON/FX-80", "lpd://host/queue", "parallel:/dev/lp0"}) {
    const auto device = make_printer_device(name);
    EXPECT_EQ(device->open(), DeviceFailure::UNAVAILABLE) << name;
    EXPECT_EQ(device->failure_row(), name + ": the name is no device path or URI");
  }
  const auto path = make_printer_device("/nonexistent/lp:0");
  EXPECT_EQ(path->open(), DeviceFailure::UNAVAILABLE);
  EXPECT_EQ(path->failure_row(), "/nonexistent/lp:0: No such file or directory");
}

TEST(PrinterDeviceLinux, FirstPrinterIsTheOneTheVariableNames) {
  const char* saved = std::getenv(PRINTER_VARIABLE);
  const std::string previous = saved != nullptr ? saved : "";
  setenv(PRINTER_VARIABLE, "/dev/null", 1);
  auto accepted = make_first_printer_device();
  setenv(PRINTER_VARIABLE, "/proc/self/status", 1);  // a regular file, not a device
  auto refused = make_first_printer_device();
  if (saved != nullptr) {
    setenv(PRINTER_VARIABLE, previous.c_str(), 1);
  } else {
    unsetenv(PRINTER_VARIABLE);
  }
  EXPECT_EQ(accepted->open(), std::nullopt);
  EXPECT_EQ(refused->open(), DeviceFailure::UNAVAILABLE);
}

}  // namespace
}  // namespace kveltar::device
