// The first printer ("LPT1"): which device the environment names, opened as the program needs it.
#include "device/first_printer_device.h"

#include <sys/stat.h>

#include <cstdlib>

#include "device/character_printer_device_linux.h"
#include "device/name_scheme.h"
#include "device/network_printer_device_linux.h"
#include "device/print_system_printer_device.h"
#include "device/printer_row.h"

namespace kveltar::device {
namespace {

// A name the program knows no way to: refused at its opening, with its row.
class UnknownPrinterDevice final : public PrinterDevice {
 public:
  explicit UnknownPrinterDevice(std::string_view name)
      : row_(printer_failure_row(name, NO_PRINTER_NAME_REASON)) {}
  std::optional<DeviceFailure> open() override { return DeviceFailure::UNAVAILABLE; }
  std::optional<DeviceFailure> write_bytes(std::string_view) override {
    return DeviceFailure::UNAVAILABLE;
  }
  std::optional<DeviceFailure> flush() override { return DeviceFailure::UNAVAILABLE; }
  std::optional<DeviceFailure> drain() override { return std::nullopt; }
  std::optional<DeviceFailure> watch() override { return std::nullopt; }
  std::string failure_row() const override { return row_; }
  void close() override {}

 private:
  std::string row_;
};

bool is_set(const char* variable_value) {
  return variable_value != nullptr && *variable_value != '\0';
}

}  // namespace

std::string first_printer_name(const char* variable_value, bool parallel_printer_exists) {
  if (is_set(variable_value)) return variable_value;
  return parallel_printer_exists ? PARALLEL_PRINTER_PATH : USB_PRINTER_PATH;
}

std::string first_printer_shown_name(const char* variable_value, bool parallel_printer_exists) {
  const std::string name = first_printer_name(variable_value, parallel_printer_exists);
  if (is_set(variable_value)) return name;
  return name + (parallel_printer_exists
                     ? " (LPT1 unset)"
                     : " (LPT1 unset, no " + std::string(PARALLEL_PRINTER_PATH) + ")");
}

std::unique_ptr<PrinterDevice> make_printer_device(std::string_view name,
                                                   std::string_view shown_name) {
  if (is_network_printer_name(name)) {
    return std::make_unique<NetworkPrinterDevice>(std::string(name));
  }
  if (is_print_system_name(name)) {
    return std::make_unique<PrintSystemPrinterDevice>(std::string(name));
  }
  if (has_any_scheme(name)) return std::make_unique<UnknownPrinterDevice>(name);
  return std::make_unique<CharacterPrinterDevice>(
      std::string(name), std::string(shown_name.empty() ? name : shown_name));
}

std::unique_ptr<PrinterDevice> make_first_printer_device() {
  struct stat status {};
  const bool parallel_printer_exists = stat(PARALLEL_PRINTER_PATH, &status) == 0;
  const char* variable_value = std::getenv(PRINTER_VARIABLE);
  return make_printer_device(first_printer_name(variable_value, parallel_printer_exists),
                             first_printer_shown_name(variable_value, parallel_printer_exists));
}

}  // namespace kveltar::device
