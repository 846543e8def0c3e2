// The paper: laid-out pages drawn as a PDF and a PNG sheet with cairo.
#include "emulator/paper.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "emulator/page_layout.h"

namespace kveltar::emulator {
namespace {

// The baseline sits this far below the top of its cell, in cells.
constexpr double BASELINE = 0.78;
// A glyph of the monospaced font as tall as its cell is about one column wide.
constexpr double FONT_ADVANCE_EM = 0.6;
// The underline: this far below the baseline, this thick.
constexpr double UNDERLINE_DROP = 1.5;
constexpr double UNDERLINE_WIDTH = 0.6;
// The sheet's pages: at most this many pixels a point, in rows of at most
// this many pages while they are few, numbered when they are this tall.
constexpr double SHEET_SCALE = 0.3;
constexpr std::uint64_t SHORT_ROW = 8;
constexpr int NUMBERED_HEIGHT = 80;
constexpr double NUMBER_PIXELS = 12;
// Bytes of the raw output read at a time.
constexpr std::size_t CHUNK = 64 * 1024;

struct SurfaceCloser {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextCloser {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
using Context = std::unique_ptr<cairo_t, ContextCloser>;

// Sets the font of a glyph's style and width, as tall as the page's cells.
void select_font(cairo_t* context, const Glyph& glyph, double cell_height) {
  const bool heavy = (glyph.style & (BOLD | DOUBLE_STRIKE)) != 0;
  cairo_select_font_face(context, "monospace",
                         (glyph.style & ITALIC) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         heavy ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_matrix_t font{};
  cairo_matrix_init_scale(&font, glyph.width / FONT_ADVANCE_EM, cell_height);
  cairo_set_font_matrix(context, &font);
}

// Draws a page in black on white, in points from its top left corner.
void draw_page(cairo_t* context, const Page& page) {
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_rectangle(context, 0, 0, page.width, page.height);
  cairo_fill(context);
  cairo_set_source_rgb(context, 0, 0, 0);
  std::uint8_t style = 0xff;
  float width = -1;
  for (const Glyph& glyph : page.glyphs) {
    if (glyph.style != style || glyph.width != width) select_font(context, glyph, page.cell_height);
    style = glyph.style;
    width = glyph.width;
    const double baseline = glyph.top + BASELINE * page.cell_height;
    if (glyph.byte != ' ') {
      cairo_move_to(context, glyph.x, baseline);
      cairo_show_text(context, std::string(glyph_of(glyph.byte)).c_str());
    }
    if (glyph.style & UNDERLINED) {
      cairo_set_line_width(context, UNDERLINE_WIDTH);
      cairo_move_to(context, glyph.x, baseline + UNDERLINE_DROP);
      cairo_line_to(context, glyph.x + glyph.width, baseline + UNDERLINE_DROP);
      cairo_stroke(context);
    }
  }
}

std::optional<std::string> failure(const std::filesystem::path& path, cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return std::nullopt;
  return path.string() + ": " + cairo_status_to_string(status);
}

// Gives back what cairo and the font library keep for the next drawing, so
// that nothing of it is left when the emulator ends.
void release_font_caches() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace

// The sheet's layout: pages in rows, each in a cell of the largest page's
// size, scaled to keep the sheet within its pixels.
struct SheetLayout {
  explicit SheetLayout(const PaperPlan& plan) {
    const double pages = static_cast<double>(std::max<std::uint64_t>(plan.pages, 1));
    const double area = plan.widest * plan.tallest;
    scale = SHEET_SCALE;
    if (area > 0 && pages * area * scale * scale > SHEET_PIXELS / 1.3) {
      scale = std::sqrt(SHEET_PIXELS / 1.3 / (pages * area));
    }
    cell_width = std::max(1, static_cast<int>(plan.widest * scale));
    cell_height = std::max(1, static_cast<int>(plan.tallest * scale));
    gap = std::max(1, cell_height / 16);
    numbered = cell_height >= NUMBERED_HEIGHT;
    const std::uint64_t count = std::max<std::uint64_t>(plan.pages, 1);
    columns =
        count <= SHORT_ROW
            ? count
            : static_cast<std::uint64_t>(std::ceil(std::sqrt(pages * cell_height / cell_width)));
    rows = (count + columns - 1) / columns;
  }
  int width() const {
    return static_cast<int>(columns * static_cast<std::uint64_t>(cell_width + gap)) + gap;
  }
  int row_height() const {
    return cell_height + gap + (numbered ? static_cast<int>(NUMBER_PIXELS) + gap : 0);
  }
  int height() const {
    return static_cast<int>(rows * static_cast<std::uint64_t>(row_height())) + gap;
  }

  double scale = SHEET_SCALE;
  int cell_width = 1;
  int cell_height = 1;
  int gap = 1;
  bool numbered = false;
  std::uint64_t columns = 1;
  std::uint64_t rows = 1;
};

struct Paper::Drawing {
  Drawing(const std::filesystem::path& pdf_path, const std::filesystem::path& png_path,
          const PaperPlan& plan)
      : pdf(pdf_path),
        png(png_path),
        layout(plan),
        pdf_surface(cairo_pdf_surface_create(pdf_path.c_str(), std::max(plan.widest, 1.0),
                                             std::max(plan.tallest, 1.0))),
        pdf_context(cairo_create(pdf_surface.get())),
        sheet(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width(), layout.height())),
        sheet_context(cairo_create(sheet.get())) {
    cairo_set_source_rgb(sheet_context.get(), 0.55, 0.55, 0.55);
    cairo_paint(sheet_context.get());
  }

  // Draws the page small in its cell of the sheet, its number below it.
  void draw_on_sheet(const Page& page) {
    cairo_t* context = sheet_context.get();
    const std::uint64_t column = drawn % layout.columns;
    const std::uint64_t row = drawn / layout.columns;
    const double left = layout.gap + static_cast<double>(column) * (layout.cell_width + layout.gap);
    const double top = layout.gap + static_cast<double>(row) * layout.row_height();
    cairo_save(context);
    cairo_translate(context, left, top);
    cairo_scale(context, layout.scale, layout.scale);
    draw_page(context, page);
    cairo_restore(context);
    if (!layout.numbered) return;
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_select_font_face(context, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(context, NUMBER_PIXELS);
    cairo_move_to(context, left, top + layout.cell_height + layout.gap + NUMBER_PIXELS * 0.8);
    cairo_show_text(context, std::to_string(drawn + 1).c_str());
  }

  std::filesystem::path pdf;
  std::filesystem::path png;
  SheetLayout layout;
  Surface pdf_surface;
  Context pdf_context;
  Surface sheet;
  Context sheet_context;
  std::uint64_t drawn = 0;
};

void PaperPlan::page_done(Page page) {
  ++pages;
  widest = std::max(widest, page.width);
  tallest = std::max(tallest, page.height);
}

Paper::Paper(const std::filesystem::path& pdf, const std::filesystem::path& png,
             const PaperPlan& plan)
    : drawing_(std::make_unique<Drawing>(pdf, png, plan)) {}

Paper::~Paper() = default;

void Paper::page_done(Page page) {
  cairo_pdf_surface_set_size(drawing_->pdf_surface.get(), page.width, page.height);
  draw_page(drawing_->pdf_context.get(), page);
  cairo_show_page(drawing_->pdf_context.get());
  drawing_->draw_on_sheet(page);
  ++drawing_->drawn;
}

std::optional<std::string> Paper::finish() {
  cairo_surface_finish(drawing_->pdf_surface.get());
  std::optional<std::string> failed =
      failure(drawing_->pdf, cairo_surface_status(drawing_->pdf_surface.get()));
  cairo_surface_flush(drawing_->sheet.get());
  if (!failed)
    failed = failure(drawing_->png,
                     cairo_surface_write_to_png(drawing_->sheet.get(), drawing_->png.c_str()));
  drawing_.reset();
  release_font_caches();
  return failed;
}

std::filesystem::path paper_pdf_path(const std::filesystem::path& raw_output) {
  return std::filesystem::path(raw_output).replace_extension(".pdf");
}

std::filesystem::path paper_png_path(const std::filesystem::path& raw_output) {
  return std::filesystem::path(raw_output).replace_extension(".png");
}

namespace {

// Feeds the raw output to a printer model a chunk at a time, ending a job
// after each of the byte counts; false when the file cannot be read.
bool print_file(const std::filesystem::path& raw_output, const PrinterSetup& setup,
                std::span<const std::uint64_t> job_ends, PageSink& sink) {
  std::ifstream raw(raw_output, std::ios::binary);
  if (!raw) return false;
  const std::unique_ptr<PrinterModel> model = PrinterModel::make(setup, &sink);
  std::string chunk(CHUNK, '\0');
  std::uint64_t fed = 0;
  auto next_end = job_ends.begin();
  while (raw) {
    std::uint64_t size = CHUNK;
    if (next_end != job_ends.end()) size = std::min(size, *next_end - fed);
    raw.read(chunk.data(), static_cast<std::streamsize>(size));
    model->feed(std::string_view(chunk.data(), static_cast<std::size_t>(raw.gcount())));
    fed += static_cast<std::uint64_t>(raw.gcount());
    for (; next_end != job_ends.end() && *next_end <= fed; ++next_end) model->end_job();
  }
  model->finish();
  return raw.eof();
}

}  // namespace

std::optional<std::string> write_paper_of(const std::filesystem::path& raw_output,
                                          const PrinterSetup& setup,
                                          std::span<const std::uint64_t> job_ends) {
  const std::filesystem::path pdf = paper_pdf_path(raw_output);
  const std::filesystem::path png = paper_png_path(raw_output);
  PaperPlan plan;
  if (!print_file(raw_output, setup, job_ends, plan))
    return raw_output.string() + ": cannot be read";
  if (plan.pages == 0) {
    std::error_code ignored;
    std::filesystem::remove(pdf, ignored);
    std::filesystem::remove(png, ignored);
    return std::nullopt;
  }
  Paper paper(pdf, png, plan);
  if (!print_file(raw_output, setup, job_ends, paper))
    return raw_output.string() + ": cannot be read";
  return paper.finish();
}

}  // namespace kveltar::emulator
