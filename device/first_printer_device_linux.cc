// The first printer ("LPT1"): which device the environment names, opened as the program needs it.
#include "device/first_printer_device.h"

#include <sys/stat.h>

#include <cstdlib>

#include "device/character_printer_device_linux.h"
#include "device/network_printer_device_linux.h"
#include "device/print_system_printer_device.h"

namespace kveltar::device {

std::string first_printer_name(const char* variable_value, bool parallel_printer_exists) {
  if (variable_value != nullptr && *variable_value != '\0') return variable_value;
  return parallel_printer_exists ? PARALLEL_PRINTER_PATH : USB_PRINTER_PATH;
}

std::unique_ptr<PrinterDevice> make_printer_device(std::string_view name) {
  if (is_network_printer_name(name)) {
    return std::make_unique<NetworkPrinterDevice>(std::string(name));
  }
  if (is_print_system_name(name)) {
    return std::make_unique<PrintSystemPrinterDevice>(std::string(name));
  }
  return std::make_unique<CharacterPrinterDevice>(std::string(name));
}

std::unique_ptr<PrinterDevice> make_first_printer_device() {
  struct stat status {};
  const bool parallel_printer_exists = stat(PARALLEL_PRINTER_PATH, &status) == 0;
  return make_printer_device(
      first_printer_name(std::getenv(PRINTER_VARIABLE), parallel_printer_exists));
}

}  // namespace kveltar::device
