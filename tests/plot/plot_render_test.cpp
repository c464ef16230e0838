// The cairo renderer: a PNG decoded back shows the curve where the model
// puts it; the files of all three formats, their determinism and their
// exclusive creation; the format list.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plot/model.h"
#include "plot/plot.h"
#include "plot/plot_test_data.h"

namespace morvelan::plot {
namespace {

using testing::historical_table;
using testing::lognormal_station;

// Model positions are in points, so the tests multiply by this before rounding to a pixel; 400
// points fall on pixel 500. It has to equal the renderer's own scale, or the size checks and pixel
// lookups miss.
constexpr double kPngScale = 1.25;  // pixels per point of the PNG files

// Read position in a borrowed PNG string. The string must outlive the decoding, and pos moves only
// after a successful read.
struct Reader {
  const std::string* bytes;
  std::size_t pos = 0;
};

// Stream callback for cairo, which expects the full requested length or an error. With 10 bytes
// held and pos at 8, a request for 4 fails and leaves pos alone, so a truncated PNG ends as an
// error surface that ok() reports.
cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  if (r->pos + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(r->bytes->data() + r->pos, length, data);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

// A decoded PNG image.
class Image {
 public:
  // The Reader may live on the stack because cairo finishes reading before the create call
  // returns. A failed decode yields an error surface rather than a null pointer, so ok() and the
  // destructor work on it too.
  explicit Image(const std::string& png) {
    Reader r{&png};
    surface_ = cairo_image_surface_create_from_png_stream(read_bytes, &r);
  }
  ~Image() { cairo_surface_destroy(surface_); }
  // surface_ is one owned reference; a copied Image would destroy it a second time.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  // 0xRRGGBB of the pixel at (x, y).
  unsigned rgb(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Rows may be padded, so the row offset uses the stride and not 4 * width.
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t v;
    // Cairo keeps such a pixel as one 32-bit value in native byte order; copying it whole and
    // masking off the top byte gives 0xRRGGBB on either endianness. x and y must lie inside the
    // image.
    std::memcpy(&v, data + y * stride + 4 * x, 4);
    return v & 0xFFFFFFu;
  }

 private:
  cairo_surface_t* surface_;
};

// The curve colour (0.05, 0.20, 0.62) drawn opaque: about (13, 51, 158).
bool curve_coloured(unsigned rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF),
            b = static_cast<int>(rgb & 0xFF);
  // The tolerance absorbs slight blending at the edge of the line. An even mix with white has a
  // red value near 134, which is 121 away from 13, and does not count.
  return std::abs(r - 13) <= 30 && std::abs(g - 51) <= 30 && std::abs(b - 158) <= 30;
}

// Whether a curve-coloured pixel lies within `radius` pixels of page point p.
bool curve_near(const Image& img, Pt p, int radius) {
  // Searches a square, 5 by 5 pixels for radius 2, around the scaled point. Pixels outside the
  // image are skipped, so a point well off the page gives false.
  const int cx = static_cast<int>(std::lround(p.x * kPngScale)), cy = static_cast<int>(std::lround(p.y * kPngScale));
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if (x >= 0 && y >= 0 && x < img.width() && y < img.height() && curve_coloured(img.rgb(x, y))) return true;
  return false;
}

TEST(Rendering, PngShowsTheCurveAtTheModelsQuantiles) {
  // The skewed curve of the historical example, and a straight one with
  // peaks whose markers stay clear of the two quantiles (the markers are
  // drawn over the curve).
  PlotData straight = lognormal_station(0);
  for (const double aep : {0.9, 0.7, 0.3, 0.1}) {
    const double q = straight.rows[6].estimate * std::pow(10.0, 0.3 * axis_normal_quantile(1.0 - aep));
    straight.sorted.push_back({2000, aep, q, q, ObsKind::systematic});
  }
  for (const PlotData& d : {historical_table(), straight}) {
    SCOPED_TRACE(d.station);
    const PlotModel m = build_model(d);
    const std::string png = plot_bytes(d, Format::png);
    const Image img(png);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.width(), static_cast<int>(std::lround(m.width * kPngScale)));
    EXPECT_EQ(img.height(), static_cast<int>(std::lround(m.height * kPngScale)));
    // Rows 12 and 6 are the 0.01 and 0.5 quantiles.
    ASSERT_EQ(d.rows[12].aep, 0.01);
    ASSERT_EQ(d.rows[6].aep, 0.5);
    for (const std::size_t row : {std::size_t{12}, std::size_t{6}}) {
      const Pt p{m.prob.x_of_aep(d.rows[row].aep), m.freq_y.y_of(d.rows[row].estimate)};
      EXPECT_TRUE(curve_near(img, p, 2)) << "no curve at aep " << d.rows[row].aep;
      // Not a page full of the colour: nothing like it a band's width away.
      const Pt above{p.x, m.freq_y.y_of(d.rows[row].ci_high * 3.0)};
      EXPECT_FALSE(curve_near(img, above, 2)) << "curve colour above aep " << d.rows[row].aep;
    }
    // The page is white outside the panels (top left corner).
    EXPECT_EQ(img.rgb(2, 2), 0xFFFFFFu);
  }
}

TEST(Rendering, MarkersAppearInTheirColours) {
  // This table brings no peaks of its own, so the two added below are the only markers. Their
  // flows lie well off the curve, which keeps its colour out of the sampled pixels.
  PlotData d = historical_table();
  d.sorted.push_back({1950, 0.3, 1500.0, 1500.0, ObsKind::systematic});
  d.sorted.push_back({1862, 0.004, 200000.0, 200000.0, ObsKind::historic});
  const PlotModel m = build_model(d);
  const Image img(plot_bytes(d, Format::png));
  ASSERT_TRUE(img.ok());
  auto pixel_at = [&](const Marker& mk) {
    return img.rgb(static_cast<int>(std::lround(mk.at.x * kPngScale)), static_cast<int>(std::lround(mk.at.y * kPngScale)));
  };
  // The indexing below needs both markers, in the order in which they were added.
  ASSERT_EQ(m.freq.markers.size(), 2u);
  const unsigned sys = pixel_at(m.freq.markers[0]), hist = pixel_at(m.freq.markers[1]);
  EXPECT_LT((sys >> 16) & 0xFF, 60u);  // near black
  EXPECT_GT((hist >> 16) & 0xFF, 150u);  // red
  EXPECT_LT((hist >> 8) & 0xFF, 80u);
}

TEST(Rendering, EveryFormatIsDeterministicAndWellFormed) {
  const PlotData d = historical_table();
  const struct {
    Format f;
    std::string magic;
  } cases[] = {{Format::png, "\x89PNG\r\n"}, {Format::svg, "<?xml"}, {Format::pdf, "%PDF-"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(format_name(c.f)));
    const std::string a = plot_bytes(d, c.f);
    const std::string b = plot_bytes(lognormal_station(3), c.f);  // something else in between
    // Repeats the first plot after a different one, so state left behind by the second drawing
    // would show as a difference.
    const std::string again = plot_bytes(d, c.f);
    EXPECT_EQ(a.compare(0, c.magic.size(), c.magic), 0);
    // Rules out a file that has a valid signature but next to no content.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, again);
    EXPECT_NE(a, b);
  }
  const std::string svg = plot_bytes(d, Format::svg);
  // The closing tag, like the PDF end mark below, shows that the output was finished and not cut
  // off.
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  const std::string pdf = plot_bytes(d, Format::pdf);
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // A creation time would tie the bytes to the clock, which two calls in quick succession might
  // not reveal.
  EXPECT_EQ(pdf.find("CreationDate"), std::string::npos);
}

// The texts of an SVG document, in order: the content of every <text>
// element, entities decoded.
std::vector<std::string> svg_texts(const std::string& svg) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while ((i = svg.find("<text ", i)) != std::string::npos) {
    const std::size_t b = svg.find('>', i) + 1, e = svg.find("</text>", b);
    std::string t = svg.substr(b, e - b);
    for (const auto& [ent, ch] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                  {"&amp;", "&"}})
      for (std::size_t k; (k = t.find(ent)) != std::string::npos;) t.replace(k, ent.size(), ch);
    out.push_back(t);
    i = e;
  }
  return out;
}

