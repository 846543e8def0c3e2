// The paper: laid-out pages drawn as a PDF and a PNG with cairo.
#include "emulator/paper.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <memory>
#include <system_error>

namespace kveltar::tools {
namespace {

constexpr double POINTS_PER_INCH = 72;
constexpr double PAGE_WIDTH = 8.5 * POINTS_PER_INCH;
constexpr double PAGE_HEIGHT = 11 * POINTS_PER_INCH;
constexpr double LINE_HEIGHT = POINTS_PER_INCH / 6;
constexpr double TEXT_WIDTH = 8 * POINTS_PER_INCH;
constexpr double LEFT_MARGIN = (PAGE_WIDTH - TEXT_WIDTH) / 2;
// The baseline sits this far below the top of its line.
constexpr double BASELINE = LINE_HEIGHT * 0.78;
// A glyph of the monospaced font at this size is about one column wide.
constexpr double FONT_SIZE = LINE_HEIGHT;
constexpr double FONT_ADVANCE_EM = 0.6;
constexpr double PNG_DOTS_PER_INCH = 100;

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;

// The width of a column on the page: condensed when a line is longer than 80.
double column_width_of(const Page& page) {
  for (const PrintedLine& line : page.lines) {
    if (line.columns.size() > static_cast<std::size_t>(NORMAL_COLUMNS)) return TEXT_WIDTH / WIDEST_COLUMNS;
  }
  return TEXT_WIDTH / NORMAL_COLUMNS;
}

// Draws one line: every struck byte at its column, overstrikes on top.
void draw_line(cairo_t* context, const PrintedLine& line, int index, double column_width) {
  const double baseline = index * LINE_HEIGHT + BASELINE;
  for (std::size_t column = 0; column < line.columns.size(); ++column) {
    for (const char byte : line.columns[column]) {
      cairo_move_to(context, LEFT_MARGIN + static_cast<double>(column) * column_width, baseline);
      cairo_show_text(context, std::string(glyph_of(byte)).c_str());
    }
  }
}

// Draws a page in black on white.
void draw_page(cairo_t* context, const Page& page) {
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_select_font_face(context, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const double column_width = column_width_of(page);
  cairo_matrix_t font{};
  cairo_matrix_init_scale(&font, column_width / FONT_ADVANCE_EM, FONT_SIZE);
  cairo_set_font_matrix(context, &font);
  for (std::size_t line = 0; line < page.lines.size(); ++line) {
    draw_line(context, page.lines[line], static_cast<int>(line), column_width);
  }
}

// Gives back what cairo and the font library keep for the next drawing, so
// that nothing of it is left when the test printer ends.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

std::optional<std::string> failure(const std::filesystem::path& path, cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return std::nullopt;
  return path.string() + ": " + cairo_status_to_string(status);
}

std::optional<std::string> write_pdf(const std::vector<Page>& pages, const std::filesystem::path& pdf) {
  const Surface surface(cairo_pdf_surface_create(pdf.c_str(), PAGE_WIDTH, PAGE_HEIGHT));
  const Context context(cairo_create(surface.get()));
  for (const Page& page : pages) {
    draw_page(context.get(), page);
    cairo_show_page(context.get());
  }
  cairo_surface_finish(surface.get());
  return failure(pdf, cairo_surface_status(surface.get()));
}

std::optional<std::string> write_png(const Page& page, const std::filesystem::path& png) {
  const double scale = PNG_DOTS_PER_INCH / POINTS_PER_INCH;
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                                   static_cast<int>(PAGE_WIDTH * scale),
                                                   static_cast<int>(PAGE_HEIGHT * scale)));
  const Context context(cairo_create(surface.get()));
  cairo_scale(context.get(), scale, scale);
  draw_page(context.get(), page);
  cairo_surface_flush(surface.get());
  return failure(png, cairo_surface_write_to_png(surface.get(), png.c_str()));
}

}  // namespace

std::filesystem::path paper_pdf_path(const std::filesystem::path& raw_output) {
  return std::filesystem::path(raw_output).replace_extension(".pdf");
}

std::filesystem::path paper_png_path(const std::filesystem::path& raw_output) {
  return std::filesystem::path(raw_output).replace_extension(".png");
}

std::optional<std::string> write_paper(const std::vector<Page>& pages,
                                       const std::filesystem::path& pdf,
                                       const std::filesystem::path& png) {
  if (pages.empty()) {
    std::error_code ignored;
    std::filesystem::remove(pdf, ignored);
    std::filesystem::remove(png, ignored);
    return std::nullopt;
  }
  std::optional<std::string> failed = write_pdf(pages, pdf);
  if (!failed) failed = write_png(pages.front(), png);
  release_font_caches();
  return failed;
}

}  // namespace kveltar::tools
