#include "output/study_page.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "analysis/observations.h"
#include "output/plot_output.h"
#include "plot/plot.h"
#include "support/fortran_format.h"
#include "support/text.h"
#include "support/version.h"

namespace morvelan {

namespace {

// Text as HTML content or attribute value: the special characters as
// entities, control characters (other than tab and line end) left out.
void put_escaped(std::string& out, std::string_view s) {
  for (const char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t' || ch == '\n') out += ch;
        break;
    }
  }
}

std::string escaped(std::string_view s) {
  std::string out;
  put_escaped(out, s);
  return out;
}

// A relative path as a link target: every byte other than letters,
// digits, "-._~" and the folder separator percent-encoded (so that a
// colon, a blank, "#" or "?" stays part of the path).
std::string href_of(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string trimmed(std::string_view s) {
  s = rtrim(s);
  const std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

// The shortest text that reads back as `v` (the sort key of a cell).
std::string round_trip(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string printed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A flow as the report prints it (F13.2), without the leading blanks; one
// too large for that field in the shortest exact form instead.
std::string flow_text(double v) {
  static const CompiledLayout layout("(f13.2)");
  const FmtArg arg(v);
  const std::string f = trimmed(layout.format({&arg, 1}).at(0));
  return f.find('*') == std::string::npos ? f : round_trip(v);
}

// One cell of a station's row: its text (HTML) and its sort key (none:
// sorted after every other row).
struct Cell {
  Cell(std::string h, std::optional<std::string> k, bool t = false, std::string hover = {})
      : html(std::move(h)), key(std::move(k)), text(t), title(std::move(hover)) {}
  std::string html;
  std::optional<std::string> key;
  bool text = false;  // a left-aligned text column
  std::string title;  // shown on hovering
};

Cell number_cell(double v, std::string text) {
  if (!std::isfinite(v)) return {escaped(text), std::nullopt};
  return {escaped(text), round_trip(v)};
}
Cell count_cell(long long n) { return {std::to_string(n), std::to_string(n)}; }
Cell empty_cell() { return {"", std::nullopt}; }

// The columns of the table: heading, what it holds (the heading's hover
// text), numeric or text.
struct Column {
  const char* heading;  // HTML
  const char* help;
  bool numeric;
};
constexpr Column kColumns[] = {
    {"#", "place in the input", true},
    {"Station", "station name (STATION line)", false},
    {"Site", "specification file name (the site number of an imported station)", false},
    {"Period", "water years of the period of analysis (sorted by the first)", true},
    {"Years", "length of the period, years", true},
    {"Syst.", "systematic peaks", true},
    {"Hist.", "historic peaks", true},
    {"Cens.", "censored years (only a range known: below or above a perception threshold)", true},
    {"Low<br>out.", "low outliers found by the screening", true},
    {"Skew", "skew of the final fit (log10)", true},
    {"At&#8209;site<br>skew", "skew of the at-site fit (log10)", true},
    {"Q<br>1&nbsp;%", "the 0.01 AEP (100-year) flood, final fit", true},
    {"1&nbsp;%<br>low", "lower 95 % confidence limit of the 0.01 AEP flood", true},
    {"1&nbsp;%<br>high", "upper 95 % confidence limit of the 0.01 AEP flood", true},
    {"Q<br>0.2&nbsp;%", "the 0.002 AEP (500-year) flood, final fit", true},
    {"0.2&nbsp;%<br>low", "lower 95 % confidence limit of the 0.002 AEP flood", true},
    {"0.2&nbsp;%<br>high", "upper 95 % confidence limit of the 0.002 AEP flood", true},
    {"1&nbsp;%<br>width", "(upper - lower limit) / estimate of the 0.01 AEP flood", true},
    {"MK<br>p", "Mann-Kendall trend test of the systematic peaks, two-sided p-value (10 peaks or more)", true},
    {"Pettitt<br>p", "Pettitt change-point test of the systematic peaks, p-value (10 peaks or more)", true},
    {"Warn-<br>ings", "warnings on the input", true},
    {"Status", "ok; warning: the computation met numerical trouble (open the row); failed: the message is under the name", false},
};
constexpr int kColumnCount = static_cast<int>(sizeof kColumns / sizeof kColumns[0]);

// A heading on one line: its line breaks as blanks ("-" and a break: none).
std::string heading_text(std::string_view h) {
  std::string out(h);
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"-<br>", ""}, {"<br>", " "}})
    for (std::size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, from.size(), to);
  return out;
}

// The frequency row of an annual exceedance probability of the table.
const FrequencyRow* row_at(const StationResult& r, double aep) {
  for (const FrequencyRow& row : r.frequency)
    if (std::fabs(row.aep - aep) < 1e-6) return &row;
  return nullptr;
}

int censored_years(const StationResult& r) {
  int n = 0;
  for (const ObservationType t : r.observations.q_type) n += t == ObservationType::censored;
  return n;
}

std::string label_of(const StudyStation& s) {
  if (!s.name.empty()) return trimmed(s.name);
  return s.result ? trimmed(s.result->spec_name) : std::string();
}

// The site of a label: its last path component up to its first period.
std::string site_of(const std::string& label) {
  const std::size_t slash = label.find_last_of('/');
  std::string base = slash == std::string::npos ? label : label.substr(slash + 1);
  const std::size_t dot = base.find('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string station_name(const StudyStation& s) {
  if (s.result) return trimmed(s.result->spec.station);
  return trimmed(s.station);
}

// A result's warnings, unless a failed station brings its own.
const std::vector<Warning>& warnings_of(const StudyStation& s) {
  return s.result && (s.error.empty() || s.warnings.empty()) ? s.result->warnings : s.warnings;
}

std::vector<Cell> row_cells(const StudyStation& s, int index) {
  const bool failed = !s.error.empty() || !s.result;
  const std::string label = label_of(s);
  std::vector<Cell> c;
  c.push_back(count_cell(index));
  const std::string name = station_name(s);
  Cell station{escaped(name.empty() ? label : name), name.empty() ? label : name, true};
  if (failed) station.html += "<div class=\"msg\">" + escaped(s.error.empty() ? "failed" : s.error) + "</div>";
  c.push_back(station);
  const std::string site = site_of(label);
  c.push_back({escaped(site), site, true, label});
  const StationResult* r = s.result;
  if (r) {
    c.push_back({std::to_string(r->first_year) + "&ndash;" + std::to_string(endyear_value(r->spec)),
                 std::to_string(r->first_year)});
    c.push_back(count_cell(r->counts.nyrs));
    c.push_back(count_cell(r->counts.systematic));
    c.push_back(count_cell(r->counts.historic));
    c.push_back(count_cell(censored_years(*r)));
    c.push_back(count_cell(r->fit.low_outliers.nlow));
  } else {
    for (int i = 0; i < 6; ++i) c.push_back(empty_cell());
  }
  if (r && !failed) {
    c.push_back(number_cell(r->fit.final_fit.skew, printed("%.3f", r->fit.final_fit.skew)));
    c.push_back(number_cell(r->fit.at_site.skew, printed("%.3f", r->fit.at_site.skew)));
    const FrequencyRow* q100 = row_at(*r, 0.01);
    const FrequencyRow* q500 = row_at(*r, 0.002);
    for (const FrequencyRow* q : {q100, q500}) {
      if (!q) throw std::logic_error("study page: a frequency row of the table is missing");
      for (const double v : {q->estimate, q->ci_low, q->ci_high}) c.push_back(number_cell(v, flow_text(v)));
    }
    const double width = (q100->ci_high - q100->ci_low) / q100->estimate;
    c.push_back(number_cell(width, printed("%.2f", width)));
    if (r->trend) {
      c.push_back(number_cell(r->trend->mann_kendall.p_value, printed("%.3g", r->trend->mann_kendall.p_value)));
      Cell pettitt = number_cell(r->trend->pettitt.p_value, printed("%.3g", r->trend->pettitt.p_value));
      pettitt.title = "change after water year " + std::to_string(r->trend->pettitt.year);
      c.push_back(pettitt);
    } else {
      c.push_back(empty_cell());
      c.push_back(empty_cell());
    }
  } else {
    for (int i = 0; i < 11; ++i) c.push_back(empty_cell());
  }
  c.push_back(count_cell(static_cast<long long>(warnings_of(s).size())));
  const std::string status = failed ? "failed" : r->troubles.empty() ? "ok" : "warning";
  std::string trouble;
  if (!failed)
    for (const NumericalTrouble& t : r->troubles) trouble += (trouble.empty() ? "" : "; ") + t.message;
  c.push_back({"<span class=\"st " + status + "\">" + status + "</span>", status, true, trouble});
  return c;
}

// What a file is, by its extension.
std::string file_kind(const std::string& path) {
  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of('/');
  const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
  if (ext == ".out") return "report";
  if (ext == ".csv") return "CSV";
  if (ext == ".json") return "JSON";
  if (ext == ".svg") return "plot (SVG)";
  if (ext == ".png") return "plot (PNG)";
  if (ext == ".pdf") return "plot (PDF)";
  return "file";
}

std::string files_html(const StudyStation& s) {
  std::string out = "<p class=\"files\">";
  if (s.files.empty()) {
    out += "No files of this station are linked.";
  } else {
    out += "Files:";
    for (std::size_t i = 0; i < s.files.size(); ++i) {
      out += i ? " &middot; " : " ";
      out += "<a href=\"" + escaped(href_of(s.files[i])) + "\">" + escaped(file_kind(s.files[i])) + "</a> <span class=\"fn\">" +
             escaped(s.files[i]) + "</span>";
    }
  }
  return out + "</p>\n";
}

std::string warnings_html(const std::vector<Warning>& warnings) {
  if (warnings.empty()) return "<p class=\"nowarn\">No warnings on the input.</p>\n";
  std::string out = "<div class=\"warnings\"><h4>Warnings on the input (" + std::to_string(warnings.size()) + ")</h4>\n<ul>\n";
  for (const Warning& w : warnings) {
    std::string where = w.file;
    if (w.line > 0) where += ":" + std::to_string(w.line);
    out += "<li><span class=\"where\">" + escaped(where) + "</span> " + escaped(w.text) + "</li>\n";
  }
  return out + "</ul></div>\n";
}

const char* skew_option_text(WeightOption o) {
  switch (o) {
    case WeightOption::station: return "station skew (the regional skew has no weight)";
    case WeightOption::weighted: return "station skew weighted with the regional skew";
    case WeightOption::generalized: return "regional skew";
    case WeightOption::general_var: return "regional skew, with its MSE in the limits";
    case WeightOption::other: return "station skew weighted with the regional skew";
  }
  return "";
}

const char* low_outlier_text(LowOutlierMethod m) {
  switch (m) {
    case LowOutlierMethod::none: return "none";
    case LowOutlierMethod::fixed: return "fixed threshold (LOTHRESH)";
    case LowOutlierMethod::grubbs_beck: return "single Grubbs-Beck test";
    case LowOutlierMethod::multiple_grubbs_beck: return "multiple Grubbs-Beck test";
  }
  return "";
}

void fact(std::string& out, const std::string& name, const std::string& value) {
  out += "<tr><th>" + escaped(name) + "</th><td>" + escaped(value) + "</td></tr>\n";
}


}  // namespace

std::string study_station_body(const StationResult& r, int index) {
  std::string out = "<div class=\"plot\">";
  try {
    out += plot::svg_element(plot_data(r), "s" + std::to_string(index) + "-");
  } catch (const std::exception& e) {
    out += "<p class=\"msg\">The plots could not be drawn: " + escaped(e.what()) + "</p>";
  }
  out += "</div>\n<div class=\"facts\">\n";

  static const CompiledLayout aep_layout("(f6.4)");
  out += "<table class=\"rows\"><caption>Frequency curve (final fit) with 95 % confidence limits, flow units of the "
         "data file</caption>\n<thead><tr><th>AEP</th><th>Return period, years</th><th>Estimate</th><th>95 % "
         "lower</th><th>95 % upper</th><th>At-site estimate</th></tr></thead>\n<tbody>\n";
  for (const FrequencyRow& row : r.frequency) {
    const FmtArg aep(row.aep);
    out += "<tr><td>" + trimmed(aep_layout.format({&aep, 1}).at(0)) + "</td><td>" + printed("%.4g", 1.0 / row.aep) +
           "</td><td>" + flow_text(row.estimate) + "</td><td>" + flow_text(row.ci_low) + "</td><td>" +
           flow_text(row.ci_high) + "</td><td>" + flow_text(row.at_site_estimate) + "</td></tr>\n";
  }
  out += "</tbody></table>\n";

  const P3Moments& fin = r.fit.final_fit;
  out += "<table class=\"facts-table\"><caption>Fit</caption>\n";
  fact(out, "Mean, standard deviation, skew (log10)",
       printed("%.6f", fin.mean) + ", " + printed("%.6f", std::sqrt(fin.variance)) + ", " + printed("%.6f", fin.skew));
  fact(out, "At-site skew", printed("%.6f", r.fit.at_site.skew));
  fact(out, "Skew used", skew_option_text(r.spec.skew_option));
  if (r.spec.skew_option != WeightOption::station)
    fact(out, "Regional skew, its MSE",
         (r.spec.genskew ? printed("%.4g", *r.spec.genskew) : std::string("not given")) + ", " +
             (r.regional_skew_mse ? printed("%.4g", *r.regional_skew_mse) : std::string("not given")));
  const LowOutlierResult& lo = r.fit.low_outliers;
  std::string screening = low_outlier_text(lo.method);
  screening += ": " + std::to_string(lo.nlow) + " low outlier" + (lo.nlow == 1 ? "" : "s");
  if (lo.gbcrit && *lo.gbcrit > -90.0) screening += ", threshold " + flow_text(std::pow(10.0, *lo.gbcrit));
  fact(out, "Low-outlier screening", screening);
  fact(out, "Peaks: systematic, historic; censored years",
       std::to_string(r.counts.systematic) + ", " + std::to_string(r.counts.historic) + "; " +
           std::to_string(censored_years(r)));
  out += "</table>\n";

  out += "<table class=\"facts-table\"><caption>Trend and change point of the systematic peaks</caption>\n";
  if (r.trend) {
    const TrendResult& t = *r.trend;
    fact(out, "Peaks tested", std::to_string(t.n) + " (water years " + std::to_string(t.first_year) + "-" +
                                  std::to_string(t.last_year) + ")");
    std::string mk = "S = " + std::to_string(t.mann_kendall.s) + ", Z = " + printed("%.4f", t.mann_kendall.z) +
                     ", p = " + printed("%.3g", t.mann_kendall.p_value);
    if (t.mann_kendall.tau) mk += ", tau-b = " + printed("%.4f", *t.mann_kendall.tau);
    fact(out, "Mann-Kendall", mk);
    fact(out, "Sen's slope", printed("%.4g", t.sen_slope) + " flow units per year");
    fact(out, "Pettitt", "K = " + std::to_string(t.pettitt.k) + ", change after water year " +
                             std::to_string(t.pettitt.year) + ", p = " + printed("%.3g", t.pettitt.p_value));
  } else {
    out += "<tr><td colspan=\"2\">Not tested: fewer than 10 systematic peaks.</td></tr>\n";
  }
  out += "</table>\n</div>\n";
  return out;
}

StudyPage::StudyPage(std::string title) : title_(title.empty() ? "morvelan study page" : std::move(title)) {}

void StudyPage::add(const StudyStation& s, const std::string& body) {
  const int index = ++count_;
  const bool failed = !s.error.empty() || !s.result;
  const std::string id = std::to_string(index);
  const std::vector<Cell> cells = row_cells(s, index);

  rows_ += "<tr id=\"r" + id + "\" data-i=\"" + id + "\" class=\"" + (failed ? "failed" : "ok") +
           "\" tabindex=\"0\" aria-expanded=\"false\">";
  for (const Cell& c : cells) {
    rows_ += "<td";
    if (c.text) rows_ += " class=\"t\"";
    if (c.key) rows_ += " data-v=\"" + escaped(*c.key) + "\"";
    if (!c.title.empty()) rows_ += " title=\"" + escaped(c.title) + "\"";
    rows_ += ">" + c.html + "</td>";
  }
  rows_ += "</tr>\n";

  if (cells.size() != static_cast<std::size_t>(kColumnCount))
    throw std::logic_error("study page: the row's cells do not follow the columns");

  // The detail, as inert text: it holds no "<" but those of its own
  // elements (every text is escaped), so no "</script" can end it early.
  const std::string name = station_name(s);
  details_ += "<script type=\"text/x-morvelan-station\" id=\"x" + id + "\">\n<div class=\"detail-head\"><h3>" +
              escaped(name.empty() ? label_of(s) : name) + "</h3>\n" + files_html(s) + "</div>\n";
  if (failed) details_ += "<p class=\"msg\">Failed: " + escaped(s.error.empty() ? "failed" : s.error) + "</p>\n";
  details_ += warnings_html(warnings_of(s));
  if (!failed && !s.result->troubles.empty()) {
    details_ += "<div class=\"trouble\"><h4>Numerical trouble in the computation</h4>\n<ul>\n";
    for (const NumericalTrouble& t : s.result->troubles) details_ += "<li>" + escaped(t.message) + "</li>\n";
    details_ += "</ul></div>\n";
  }
  if (!failed) details_ += "<div class=\"detail-body\">\n" + (body.empty() ? study_station_body(*s.result, index) : body) + "</div>\n";
  details_ += "</script>\n";

  if (!failed && !s.result->troubles.empty()) ++troubled_;
  if (failed) {
    ++failed_;
    const std::string label = label_of(s);
    failures_ += "<li><a href=\"#r" + id + "\">" + escaped(label.empty() ? "station " + id : label) + "</a>: " +
                 escaped(s.error.empty() ? "failed" : s.error) + "</li>\n";
  }
}

namespace {

constexpr const char* kStyle = R"CSS(
:root { --fg: #1b1f24; --muted: #5b6472; --line: #d7dbe2; --head: #eef1f5; --bad: #b42318; --ok: #1a7f37; --accent: #0b57d0; }
* { box-sizing: border-box; }
body { font: 14px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; color: var(--fg); margin: 0 1rem 2rem; }
h1 { font-size: 1.35rem; margin: 1rem 0 .2rem; }
h2 { font-size: 1.05rem; margin: .8rem 0 .3rem; }
h4 { margin: .8rem 0 .2rem; }
.summary { color: var(--muted); margin: 0 0 .5rem; }
.failures { border-left: 4px solid var(--bad); background: #fff6f5; padding: .3rem .9rem; margin: .5rem 0; }
.failures ul { margin: .2rem 0; padding-left: 1.2rem; }
.controls { display: flex; flex-wrap: wrap; gap: 1rem; align-items: center; margin: .6rem 0; }
.controls input { font: inherit; padding: .25rem .5rem; width: 22rem; max-width: 100%; border: 1px solid #aab1bd; border-radius: 4px; }
.hint { color: var(--muted); }
details.columns { color: var(--muted); margin: .3rem 0 .6rem; }
details.columns dl { display: grid; grid-template-columns: max-content 1fr; gap: .1rem .8rem; margin: .4rem 0; }
details.columns dt { font-weight: 600; color: var(--fg); }
details.columns dd { margin: 0; }
#stations { border-collapse: collapse; font-variant-numeric: tabular-nums; width: 100%; font-size: 13px; }
#stations > thead th { position: sticky; top: 0; z-index: 1; background: var(--head); border-bottom: 2px solid #b9c0cc; padding: .3rem .3rem; text-align: right; vertical-align: bottom; cursor: pointer; user-select: none; }
#stations > thead th.t { text-align: left; }
#stations > thead th:hover, #stations > thead th:focus { background: #dfe5ee; outline: none; }
#stations > thead th[aria-sort="ascending"]::after { content: " \25B2"; color: var(--accent); }
#stations > thead th[aria-sort="descending"]::after { content: " \25BC"; color: var(--accent); }
#stations > tbody > tr > td { border-bottom: 1px solid var(--line); padding: .2rem .3rem; text-align: right; white-space: nowrap; vertical-align: top; }
#stations > tbody > tr > td.t { text-align: left; white-space: normal; }
#stations > tbody > tr > td:nth-child(2) { min-width: 10rem; }
#stations > tbody > tr:not(.detail) { cursor: pointer; }
#stations > tbody > tr:not(.detail):hover > td { background: #f3f6fb; }
#stations > tbody > tr:not(.detail) > td:first-child::before { content: "\25B8\00a0"; color: var(--muted); }
#stations > tbody > tr[aria-expanded="true"] > td { background: #e8effb; }
#stations > tbody > tr[aria-expanded="true"] > td:first-child::before { content: "\25BE\00a0"; }
#stations > tbody > tr[hidden] { display: none; }
#stations > tbody > tr.failed > td { background: #fff6f5; }
.msg { color: var(--bad); font-size: .88em; }
.st.ok { color: var(--ok); font-weight: 600; }
.st.failed { color: var(--bad); font-weight: 600; }
.st.warning { color: #9a6700; font-weight: 600; }
.trouble { border-left: 4px solid #9a6700; background: #fff8e6; padding: .2rem .8rem; margin: 0 0 .8rem; }
.trouble h4 { margin: .2rem 0; }
.trouble ul { margin: .2rem 0; padding-left: 1.2rem; }
#stations > tbody > tr.detail > td { background: #fafbfc; padding: .9rem 1rem 1.2rem; text-align: left; white-space: normal; border-bottom: 2px solid #b9c0cc; }
.detail-body { display: flex; flex-wrap: wrap; gap: 1.5rem; align-items: flex-start; }
.plot { flex: 1 1 520px; max-width: 720px; }
.plot svg { display: block; width: 100%; height: auto; background: #fff; border: 1px solid var(--line); }
.facts { flex: 1 1 460px; min-width: 0; }
.detail-head { display: flex; flex-wrap: wrap; gap: .3rem 1.5rem; align-items: baseline; margin: 0 0 .6rem; }
.detail-head h3 { margin: 0; font-size: 1.05rem; }
.files { margin: 0; }
.files .fn { color: var(--muted); font-size: .85em; }
.detail table { border-collapse: collapse; margin: 0 0 .8rem; font-size: .92em; }
.detail caption { text-align: left; font-weight: 600; padding: 0 0 .25rem; }
table.rows th, table.rows td { border-bottom: 1px solid var(--line); padding: .12rem .5rem; text-align: right; white-space: nowrap; }
table.rows thead th { background: var(--head); }
table.facts-table th { text-align: left; font-weight: normal; color: var(--muted); padding: .1rem .8rem .1rem 0; vertical-align: top; }
table.facts-table td { padding: .1rem 0; }
.warnings { border-left: 4px solid #d4a017; background: #fffbea; padding: .2rem .8rem; margin: 0 0 .8rem; }
.warnings h4 { margin: .2rem 0; }
.warnings ul { margin: .2rem 0; padding-left: 1.2rem; }
.warnings .where { font-family: "DejaVu Sans Mono", Menlo, Consolas, monospace; font-size: .9em; color: var(--muted); }
.nowarn { color: var(--muted); margin: 0 0 .6rem; }
footer { color: var(--muted); margin-top: 1.2rem; font-size: .9em; }
)CSS";

constexpr const char* kScript = R"JS(
(function () {
  "use strict";
  var table = document.getElementById("stations");
  var tbody = table.tBodies[0];
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var rows = Array.prototype.slice.call(tbody.rows);
  var open = new Map();
  var order = { col: -1, dir: 1 };
  var filter = document.getElementById("filter");
  var shown = document.getElementById("shown");
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  rows.forEach(function (r) {
    r.findText = ((r.cells[1].getAttribute("data-v") || "") + " " + (r.cells[2].getAttribute("data-v") || "")).toLowerCase();
  });

  function key(r, col, numeric) {
    var v = r.cells[col].getAttribute("data-v");
    if (v === null) return null;
    if (!numeric) return v;
    var x = Number(v);
    return isNaN(x) ? null : x;
  }
  function place() {
    var f = document.createDocumentFragment();
    rows.forEach(function (r) {
      f.appendChild(r);
      var d = open.get(r);
      if (d) f.appendChild(d);
    });
    tbody.appendChild(f);
  }
  function sortBy(col) {
    var dir = order.col === col ? -order.dir : 1;
    var numeric = heads[col].getAttribute("data-type") === "num";
    var keyed = rows.map(function (r) { return { r: r, k: key(r, col, numeric), i: Number(r.getAttribute("data-i")) }; });
    keyed.sort(function (a, b) {
      if (a.k === null || b.k === null) return a.k === b.k ? a.i - b.i : (a.k === null ? 1 : -1);
      var d = numeric ? a.k - b.k : collator.compare(a.k, b.k);
      return d !== 0 ? dir * d : a.i - b.i;
    });
    rows = keyed.map(function (e) { return e.r; });
    order = { col: col, dir: dir };
    heads.forEach(function (h, c) {
      if (c === col) h.setAttribute("aria-sort", dir > 0 ? "ascending" : "descending");
      else h.removeAttribute("aria-sort");
    });
    place();
  }
  function applyFilter() {
    var words = filter.value.toLowerCase().split(/\s+/).filter(Boolean);
    var n = 0;
    rows.forEach(function (r) {
      var hit = words.every(function (w) { return r.findText.indexOf(w) >= 0; });
      r.hidden = !hit;
      var d = open.get(r);
      if (d) d.hidden = !hit;
      if (hit) n++;
    });
    shown.textContent = n + " of " + rows.length + " stations shown";
  }
  function toggle(r) {
    var d = open.get(r);
    if (d) {
      d.remove();
      open.delete(r);
      r.setAttribute("aria-expanded", "false");
      return;
    }
    var src = document.getElementById("x" + r.getAttribute("data-i"));
    d = document.createElement("tr");
    d.className = "detail";
    var td = document.createElement("td");
    td.colSpan = heads.length;
    td.innerHTML = src ? src.textContent : "";
    d.appendChild(td);
    r.parentNode.insertBefore(d, r.nextSibling);
    open.set(r, d);
    r.setAttribute("aria-expanded", "true");
  }
  function stationRow(node) {
    while (node && node.parentNode !== tbody) node = node.parentNode;
    return node && !node.classList.contains("detail") ? node : null;
  }
  heads.forEach(function (h, c) {
    h.addEventListener("click", function () { sortBy(c); });
    h.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") { e.preventDefault(); sortBy(c); }
    });
  });
  tbody.addEventListener("click", function (e) {
    if (e.target.closest("a")) return;
    var r = stationRow(e.target);
    if (r) toggle(r);
  });
  tbody.addEventListener("keydown", function (e) {
    if ((e.key === "Enter" || e.key === " ") && e.target.parentNode === tbody && !e.target.classList.contains("detail")) {
      e.preventDefault();
      toggle(e.target);
    }
  });
  filter.addEventListener("input", applyFilter);
  function fromHash() {
    var m = /^#r(\d+)$/.exec(location.hash);
    var r = m && document.getElementById("r" + m[1]);
    if (!r) return;
    if (r.hidden) { filter.value = ""; applyFilter(); }
    if (!open.get(r)) toggle(r);
    r.scrollIntoView();
  }
  window.addEventListener("hashchange", fromHash);
  applyFilter();
  fromHash();
})();
)JS";

}  // namespace

std::string StudyPage::document() const {
  std::string out;
  out.reserve(rows_.size() + details_.size() + 16384);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing is fetched: no network, no other file (links to the
  // stations' files are followed only when clicked).
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
         "script-src 'unsafe-inline'; img-src data:\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"generator\" content=\"morvelan " + program_version_text() + "\">\n";
  out += "<title>" + escaped(title_) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n";
  out += "<h1>" + escaped(title_) + "</h1>\n";
  const int ok = count_ - failed_;
  out += "<p class=\"summary\">" + std::to_string(count_) + (count_ == 1 ? " station" : " stations") +
         " in the order of the input: " + std::to_string(ok) + " analysed";
  if (troubled_ > 0) out += " (" + std::to_string(troubled_) + " with numerical trouble)";
  out += ", " + std::to_string(failed_) + " failed. Written by morvelan " + program_version_text() + ".</p>\n";
  if (failed_ > 0) {
    out += "<section class=\"failures\" id=\"failures\">\n<h2>" + std::to_string(failed_) +
           (failed_ == 1 ? " station" : " stations") + " failed</h2>\n<ul>\n" + failures_ + "</ul>\n</section>\n";
  }
  out += "<div class=\"controls\"><label>Filter by name or site <input id=\"filter\" type=\"search\" "
         "placeholder=\"words of the name or site\" autocomplete=\"off\"></label> <span id=\"shown\">" +
         std::to_string(count_) + " of " + std::to_string(count_) +
         " stations shown</span> <span class=\"hint\">Click a column heading to sort by it (again: reversed), a row "
         "to open its plots, frequency rows, warnings and files.</span></div>\n";
  out += "<details class=\"columns\"><summary>The columns</summary><dl>\n";
  for (const Column& c : kColumns)
    out += "<dt>" + heading_text(c.heading) + "</dt><dd>" + escaped(c.help) + "</dd>\n";
  out += "</dl><p>Flows are in the units of the data files, printed as in the reports. An empty cell has no value "
         "(a failed station, or no trend test for fewer than 10 peaks) and sorts last.</p></details>\n</header>\n";
  out += "<main>\n<table id=\"stations\">\n<thead><tr>";
  for (const Column& c : kColumns) {
    out += "<th tabindex=\"0\" data-type=\"";
    out += c.numeric ? "num\"" : "text\" class=\"t\"";
    out += " title=\"" + escaped(c.help) + "\">" + c.heading + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n" + rows_ + "</tbody>\n</table>\n</main>\n";
  out += "<footer>Frequency curves: log-Pearson Type III fitted by the Expected Moments Algorithm; 95 % confidence "
         "limits. Open a row for the station's detail.</footer>\n";
  out += details_;
  out += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return out;
}

std::string study_page_document(const std::vector<StudyStation>& stations, const std::string& title) {
  StudyPage page(title);
  for (const StudyStation& s : stations) page.add(s);
  return page.document();
}

}  // namespace morvelan
