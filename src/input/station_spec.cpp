/*
 * Reads the keyword lines of a station specification into a StationSpec. read_spec_file looks up
 * the first token of each line in kKeywords, checks that enough values follow and stores them
 * through LineReader, which stops the run on an unreadable number. Checks that involve several
 * keywords wait until the last line is read, because the lines may come in any order. The two
 * method codes are only collected in SpecCodes; finish_spec has to run afterwards to check them
 * and set the methods in the spec.
 */
#include "input/station_spec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "input/line_reader.h"
#include "input/tokens.h"
#include "morvelan/option_texts.h"
#include "support/console.h"
#include "support/limits.h"
#include "support/stop.h"
#include "support/text.h"
#include "support/warning.h"

namespace morvelan {

namespace {

// The kind sets how many values a line must have and leads both threshold keywords to one branch.
// For the other keywords read_spec_file picks the conversion by name, not by kind.
enum class Kind { text, number, integer, station, threshold, record_flag };

struct Keyword {
  std::string_view name;
  Kind kind;
};

// A new keyword needs an entry here and a branch in read_spec_file. Without the branch it reaches
// the final else, where its value is read as a number and dropped, so a text keyword would stop
// the run there.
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
    {"THRESHOLD", Kind::threshold}, {"SITE_NO", Kind::text}, {"RECORD_FLAG", Kind::record_flag},
    {"EMA_CONSTANTS", Kind::text}, {"EMA_CONVERGENCE", Kind::text},
};

int values_needed(Kind k) {
  switch (k) {
    case Kind::station: return 0;
    case Kind::threshold: return 4;
    case Kind::record_flag: return 3;
    default: return 1;
  }
}

[[noreturn]] void stop_text(Computation& ctx, const std::string& text) { stop_run(ctx, {ci(text)}); }

// "Error in specification file NAME, line N" (no line when `line` is 0); a
// text without a name (a station built in memory) is "the station's
// settings", whose line numbers the caller never saw.
std::string error_at(std::string_view file, int line) {
  const std::string_view name = rtrim(file);
  if (name.empty()) return "Error in the station's settings";
  std::string s = concat({"Error in specification file ", name});
  if (line > 0) s += ", line " + std::to_string(line);
  return s;
}

// The text of a token up to the end of its free-form value.
std::string_view value_field_text(std::string_view token) {
  std::size_t e = 0;
  while (e < token.size() && token[e] != ',' && token[e] != '/' && token[e] != ';' && token[e] != '\t') ++e;
  // "1,000" gives "1", which is the text the comma warning quotes as the value read.
  return token.substr(0, e);
}

// A comma inside a number token ends its value: "1,000" is read as 1.
void warn_comma_cut(std::vector<Warning>* warnings, std::string_view file, int line, std::string_view token,
                    const std::string& value_text) {
  const std::string joined = comma_grouped_number(token);
  if (joined.empty()) return;
  add_warning(warnings, file, line,
              concat({"'", token, "' is read as ", value_text, ": a comma ends a value; write ", joined}));
}

// Reading context of one line, for the messages that name file, line and keyword.
struct LineReader {
  Computation& ctx;
  std::string_view file;
  int line;
  std::string_view keyword;
  // The loop in read_spec_file refills this one set of slots for each line, so a LineReader must
  // not outlive its line.
  const TokenSlots& tok;
  std::vector<Warning>* warnings;

