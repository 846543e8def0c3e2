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
