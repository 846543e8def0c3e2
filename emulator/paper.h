// The virtual paper: pages drawn as a printer would print them, on US letter
// paper (8.5 by 11 inches) at 6 lines an inch, 80 columns at 10 characters
// an inch; a page with a line of more than 80 columns is printed condensed,
// so that 132 columns fit in the same 8 inches. Drawn with cairo into a PDF file of every page and a
// PNG image of the first page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "emulator/page_layout.h"

namespace kveltar::tools {

// Where the paper of a raw output file goes: beside it, named after it
// ("printer.out" gives "printer.pdf" and "printer.png").
std::filesystem::path paper_pdf_path(const std::filesystem::path& raw_output);
std::filesystem::path paper_png_path(const std::filesystem::path& raw_output);

// Draws the pages into the PDF file and the first page into the PNG file;
// with no pages, removes both. Returns a message when a file cannot be written.
std::optional<std::string> write_paper(const std::vector<Page>& pages,
                                       const std::filesystem::path& pdf,
                                       const std::filesystem::path& png);

}  // namespace kveltar::tools