std::size_t count_of(const std::string& s, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = s.find(what, i)) != std::string::npos; i += what.size()) ++n;
  return n;
}

// The SVG holds every text of the page as a <text> element in the named
// font (no glyph outlines), and the same drawing as the model: one circle
// per systematic disc marker of either panel.
TEST(Rendering, SvgTextsAreTextElements) {
  PlotData d = historical_table();
  d.station = "Fish & Game <Creek> \"A\"";
  for (int k = 0; k < 12; ++k) {
    const double q = 1000.0 + 900.0 * k;
    d.sorted.push_back({1990 + k, 0.9 - 0.07 * k, q, q, ObsKind::systematic});
    d.years.push_back({1990 + k, q, q, 1e-99, 1e99, ObsKind::systematic});
  }
  const PlotModel m = build_model(d);
  const std::string svg = plot_bytes(d, Format::svg);
  const std::vector<std::string> texts = svg_texts(svg);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  for (const char* t : {"Fish & Game <Creek> \"A\"", "Annual exceedance probability", "Return period, in years",
                        "Annual peak discharge, in cfs", "Water year", "Skew: station skew", "0.5", "0.01", "100",
                        "1990", "Fitted frequency curve", "Upper limit off the scale, AEP 0.002: 387,360 cfs"})
    EXPECT_TRUE(has(t)) << t;
  std::size_t model_texts = m.title.size() + m.legend.size() + m.legend_notes.size();
  for (const Panel* p : {&m.freq, &m.record})
    model_texts += p->x_labels.size() + p->y_labels.size() + p->top_labels.size() + p->titles.size();
  EXPECT_EQ(texts.size(), model_texts);
  EXPECT_EQ(count_of(svg, "font-family=\"DejaVu Sans\""), texts.size() + 1);  // and the page's group
  EXPECT_EQ(svg.find("glyph"), std::string::npos);
  EXPECT_NE(svg.find("<title>Fish &amp; Game &lt;Creek&gt; &quot;A&quot;</title>"), std::string::npos);
  // One disc per systematic marker (both panels) and the legend's.
  EXPECT_EQ(count_of(svg, "<circle "), m.freq.markers.size() + m.record.markers.size() + 1);
  EXPECT_EQ(count_of(svg, "transform=\"rotate(-90 "), 2u);  // the two flow axis titles
}

