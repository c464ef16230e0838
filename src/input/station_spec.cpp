#include "input/station_spec.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "input/line_reader.h"
#include "input/tokens.h"
#include "support/console.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"

namespace morvelan {

namespace {

enum class Kind { text, number, integer, station, threshold };

struct Keyword {
  std::string_view name;
  Kind kind;
};

constexpr Keyword kKeywords[] = {
    {"I", Kind::text},          {"O", Kind::text},         {"STATION", Kind::station},
    {"SDOPT", Kind::text},      {"GENSD", Kind::number},   {"SDMSE", Kind::number},
    {"SDSD", Kind::number},     {"SKEWOPT", Kind::text},   {"GENSKEW", Kind::number},
    {"A_S_SKEW_OPT", Kind::text}, {"SKEWMSE", Kind::number}, {"SKEWSD", Kind::number},
    {"BEGYEAR", Kind::integer}, {"ENDYEAR", Kind::integer}, {"HISTPERIOD", Kind::integer},
    {"URB/REG", Kind::number},  {"LOHIST", Kind::number},  {"LOMETHOD", Kind::text},
    {"LOTHRESH", Kind::number}, {"HISYS", Kind::number},   {"HITHRESH", Kind::number},
    {"GAGEBASE", Kind::number}, {"LATITUDE", Kind::number}, {"LONGITUDE", Kind::number},
    {"CSV", Kind::text},        {"CLT", Kind::number},     {"PCPT_THRESH", Kind::threshold},
    {"THRESHOLD", Kind::threshold},
};

int values_needed(Kind k) {
  switch (k) {
    case Kind::station: return 0;
    case Kind::threshold: return 4;
    default: return 1;
  }
}

[[noreturn]] void stop_text(Context& ctx, const std::string& text) { stop_run(ctx, {ci(text)}); }

// Reading context of one line, for the messages that name file, line and keyword.
struct LineReader {
  Context& ctx;
  std::string_view file;
  int line;
  std::string_view keyword;
  const TokenSlots& tok;

