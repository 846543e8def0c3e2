// The virtual paper: pages drawn as the printer prints them, with cairo,
// into a PDF of every page at its size and a PNG sheet of them all, small,
// side by side and numbered, so that the report's page is found at a glance.
// Pages are drawn as they come: only the sheet and the page being drawn are
// held, the sheet at most SHEET_PIXELS pixels (its pages made smaller to fit).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "emulator/page.h"
#include "emulator/printer_setup.h"

namespace kveltar::emulator {

inline constexpr double SHEET_PIXELS = 4'000'000;

// Where the paper of a raw output file goes: beside it, named after it
// ("printer.out" gives "printer.pdf" and "printer.png").
std::filesystem::path paper_pdf_path(const std::filesystem::path& raw_output);
std::filesystem::path paper_png_path(const std::filesystem::path& raw_output);

// What the sheet is laid out for: the number of pages and the largest size.
class PaperPlan final : public PageSink {
 public:
  void page_done(Page page) override;
  std::uint64_t pages = 0;
  double widest = 0;   // points
  double tallest = 0;  // points
};

// Draws pages into the PDF file and onto the sheet of the PNG file.
class Paper final : public PageSink {
 public:
  Paper(const std::filesystem::path& pdf, const std::filesystem::path& png, const PaperPlan& plan);
  ~Paper() override;
  Paper(const Paper&) = delete;
  Paper& operator=(const Paper&) = delete;
  void page_done(Page page) override;
  // Writes both files; a message when one cannot be written.
  std::optional<std::string> finish();

 private:
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
};

// Lays out the raw bytes of a file on the printer and writes their paper
// beside it, a page at a time, each job ended after the byte count given
// (the recorder's job_ends()); with no pages, removes both files. Returns a
// message when the paper cannot be written.
std::optional<std::string> write_paper_of(const std::filesystem::path& raw_output,
                                          const PrinterSetup& setup,
                                          std::span<const std::uint64_t> job_ends = {});

}  // namespace kveltar::emulator