  std::string where() const {
    return error_at(file, line) + ": " + std::string(keyword);
  }
  // Slot 0 holds the keyword, so k = 1 is the first value.
  double number(int k) const {
    double v = 0.0;
    if (!ff_number(tok.text(k), v))
      stop_text(ctx, where() + " value '" + std::string(tok.text(k)) + "' cannot be read as a number");
    warn_comma_cut(warnings, file, line, tok.text(k), std::string(value_field_text(tok.text(k))));
    return v;
  }
  int integer(int k) const {
    int v = 0;
    if (!ff_int(tok.text(k), v))
      stop_text(ctx, where() + " value '" + std::string(tok.text(k)) + "' cannot be read as an integer");
    warn_comma_cut(warnings, file, line, tok.text(k), std::to_string(v));
    return v;
  }
};

// Columns k+1..80-k of the report's station line receive the text of
// columns 9-80 of the line, centred by its length without trailing blanks;
// the name is what the line then shows, without the blanks around it.
void centre_station(std::string_view line, StationSpec& spec) {
  const std::string text = pad_text(line.size() > 8 ? line.substr(8) : std::string_view{}, 80);
  const int len = static_cast<int>(rtrim(text).size());
  // A STATION line without a name keeps the name given before.
  if (len == 0) return;
  // The line as the earlier STATION lines left it.
  std::string banner(80, ' ');
  // Only the name and its start column are stored between lines, so the 80-column line is rebuilt
  // from them before the new text is laid over it.
  if (spec.station_column)
    banner = pad_text(std::string(static_cast<std::size_t>(*spec.station_column), ' ') + spec.station, 80);
  // With len = 20, k is 30 and columns 31-50 are replaced. With len = 21, k is 29 and 22 columns
  // are replaced, the last with a blank from the padding. What an earlier, longer name left
  // outside that range stays.
  const int k = (80 - len) / 2;
  banner.replace(static_cast<std::size_t>(k), static_cast<std::size_t>(80 - 2 * k), text, 0,
                 static_cast<std::size_t>(80 - 2 * k));
  const std::size_t b = banner.find_first_not_of(' ');
  if (b == std::string::npos) return;
  spec.station = std::string(rtrim(std::string_view(banner).substr(b)));
  // Zero-based, which makes it the number of blanks to put before the name when a later STATION
  // line rebuilds the banner.
  spec.station_column = static_cast<int>(b);
}

// A code of four characters (A_S_SKEW_OPT, LOMETHOD) without trailing blanks.
std::string code_text(std::string_view s) { return std::string(rtrim(s.substr(0, std::min<std::size_t>(s.size(), 4)))); }

// A value that sets its standard error and its MSE together.
void set_sd_and_mse(std::optional<double>& sd, std::optional<double>& mse, double sd_value, double mse_value) {
  // Both forms are set whichever keyword was given, so they cannot disagree and the later line
  // wins: SKEWSD 0.55 also stores 0.3025 as the mean square error.
  sd = sd_value;
  mse = mse_value;
}

bool valid_site_method(std::string_view code) {
  // The comparison respects case. For EMA three letters are enough, so a code such as EMAX passes;
  // site_skew_method covers such codes by falling back to ema.
  return code == "B17B" || code == "ADJE" || code.substr(0, 3) == "EMA";
}

// The method of a LOMETHOD code (its first four characters, upper-cased); false for
// an unknown code.
bool low_outlier_method(std::string_view code, LowOutlierMethod& m) {
  const std::optional<LowOutlierMethod> method = enum_of_code<LowOutlierMethod>(code);
  // For an unknown code m keeps its value, and the caller has to look at the result.
  if (method) m = *method;
  return method.has_value();
}

// The LOMETHOD codes as the refusal of another lists them ("NONE, FIXE,
// GBT, MGBT": the table's order reversed).
std::string low_outlier_codes() {
  std::string out;
  for (const EnumText<LowOutlierMethod>& t : enum_texts<LowOutlierMethod>())
    out = std::string(t.code) + (out.empty() ? "" : ", ") + out;
  return out;
}

// The keyword nearest to `word` (upper-cased) within the edits a slip of the
// pen makes: one for keywords of up to four letters, two for longer ones;
// the one-letter keywords I and O are never suggested. Empty when none is
// near.
std::string_view near_keyword(std::string_view word) {
  std::string_view best;
  // One above the largest allowance of two edits, so the first keyword that is near enough is
  // taken.
  int best_d = 3;
  for (const Keyword& k : kKeywords) {
    if (k.name.size() < 3) continue;
    const int allowed = k.name.size() <= 4 ? 1 : 2;
    const int d = edit_distance(word, k.name);
    // The strict comparison leaves a tie with the keyword that stands first in kKeywords. "SKEWOP"
    // is one edit from SKEWOPT and is matched to it.
    if (d <= allowed && d < best_d) {
      best = k.name;
      best_d = d;
    }
  }
  return best;
}

bool is_upper_word(std::string_view w) {
  // Digits, '_' and '/' may follow but not lead; the slash is there because keywords such as
  // URB/REG contain one.
  if (w.empty() || w[0] < 'A' || w[0] > 'Z') return false;
  for (char c : w)
    if (!((c >= 'A' && c <= 'Z') || c == '_' || c == '/' || (c >= '0' && c <= '9'))) return false;
  return true;
}

// A line whose first token is no keyword is a comment; it is named when it
// looks like a keyword line all the same: a word near a keyword, or an
// upper-case word followed by numbers.
void check_comment_line(std::vector<Warning>* warnings, std::string_view file, int line, const TokenSlots& tok,
                        int ntok, std::string_view upper) {
  const std::string_view word = tok.text(0);
  const char c0 = word.empty() ? ' ' : word[0];
  // Lines that start with a digit or a punctuation mark are taken as deliberate comments and draw
  // no warning.
  if (!((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z'))) return;
  // The search uses the upper-cased word, so a misspelt keyword is noticed in lower case too,
  // while the test for an upper-case word below looks at the word as typed.
  const std::string_view near = near_keyword(upper);
  if (!near.empty()) {
    add_warning(warnings, file, line,
                concat({"'", word, "' is not a keyword (did you mean ", near, "?); the line is read as a comment"}));
  } else if (is_upper_word(word) && numbers_follow(tok, 1, ntok)) {
    add_warning(warnings, file, line, concat({"'", word, "' is not a keyword; the line is read as a comment"}));
  }
}

constexpr std::string_view kWeightOptions[] = {"STATION", "WEIGHTED", "GENERALIZED", "GENERAL/VAR"};

// SKEWOPT and SDOPT values other than the four options are treated as
// WEIGHTED.
void check_weight_option(std::vector<Warning>* warnings, std::string_view file, int line, std::string_view keyword,
                         std::string_view value) {
  const std::string v = upcase(value);
  if (weight_option(v) != WeightOption::other) return;
  std::string_view near;
  // The first option within two edits is suggested, not the nearest one, so the order of
  // kWeightOptions settles any tie. "WEIGTED" is one edit from WEIGHTED and gets that hint.
  for (std::string_view o : kWeightOptions)
    if (near.empty() && edit_distance(v, o) <= 2) near = o;
  std::string text =
      concat({keyword, " value '", value, "' is not one of STATION, WEIGHTED, GENERALIZED, GENERAL/VAR"});
  if (!near.empty()) text += concat({" (did you mean ", near, "?)"});
  text += "; it is treated as WEIGHTED";
  add_warning(warnings, file, line, std::move(text));
}

// SDOPT and the SD keywords are read, but the fit always uses the at-site
// standard deviation: given, they are named once (SDOPT STATION, the
// default, is what is done and draws nothing).
void warn_sd_settings(std::vector<Warning>* warnings, std::string_view file, int line,
                      const std::string& keywords) {
  add_warning(warnings, file, line,
              concat({keywords, " given, but the standard deviation is always the at-site one: SDOPT, GENSD, SDMSE"
                      " and SDSD change no result (remove the lines)"}));
}

bool record_flag_of(std::string_view word, RecordFlag& f) {
  const std::optional<RecordFlag> flag = enum_of_code<RecordFlag>(word);
  if (flag) f = *flag;
  return flag.has_value();
}

// A checked A_S_SKEW_OPT code: B17B, ADJE, or one beginning with EMA.
SiteSkewMethod site_skew_method(std::string_view code) {
  return enum_of_code<SiteSkewMethod>(code).value_or(SiteSkewMethod::ema);
}

}  // namespace

void reset_station_spec(StationSpec& spec) {
  // The assignment of a fresh StationSpec clears every field, so the data file name is moved out
  // before it and put back after it.
  std::string data_file = std::move(spec.data_file);
  spec = StationSpec{};
  spec.data_file = std::move(data_file);
}

int read_spec_file(Computation& ctx, std::istream& in, std::string_view spec_name, StationSpec& spec,
                   const std::function<void()>& on_csv, std::vector<Warning>* warnings, SpecCodes* codes) {
  TokenSlots tok;
  std::string upper(kTokenWidth, ' ');
  std::string raw, line;
  int nlines = 0;
  // The first line that gives a regional skew or its accuracy, for the
  // warning when SKEWOPT leaves it without weight.
  int regional_line = 0;
  std::string regional_keywords;
  bool skewopt_given = false;
  int skew_error_line = 0;  // the last SKEWSD or SKEWMSE line
  bool genskew_given = false;
  int skewopt_line = 0;
  std::string skewopt_value;
  // The first line of the SD settings that change nothing, and their keywords.
  int sd_line = 0;
  std::string sd_keywords;
  InputLines lines(ctx, in, "specification file", spec_name);
  // The count is tested before the read, so no line beyond the limit is taken from the stream.
  while (nlines < kMaxSpecLines && lines.next(raw)) {
    // Counted before any continue, so that blank lines and comments are included and the number in
    // a message matches the line in the file. The final count is also the return value.
    ++nlines;
    const int ntok = read_keyword_line(raw, tok, line, upper);
    if (ntok == 0) continue;
    const std::string_view key = rtrim(upper);
    const Keyword* kw = nullptr;
    for (const Keyword& k : kKeywords)
      if (k.name == key) kw = &k;
    if (kw == nullptr) {
      if (warnings != nullptr) check_comment_line(warnings, spec_name, nlines, tok, ntok, key);
      continue;
    }

    const LineReader rd{ctx, spec_name, nlines, kw->name, tok, warnings};
    const int need = values_needed(kw->kind);
    // ntok includes the keyword itself: RECORD_FLAG with two values has ntok = 3, and 2 < 3 stops
    // the run. Surplus tokens are not looked at.
    if (ntok - 1 < need) {
      stop_text(ctx, rd.where() + (need == 1 ? " needs a value" : " needs " + std::to_string(need) + " values"));
    }
    const std::string_view k = kw->name;
    // STATION needs no value, so t2 must not ask for a slot that may be unfilled.
    const std::string_view t2 = need > 0 ? tok.text(1) : std::string_view{};

    if (k == "I") {
      spec.data_file = std::string(rtrim(ff_path(t2, kNameWidth)));
    } else if (k == "O") {
      // The report name always follows the specification-file name.
    } else if (k == "STATION") {
      // The whole line is passed, not a token, because the name may contain blanks and its columns
      // count.
      centre_station(line, spec);
    } else if (k == "SDOPT") {
      const std::string text = upcase(t2);
      spec.sd_option = weight_option(text);
      spec.as_written.sdopt = as_written_text(spec.sd_option, text);
    } else if (k == "GENSD") {
      spec.gensd = rd.number(1);
    } else if (k == "SDMSE") {
      const double v = rd.number(1);
      set_sd_and_mse(spec.sdsd, spec.sdmse, std::sqrt(v), v);
    } else if (k == "SDSD") {
      const double v = rd.number(1);
      set_sd_and_mse(spec.sdsd, spec.sdmse, v, v * v);
    } else if (k == "SKEWOPT") {
      const std::string text = upcase(t2);
      // Any other text becomes WeightOption::other and does not stop the run here;
      // check_weight_option warns about it below.
      spec.skew_option = weight_option(text);
      spec.as_written.skewopt = as_written_text(spec.skew_option, text);
      check_weight_option(warnings, spec_name, nlines, k, t2);
      skewopt_given = true;
      skewopt_line = nlines;
      // The option is kept as typed, for regional_skew_missing to quote after the loop.
      skewopt_value = std::string(t2);
    } else if (k == "GENSKEW") {
      spec.genskew = rd.number(1);
    } else if (k == "A_S_SKEW_OPT") {
      if (codes != nullptr) codes->site_skew = code_text(t2);
    } else if (k == "SKEWMSE" || k == "SKEWSD") {
      const double v = rd.number(1);
      // Tested before the square root, which would turn a negative mean square error into a NaN.
      // Zero is accepted.
      if (v < 0.0) {
        stop_text(ctx, error_at(spec_name, nlines) + ": " + negative_accuracy_text(k, v));
      }
      if (k == "SKEWMSE") set_sd_and_mse(spec.skewsd, spec.skewmse, std::sqrt(v), v);
      else set_sd_and_mse(spec.skewsd, spec.skewmse, v, v * v);
    } else if (k == "BEGYEAR") {
      spec.begyear = rd.integer(1);
    } else if (k == "ENDYEAR") {
      spec.endyear = rd.integer(1);
    } else if (k == "HISTPERIOD") {
      spec.histperiod = rd.integer(1);
    } else if (k == "LOMETHOD") {
      // Upper-cased and cut to four characters, so "fixed" is stored as FIXE. The A_S_SKEW_OPT
      // code is cut in the same way but not upper-cased here. Neither code is checked until
      // finish_spec.
      if (codes != nullptr) codes->low_outlier = code_text(upcase(t2));
    } else if (k == "EMA_CONSTANTS") {
      if (!ema_constants_of(t2, spec.ema_constants))
        stop_text(ctx, rd.where() + " value '" + std::string(t2) + "' is not one of " + enum_codes<EmaConstants>());
    } else if (k == "EMA_CONVERGENCE") {
      if (!ema_convergence_of(t2, spec.ema_convergence))
        stop_text(ctx, rd.where() + " value '" + std::string(t2) + "' is not one of " + enum_codes<EmaConvergence>());
    } else if (k == "LOTHRESH") {
      spec.lothresh = rd.number(1);
    } else if (k == "GAGEBASE") {
      // Values below the floor, zero and negative ones included, are raised to kFlowFloor.
      spec.gagebase = std::max(kFlowFloor, rd.number(1));
    } else if (k == "CSV") {
      if (t2 == "YES") {
        spec.csv = true;
        // Called while the file is still being read, so the callback sees a spec that holds only
        // the lines up to this one. An empty function is allowed.
        if (on_csv) on_csv();
      } else if (upcase(t2) != "NO") {
        add_warning(warnings, spec_name, nlines,
                    concat({"CSV value '", t2,
                            "' is not YES; no CSV file is written (write CSV YES, in upper case, for one)"}));
      }
    } else if (k == "CLT") {
      const double v = rd.number(1);
      spec.clt_pct = v;
      // A positive value switches the setting on and is raised to at least 50: CLT 30 gives 50,
      // CLT 80 stays 80. Zero or a negative value is stored as it is and leaves clt_on as it was.
      if (v > 0.0) {
        spec.clt_on = true;
        spec.clt_pct = std::max(v, 50.0);
      }
    } else if (k == "SITE_NO") {
      // Kept as text, so leading zeros of a station number survive.
      spec.site_no = std::string(value_field_text(t2));
    } else if (k == "RECORD_FLAG") {
      RecordFlagSpan f;
      const std::string kind = upcase(t2);
      if (!record_flag_of(kind, f.flag))
        stop_text(ctx, rd.where() + " value '" + std::string(t2) +
                           "' is not one of " + enum_codes<RecordFlag>());
      f.first_year = rd.integer(2);
      f.last_year = rd.integer(3);
      // Spans are appended, so several RECORD_FLAG lines add up, whereas a repeated single-value
      // keyword replaces what it set before.
      spec.record_flags.push_back(f);
    } else if (kw->kind == Kind::threshold) {
      ThresholdSpec th;
      th.tyr_beg = rd.integer(1);
      th.tyr_end = rd.integer(2);
      th.tl_in = rd.number(3);
      th.tu_in = rd.number(4);
      // Tested before the push, so the list never grows past kMaxThresholds here; the first line
      // beyond it stops the run.
      if (static_cast<int>(spec.thresholds.size()) >= kMaxThresholds) {
        stop_text(ctx, rd.where() + ": more than " + std::to_string(kMaxThresholds) +
                           " threshold lines (the limit is " + std::to_string(kMaxThresholds) + ")");
      }
      spec.thresholds.push_back(th);
    } else {
      // URB/REG, LOHIST, HISYS, HITHRESH, LATITUDE, LONGITUDE: read and ignored.
      (void)rd.number(1);
    }
    // The last such line is noted because its value is the one that remains in the spec, and the
    // plausibility warning below should point to it.
    if (k == "SKEWSD" || k == "SKEWMSE") skew_error_line = nlines;
    // Evaluated after the branches above, since it relies on the sd_option that this very line may
    // have set.
    const bool sd_setting =
        (k == "SDOPT" && spec.sd_option != WeightOption::station) || k == "GENSD" || k == "SDMSE" || k == "SDSD";
    if (sd_setting) {
      if (sd_line == 0) sd_line = nlines;
      const std::string named = k == "SDOPT" ? concat({"SDOPT ", t2}) : std::string(k);
      // A repeated setting is listed once. SDOPT is listed with its value, so two different values
      // both appear.
      if (sd_keywords.find(named) == std::string::npos) {
        if (!sd_keywords.empty()) sd_keywords += ", ";
        sd_keywords += named;
      }
    }
    if (k == "GENSKEW") genskew_given = true;
    if (k == "GENSKEW" || k == "SKEWSD" || k == "SKEWMSE") {
      if (regional_line == 0) regional_line = nlines;
      // A substring search is enough, because none of the three keywords contains another.
      if (regional_keywords.find(k) == std::string::npos) {
        if (!regional_keywords.empty()) regional_keywords += ", ";
        regional_keywords += k;
      }
    }
  }
  // This has to wait for the end of the loop: a SKEWOPT line may follow the GENSKEW line and give
  // the regional skew its weight after all.
  if (regional_line > 0 && spec.skew_option == WeightOption::station) {
    const std::string_view opt = skewopt_given ? "SKEWOPT STATION" : "SKEWOPT STATION (the default)";
    add_warning(warnings, spec_name, regional_line,
                concat({regional_keywords, " given, but ", opt,
                        " gives the regional skew no weight; the fit uses the at-site skew (write SKEWOPT"
                        " WEIGHTED to weight it, GENERALIZED to use it)"}));
  }
  const WeightOption skew_use = spec.skew_option;
  // STATION and GENERALIZED are left out because they do not need the accuracy. skewsd is also set
  // by SKEWMSE, so SKEWMSE 4 is judged here as a standard error of 2.
  if (skew_error_line > 0 && spec.skewsd && *spec.skewsd > kMaxPlausibleSkewSd && skew_use != WeightOption::station &&
      skew_use != WeightOption::generalized) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "the standard error of the regional skew is %.6g (SKEWSD, or the root of SKEWMSE), beyond"
                  " that of any regional skew study (at most about %g); check that it is a standard error"
                  " and not a mean square error or a percentage",
                  *spec.skewsd, kMaxPlausibleSkewSd);
    add_warning(warnings, spec_name, skew_error_line, text);
  }
  if (sd_line > 0 && warnings != nullptr) warn_sd_settings(warnings, spec_name, sd_line, sd_keywords);
  const std::string missing =
      regional_skew_missing(skew_use, skewopt_value, genskew_given, skew_error_line > 0);
  if (!missing.empty()) {
    // This stop comes last, after the warnings above have been added. If no SKEWOPT line was read,
    // skewopt_line is 0 and error_at names the file alone.
    stop_text(ctx, error_at(spec_name, skewopt_line) + ": " + missing);
  }
  return nlines;
}

std::string regional_skew_missing(WeightOption option, std::string_view option_text, bool has_genskew,
                                  bool has_accuracy) {
  // GENERALIZED needs only GENSKEW, since the regional skew replaces the at-site one and nothing
  // is weighted. An unrecognized option is held to the needs of WEIGHTED, as which it is treated.
  const bool needs_accuracy = option == WeightOption::weighted || option == WeightOption::general_var ||
                              option == WeightOption::other;
  // An empty result means nothing is missing. WEIGHTED with GENSKEW but neither SKEWSD nor SKEWMSE
  // goes on, while GENERALIZED with GENSKEW returns here.
  if (option == WeightOption::station || (has_genskew && (has_accuracy || !needs_accuracy))) return {};
  std::string what;
  if (!has_genskew) what = "GENSKEW (the regional skew)";
  if (needs_accuracy && !has_accuracy) {
    if (!what.empty()) what += " and ";
    what += "SKEWSD or SKEWMSE (its standard error or mean square error)";
  }
  std::string opt = concat({"SKEWOPT ", upcase(option_text)});
  std::string does;
  switch (option) {
    case WeightOption::generalized: does = " uses the regional skew in place of the at-site skew"; break;
    case WeightOption::general_var: does = " imposes the regional skew with its mean square error"; break;
    // Falls through so that an unrecognized option also gets the description of WEIGHTED. STATION
    // has returned above and does not reach the switch.
    case WeightOption::other: opt += " (read as WEIGHTED)"; [[fallthrough]];
    default: does = " weights the at-site skew with the regional skew by their mean square errors"; break;
  }
  // Selects the plural wording. SKEWOPT WEIGHTED alone gives "are not given; add the lines" with
  // the example "GENSKEW -0.1 and SKEWSD 0.55"; with GENSKEW present it is "is", "the line" and
  // "SKEWSD 0.55".
  const bool both = !has_genskew && needs_accuracy && !has_accuracy;
  std::string example;
  if (!has_genskew) example = "GENSKEW -0.1";
  if (needs_accuracy && !has_accuracy) example += std::string(example.empty() ? "" : " and ") + "SKEWSD 0.55";
  return concat({opt, does, ", but ", what, both ? " are" : " is", " not given; add ", both ? "the lines" : "the line",
                 " (for example ", example, ", with the values of the station's region), or write SKEWOPT STATION"
                 " to use the at-site skew alone"});
}

std::string negative_accuracy_text(std::string_view keyword, double value) {
  char v[32];
  // Fifteen significant digits show a decimal input as it was typed: -0.3 prints as -0.3, where
  // seventeen would show the rounding of the binary value.
  std::snprintf(v, sizeof v, "%.15g", value);
  char fixed[32];
  std::snprintf(fixed, sizeof fixed, "%.15g", -value);
  return concat({keyword, " ", v, " is negative: ",
                 keyword == "SKEWSD" ? "a standard error" : "a mean square error",
                 " of the regional skew is zero or positive (write ", keyword, " ", fixed, ")"});
}

void finish_spec(Computation& ctx, std::string_view spec_name, const SpecCodes& codes, StationSpec& spec) {
  const std::string file(rtrim(spec_name));
  // An empty code fails this test, so codes must already hold a site method, from a default or
  // from a line of the file. SpecCodes is given no line number, hence the 0 for error_at.
  if (!valid_site_method(codes.site_skew)) {
    stop_text(ctx, error_at(file, 0) + ": A_S_SKEW_OPT code '" + pad_text(codes.site_skew, 4) +
                       "' is not one of B17B, ADJE, EMA");
  }
  // The test also stores the method in the spec when it succeeds.
  if (!low_outlier_method(codes.low_outlier, spec.low_outlier_method)) {
    stop_text(ctx, error_at(file, 0) + ": LOMETHOD code '" + pad_text(codes.low_outlier, 4) +
                       "' is not one of " + low_outlier_codes());
  }
  // Depends on the check above: site_skew_method turns whatever it does not find in the table into
  // ema.
  spec.site_skew_method = site_skew_method(codes.site_skew);
  spec.as_written.a_s_skew_opt = as_written_text(spec.site_skew_method, codes.site_skew);
}

std::vector<std::string_view> spec_keywords() {
  std::vector<std::string_view> names;
  // The views refer to string literals of the constant table, so they stay valid after the
  // function returns.
  for (const Keyword& k : kKeywords) names.push_back(k.name);
  return names;
}

bool ema_constants_of(std::string_view value, EmaConstants& c) {
  // Case does not matter here. An unknown value leaves c unchanged and returns false, which
  // read_spec_file turns into a stop.
  const std::optional<EmaConstants> v = enum_of_code<EmaConstants>(upcase(value));
  if (v) c = *v;
  return v.has_value();
}

bool ema_convergence_of(std::string_view value, EmaConvergence& c) {
  const std::optional<EmaConvergence> v = enum_of_code<EmaConvergence>(upcase(value));
  if (v) c = *v;
  return v.has_value();
}

WeightOption weight_option(std::string_view text) {
  // Trailing blanks are dropped but case is not changed, so callers pass upper-cased text, as
  // read_spec_file does. Unknown text gives other, which lets the caller choose between a warning
  // and the WEIGHTED treatment.
  return enum_of_code<WeightOption>(rtrim(text)).value_or(WeightOption::other);
}


}  // namespace morvelan