  std::string where() const {
    return "Error in specification file " + std::string(rtrim(file)) + ", line " + std::to_string(line) +
           ": " + std::string(keyword);
  }
  double number(int k) const {
    double v = 0.0;
    if (!ff_number(tok.text(k), v))
      stop_text(ctx, where() + " value '" + std::string(tok.text(k)) + "' cannot be read as a number");
    return v;
  }
  int integer(int k) const {
    int v = 0;
    if (!ff_int(tok.text(k), v))
      stop_text(ctx, where() + " value '" + std::string(tok.text(k)) + "' cannot be read as an integer");
    return v;
  }
};

// Columns k+1..80-k of `station` receive the text of columns 9-80 of the
// line, centred by its length without trailing blanks.
void centre_station(std::string_view line, std::string& station) {
  const std::string text = pad_text(line.size() > 8 ? line.substr(8) : std::string_view{}, 80);
  const int len = static_cast<int>(rtrim(text).size());
  if (len == 0) return;
  const int k = (80 - len) / 2;
  station.replace(static_cast<std::size_t>(k), static_cast<std::size_t>(80 - 2 * k), text, 0,
                  static_cast<std::size_t>(80 - 2 * k));
}

bool valid_site_method(std::string_view code) {
  return code == "B17B" || code == "ADJE" || code.substr(0, 3) == "EMA";
}

// The method of a LOMETHOD code (four characters, upper-cased); false for
// an unknown code.
bool low_outlier_method(std::string_view code, LowOutlierMethod& m) {
  if (code == "NONE") m = LowOutlierMethod::none;
  else if (code == "FIXE") m = LowOutlierMethod::fixed;
  else if (code == "GBT ") m = LowOutlierMethod::grubbs_beck;
  else if (code == "MGBT") m = LowOutlierMethod::multiple_grubbs_beck;
  else return false;
  return true;
}

SiteSkewMethod site_skew_method(std::string_view code) {
  if (code == "B17B") return SiteSkewMethod::b17b;
  if (code == "ADJE") return SiteSkewMethod::adje;
  return SiteSkewMethod::ema;
}

}  // namespace

void reset_station_spec(StationSpec& spec) {
  std::string data_file = std::move(spec.data_file);
  spec = StationSpec{};
  spec.data_file = std::move(data_file);
}

int read_spec_file(Context& ctx, std::istream& in, std::string_view spec_name, StationSpec& spec,
                   const std::function<void()>& on_csv) {
  TokenSlots tok;
  std::string upper(kTokenWidth, ' ');
  std::string raw, line;
  int nlines = 0;
  InputLines lines(ctx, in, "specification file", spec_name);
  while (nlines < kMaxSpecLines && lines.next(raw)) {
    ++nlines;
    const int ntok = read_keyword_line(raw, tok, line, upper);
    if (ntok == 0) continue;
    const std::string_view key = rtrim(upper);
    const Keyword* kw = nullptr;
    for (const Keyword& k : kKeywords)
      if (k.name == key) kw = &k;
    if (kw == nullptr) continue;

    const LineReader rd{ctx, spec_name, nlines, kw->name, tok};
    const int need = values_needed(kw->kind);
    if (ntok - 1 < need) {
      stop_text(ctx, rd.where() + (need == 1 ? " needs a value" : " needs " + std::to_string(need) + " values"));
    }
    const std::string_view k = kw->name;
    const std::string_view t2 = need > 0 ? tok.text(1) : std::string_view{};

    if (k == "I") {
      spec.data_file = ff_path(t2, kNameWidth);
    } else if (k == "O") {
      // The report name always follows the specification-file name.
    } else if (k == "STATION") {
      centre_station(line, spec.station);
    } else if (k == "SDOPT") {
      spec.sdopt = pad_text(upcase(t2), kTokenWidth);
    } else if (k == "GENSD") {
      spec.gensd = rd.number(1);
    } else if (k == "SDMSE") {
      spec.sdmse = rd.number(1);
      spec.sdsd = std::sqrt(spec.sdmse);
    } else if (k == "SDSD") {
      spec.sdsd = rd.number(1);
      spec.sdmse = spec.sdsd * spec.sdsd;
    } else if (k == "SKEWOPT") {
      spec.skewopt = pad_text(upcase(t2), kTokenWidth);
    } else if (k == "GENSKEW") {
      spec.genskew = rd.number(1);
    } else if (k == "A_S_SKEW_OPT") {
      spec.site_skew_code = pad_text(t2, 4);
    } else if (k == "SKEWMSE") {
      spec.skewmse = rd.number(1);
      spec.skewsd = std::sqrt(spec.skewmse);
    } else if (k == "SKEWSD") {
      spec.skewsd = rd.number(1);
      spec.skewmse = spec.skewsd * spec.skewsd;
    } else if (k == "BEGYEAR") {
      spec.begyear = rd.integer(1);
    } else if (k == "ENDYEAR") {
      spec.endyear = rd.integer(1);
    } else if (k == "HISTPERIOD") {
      spec.histperiod = rd.integer(1);
    } else if (k == "LOMETHOD") {
      spec.low_outlier_code = pad_text(upcase(t2), 4);
    } else if (k == "LOTHRESH") {
      spec.lothresh = rd.number(1);
    } else if (k == "GAGEBASE") {
      spec.gagebase = std::max(kFlowFloor, rd.number(1));
    } else if (k == "CSV") {
      if (t2 == "YES") {
        spec.csv = true;
        if (on_csv) on_csv();
      }
    } else if (k == "CLT") {
      const double v = rd.number(1);
      spec.clt_pct = v;
      if (v > 0.0) {
        spec.clt_on = true;
        spec.clt_pct = std::max(v, 50.0);
      }
    } else if (kw->kind == Kind::threshold) {
      ThresholdSpec th;
      th.tyr_beg = rd.integer(1);
      th.tyr_end = rd.integer(2);
      th.tl_in = rd.number(3);
      th.tu_in = rd.number(4);
      if (static_cast<int>(spec.thresholds.size()) >= kMaxThresholds) {
        stop_text(ctx, rd.where() + ": more than " + std::to_string(kMaxThresholds) +
                           " threshold lines (the limit is " + std::to_string(kMaxThresholds) + ")");
      }
      spec.thresholds.push_back(th);
    } else {
      // URB/REG, LOHIST, HISYS, HITHRESH, LATITUDE, LONGITUDE: read and ignored.
      (void)rd.number(1);
    }
  }
  return nlines;
}

void finish_spec(Context& ctx, std::string_view spec_name, StationSpec& spec) {
  const std::string file(rtrim(spec_name));
  if (!valid_site_method(spec.site_skew_code)) {
    stop_text(ctx, "Error in specification file " + file + ": A_S_SKEW_OPT code '" + spec.site_skew_code +
                       "' is not one of B17B, ADJE, EMA");
  }
  if (!low_outlier_method(spec.low_outlier_code, spec.low_outlier_method)) {
    stop_text(ctx, "Error in specification file " + file + ": LOMETHOD code '" + spec.low_outlier_code +
                       "' is not one of NONE, FIXE, GBT, MGBT");
  }
  spec.site_skew_method = site_skew_method(spec.site_skew_code);
  spec.skew_option = weight_option(spec.skewopt);
  spec.sd_option = weight_option(spec.sdopt);
}

WeightOption weight_option(std::string_view text) {
  const std::string_view o = rtrim(text);
  if (o == "STATION") return WeightOption::station;
  if (o == "WEIGHTED") return WeightOption::weighted;
  if (o == "GENERALIZED") return WeightOption::generalized;
  if (o == "GENERAL/VAR") return WeightOption::general_var;
  return WeightOption::other;
}


}  // namespace morvelan