TEST(Rendering, TextsThatAreNotUtf8StillDraw) {
  PlotData d = historical_table();
  d.station = "Rivi\xE8re du Loup \xFF\xFE\xC3";  // Latin-1 bytes, a character cut at the end
  d.units = "m\xB3/s";
  const PlotModel m = build_model(d);
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  EXPECT_EQ(m.title[0].text, "Rivi" + r + "re du Loup " + r + r);
  EXPECT_EQ(m.freq.titles[2].text, "Annual peak discharge, in m" + r + "/s");
  for (const Format f : {Format::png, Format::svg, Format::pdf}) EXPECT_NO_THROW(plot_bytes(d, f));
}

// Gives each test an empty directory, named after the test so that the tests do not share files.
class PlotFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("morvelan-plot-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left; an old file there would make the exclusive
    // creation fail.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

std::string slurp(const std::filesystem::path& p) {
  // Binary mode prevents newline translation. A file that cannot be opened reads as an empty
  // string, which then fails the comparison with the plot bytes.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(PlotFiles, WritesTheBytesAndNeverOverwrites) {
  const PlotData d = historical_table();
  for (const Format f : {Format::svg, Format::png, Format::pdf}) {
    const std::filesystem::path p = dir_ / ("SITE." + std::string(format_name(f)));
    // An empty string means success; otherwise write_plot returns the message.
    EXPECT_EQ(write_plot(d, f, p.string()), "");
    // Comparing with a new plot_bytes call relies on the drawing being deterministic.
    EXPECT_EQ(slurp(p), plot_bytes(d, f));
    // A second plot of another station does not replace the first.
    const std::string err = write_plot(lognormal_station(4), f, p.string());
    EXPECT_NE(err.find("file exists"), std::string::npos) << err;
    EXPECT_NE(err.find(p.string()), std::string::npos) << err;
    EXPECT_EQ(slurp(p), plot_bytes(d, f));
  }
  // A missing parent directory is an error and is not created on the way.
  const std::string err = write_plot(d, Format::png, (dir_ / "missing" / "SITE.png").string());
  EXPECT_NE(err.find("cannot create plot file"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST(Formats, ParsesTheOptionValue) {
  const struct {
    const char* text;
    std::vector<Format> formats;
    const char* error;  // a part of the message; "" for success
  } cases[] = {
      {"svg", {Format::svg}, ""},
      {"svg,png,pdf", {Format::svg, Format::png, Format::pdf}, ""},
      {"PDF,Png", {Format::pdf, Format::png}, ""},
      {"", {}, "unknown plot format \"\""},
      {"svg,", {}, "unknown plot format \"\""},
      {"jpeg", {}, "unknown plot format \"jpeg\""},
      {"png,svg,png", {}, "\"png\" given twice"},
      {" svg", {}, "unknown plot format \" svg\""},
  };
  for (const auto& c : cases) {
    const Checked<std::vector<Format>> got = parse_formats(c.text);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(got.ok()) << c.text << ": " << got.refusal();
      EXPECT_EQ(*got, c.formats) << c.text;
    } else {
      ASSERT_FALSE(got.ok()) << c.text;
      EXPECT_NE(got.refusal().find(c.error), std::string::npos) << c.text << ": " << got.refusal();
    }
  }
}

}  // namespace
}  // namespace morvelan::plot

namespace morvelan::plot {
namespace {

// Stations of a batch may be drawn on several threads at once: each plot
// gives the same bytes as when drawn alone.
TEST(Rendering, ConcurrentPlotsGiveTheSameBytes) {
  // The first and last inputs are the same table in the same format, so two threads may draw an
  // identical plot at the same time.
  const std::vector<PlotData> inputs = {testing::historical_table(), testing::lognormal_station(50),
                                        testing::lognormal_station(7, 2.0, 0.9), testing::historical_table()};
  const Format formats[] = {Format::svg, Format::png, Format::pdf, Format::svg};
  std::vector<std::string> alone(inputs.size()), together(inputs.size());
  // The reference bytes are made before a thread starts.
  for (std::size_t i = 0; i < inputs.size(); ++i) alone[i] = plot_bytes(inputs[i], formats[i]);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector whose size is fixed, so no lock is needed.
  // The index is captured by value because the loop changes it.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    threads.emplace_back([&, i] { together[i] = plot_bytes(inputs[i], formats[i]); });
  // Joining first makes the results visible here and keeps the captured vectors alive for the
  // threads.
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(together[i], alone[i]) << i;
}

}  // namespace
}  // namespace morvelan::plot
