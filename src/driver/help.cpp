/*
 * Prints the program's help text on a stream the caller supplies, choosing one of three pages by a
 * topic word. write_help is the way in: it matches the topic and hands the stream to the writer of
 * that page. The general page and the data-file page are fixed texts, while the keyword page is a
 * fixed introduction followed by a table that is built on each call and printed entry by entry.
 * Parts of that table are composed from the option types' own texts, through codes_or and
 * meanings. Nothing is kept between calls, so pages can be printed in any order and repeatedly.
 */
#include "driver/help.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "morvelan/option_texts.h"

namespace morvelan {

namespace {

// The general page, shown when no topic is given. It names the two topics, keywords and data,
// which write_help matches letter for letter, so a topic added or renamed there has to be changed
// in this text too.
void write_usage(std::ostream& out) {
  // Adjacent literals are joined into one string and streamed as it stands, so a percent sign
  // needs no doubling. Limits, defaults and tolerances such as 999, 0.95 and 1e-10 are typed in
  // here: changing one in the program does not change this page.
  out << "Usage: morvelan [OPTIONS] [SPECFILE | COMMANDFILE.cmd]\n"
         "\n"
         "Flood-frequency analysis of annual peak flows: log-Pearson Type III fitted\n"
         "by the Expected Moments Algorithm, with low-outlier screening (single or\n"
         "multiple Grubbs-Beck test) and 95 % confidence limits of the quantiles.\n"
         "\n"
         "  SPECFILE          a specification file of keyword lines (I names the\n"
         "                    peak data file); the report goes to the same name\n"
         "                    with the extension .out (.csv with CSV YES)\n"
         "  COMMANDFILE.cmd   up to 999 specification-file names, one per line (more\n"
         "                    ends with status 1, naming the first not run); names\n"
         "                    are relative to the working directory\n"
         "  (none)            the program asks for a specification file name\n"
         "\n"
         "Options:\n"
         "  -h, --help [TOPIC]  show this text; TOPIC keywords: every keyword of the\n"
         "                      specification file; TOPIC data: the peak data file\n"
         "  --version           show the program version\n"
         "  --strict            a warning (on the input, or of numerical trouble)\n"
         "                      ends its station as an error (exit status 1);\n"
         "                      without it warnings go to standard error and change\n"
         "                      nothing else\n"
         "  --keep-going        in a batch, a failed station does not end the run;\n"
         "                      the exit status is 1 when any station failed\n"
         "  --out-dir DIR       write the reports and other outputs into DIR instead\n"
         "                      of next to each specification file\n"
         "  --summary FILE      also write a tab-separated table, one line per station\n"
         "                      (status, counts, moments, every quantile, limits,\n"
         "                      trend tests)\n"
         "  --html FILE         also write a study page: one self-contained HTML file\n"
         "                      with a table of every station (sortable, filtered by\n"
         "                      name), each row opening to its plots, frequency rows,\n"
         "                      warnings and files; failed stations with their message\n"
         "  --jobs N            run on N worker threads (default, or 0: the cores\n"
         "                      available): a batch's stations start as workers are\n"
         "                      free, and the workers share each station's test\n"
         "                      candidates; the outputs are the same for every N\n"
         "  --plot FORMAT[,FORMAT]\n"
         "                      also draw the frequency curve with its confidence\n"
         "                      limits and the observations: svg, png or pdf\n"
         "  --json              also write SITE.json, the whole result of a station\n"
         "  --aep LIST          also compute rows at these annual exceedance\n"
         "                      probabilities (e.g. 0.0033,0.001,0.0001), for the\n"
         "                      JSON and the plots; the report is unchanged\n"
         "  --confidence LEVEL  two-sided confidence level of those rows (e.g. 0.90;\n"
         "                      default 0.95); alone: the fifteen standard AEPs\n"
         "  --ema-constants all|exact\n"
         "                      the count n of the small-sample constants of every\n"
         "                      EMA moment update, for every station in place of its\n"
         "                      EMA_CONSTANTS line: all observations (the default),\n"
         "                      or only the exact ones, as the published Bulletin 17C\n"
         "                      examples were computed\n"
         "  --ema-convergence standard|fixed_point\n"
         "                      when every EMA iteration stops, for every station in\n"
         "                      place of its EMA_CONVERGENCE line: at the first step\n"
         "                      of distance 1e-10 or less (the default), or at its\n"
         "                      fixed point, where rounding stops the steps from\n"
         "                      shrinking; with --ema-constants exact it reproduces\n"
         "                      the published Bulletin 17C moments\n"
         "\n"
         "Output files: a station's report, CSV, JSON and plots share one name, SITE,\n"
         "else SITE1 ... SITE9 (the first at which none of them exists), else each\n"
         "is asked for; an existing file is never replaced. Each is written under a\n"
         "hidden temporary name (.SITE.out.XXXXXXXX.part) and appears only when\n"
         "complete: never an empty or cut file, also after a full disk, SIGINT or\n"
         "SIGTERM. The summary appears at the end of the run.\n"
         "\n"
         "Warnings (\"warning: FILE:LINE: text\") go to standard error: a line that\n"
         "looks like a misspelled keyword, a value the program reads differently from\n"
         "what was probably meant (46,500 is read as 46), a second peak for a year,\n"
         "peaks that fall outside the period or outside every perception threshold.\n"
         "\n"
         "Exit status: 0 after a normal run, 1 when an error stopped a station.\n";
}

// One keyword of the specification file as its help entry shows it.
struct KeywordHelp {
  // The pointer members are filled from string literals, which live as long as the program, so
  // they stay valid however the entry is copied or moved.
  const char* name;
  // Owned text, because several entries compose it at run time from codes_or, some with an
  // addition such as " (any case)"; a bare pointer into such a temporary would dangle once the
  // table is built.
  std::string values;
  // An empty string means that no default is shown, as for the keywords that are read and ignored.
  // It must not be null, since write_keywords reads its first character without a check.
  const char* fallback;  // the default
  // Holds its own line breaks, each followed by four blanks, but no indent before the first line
  // and no newline at the end: write_keywords adds both. Typed entries are broken by hand, and
  // only text from meanings is filled by code.
  std::string meaning;
  // A whole line as a user would type it, keyword included. The values of SKEWSD and SKEWMSE
  // belong together: 0.55 squared is 0.3025, so both examples state the same accuracy.
  const char* example;
};

// The codes of an option as its entry lists them: "MGBT, GBT, FIXE or NONE".
template <typename E>
std::string codes_or() {
  // The argument is the joint before the last code only; the earlier codes are parted by commas,
  // as in the list quoted above.
  return enum_codes<E>(" or ");
}

// The meanings of an option's values, "a, b, or c", after `lead`, as an
// entry's text: filled to 76 columns, continuation lines indented by four.
template <typename E>
std::string meanings(std::string_view lead) {
  // The lead is copied first and brings its own trailing blank, since nothing is put between it
  // and the first meaning. The complete sentence is assembled before any filling, so that line
  // breaks can fall within the lead as well as between meanings.
  std::string text(lead);
  const std::span<const EnumText<E>> rows = enum_texts<E>();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The joint is chosen before each value but the first. Three values give "a, b, or c" and two
    // give "a, or b", with the comma kept; a single value gets no joint at all.
    if (i > 0) text += i + 1 == rows.size() ? ", or " : ", ";
    text += rows[i].help;
  }
  // The full stop is added before the filling so that it counts as part of the last word. Added
  // afterwards, it could push a full line to 77 columns.
  text += '.';
  std::string out;
  // Starts at 4, not 0, because write_keywords prints four blanks before the text. The count is of
  // bytes, which equals columns as long as the texts are plain ASCII.
  std::size_t column = 4;
  for (std::size_t b = 0; b < text.size();) {
    // Without a further blank, find returns npos, the largest value of its type, and min turns
    // that into the end of the text. Only a blank ends a word: a newline inside a meaning would
    // count as a letter and upset the column count.
    const std::size_t e = std::min(text.find(' ', b), text.size());
    const std::size_t w = e - b;
    // Nothing has been written before the first word, so it gets neither a blank nor a break,
    // whatever its length.
    if (!out.empty()) {
      // The 1 is the blank that would precede the word. At column 70 a word of 5 still fits, as 70
      // + 1 + 5 is exactly 76, while a word of 6 goes to the next line and ends at column 10. A
      // word longer than 72 is not split; it runs past the margin on a line of its own.
      if (column + 1 + w > 76) {
        out += "\n    ";
        // Back to the width of the indent just written, so continuation lines obey the same margin
        // as the first.
        column = 4;
      } else {
        out += ' ';
        // Counts the blank here; the word is added below for both branches. With the lead
        // "Low-outlier screening: " the first word takes the column from 4 to 15, then the blank
        // makes 16 and the second word 26.
        ++column;
      }
    }
    out.append(text, b, w);
    column += w;
    // Steps over the blank. After the last word this is one past the end of the text, which still
    // ends the loop because the test is "less than".
    b = e + 1;
  }
  return out;
}

// The entries, in the order the page lists them.
std::vector<KeywordHelp> keyword_help() {
  // Where the values come from codes_or, a new code of the option appears in the entry by itself.
  // Its explanation does so only for LOMETHOD, which uses meanings; for SKEWOPT, A_S_SKEW_OPT, the
  // EMA options and RECORD_FLAG it is typed here and must be extended by hand. SKEWOPT and SDOPT
  // list the same codes because both use WeightOption. The defaults are typed texts as well, not
  // read from the settings they describe.
  return {
    {"STATION", "the rest of the line", "blank",
     "Station name: columns 9-80 of the line, centred in the report.", "STATION  Plain Creek near Example"},
    {"I", "path", "the previous station's data file",
     "The peak data file (quote a path that holds blanks; unquoted, the path\n"
     "    ends at a blank).",
     "I plain.txt"},
    {"O", "text", "", "Read and ignored: the report is always named after SITE.spc.", "O plain.out"},
    {"BEGYEAR", "water year", "-99", "First year of the period of analysis.", "BEGYEAR 1955"},
    {"ENDYEAR", "water year", "-99", "Last year of the period of analysis.", "ENDYEAR 2014"},
    {"HISTPERIOD", "number of years", "ENDYEAR - BEGYEAR + 1",
     "Years of historic record, as the report prints it; it does not change\n"
     "    the fit.",
     "HISTPERIOD 160"},
    {"THRESHOLD", "FIRST LAST LOWER UPPER", "none; 1 to 100 lines",
     "The water years FIRST..LAST perceive floods between the flows LOWER and\n"
     "    UPPER. Write 1e20 for no upper threshold, and LOWER 0 (or GAGEBASE) for\n"
     "    gaged years, which see every flood. A later line overrides an earlier\n"
     "    one in the years both cover. Years no line covers are dropped.",
     "THRESHOLD 1955 2014 0 1e20"},
    {"PCPT_THRESH", "FIRST LAST LOWER UPPER", "none", "The same as THRESHOLD.", "PCPT_THRESH 1850 1954 20000 1e20"},
    {"GAGEBASE", "flow", "none (zero)",
     "Gage base: years whose lower threshold is at or below it are systematic,\n"
     "    other covered years historical.",
     "GAGEBASE 0"},
    {"GENSKEW", "number", "none", "Regional (generalized) skew.", "GENSKEW -0.1"},
    {"SKEWSD", "number, 0 or more", "none",
     "Standard error of GENSKEW (sets SKEWMSE to its square). Above 3, beyond\n"
     "    any regional skew study, it draws a warning.",
     "SKEWSD 0.55"},
    {"SKEWMSE", "number, 0 or more", "none", "Mean square error of GENSKEW (sets SKEWSD to its root).",
     "SKEWMSE 0.3025"},
    {"SKEWOPT", codes_or<WeightOption>(), "STATION",
     "How GENSKEW is used. STATION: not at all (the at-site skew); WEIGHTED:\n"
     "    weighted with the at-site skew by their MSEs; GENERALIZED: in place of\n"
     "    the at-site skew; GENERAL/VAR: in place of it, its MSE entering the\n"
     "    confidence limits, whatever its size. Any other text is taken as\n"
     "    WEIGHTED. WEIGHTED and GENERAL/VAR need GENSKEW and SKEWSD (or\n"
     "    SKEWMSE), GENERALIZED needs GENSKEW: a station without them stops.",
     "SKEWOPT WEIGHTED"},
    {"A_S_SKEW_OPT", codes_or<SiteSkewMethod>() + " (upper case)", "ADJE",
     "Mean square error of the at-site skew: ADJE (EMA estimate adjusted to the\n"
     "    Bulletin 17B value), EMA, or the Bulletin 17B formula.",
     "A_S_SKEW_OPT ADJE"},
    {"LOMETHOD", codes_or<LowOutlierMethod>() + " (any case)", "MGBT",
     meanings<LowOutlierMethod>("Low-outlier screening: "),
     "LOMETHOD MGBT"},
    {"LOTHRESH", "flow", "none", "Low-outlier threshold of LOMETHOD FIXE.", "LOTHRESH 500"},
    {"EMA_CONSTANTS", codes_or<EmaConstants>() + " (any case)", "ALL",
     "The count n of the small-sample constants c2 = n/(n-1) and\n"
     "    c3 = n^2/((n-1)(n-2)) by which every EMA moment update corrects the\n"
     "    sums of the exact peaks: ALL observations, or the EXACT ones only (as\n"
     "    the worked examples of Bulletin 17C were computed; the report then\n"
     "    prints a line saying so). Needs at least 3 exact peaks after screening.",
     "EMA_CONSTANTS EXACT"},
    {"EMA_CONVERGENCE", codes_or<EmaConvergence>() + " (any case)", "STANDARD",
     "When every EMA iteration stops. The distance of a step is\n"
     "    (dM)^2/V + (dV)^2/(10 V^2) + (dG)^2/100. STANDARD: at the first step of\n"
     "    distance 1e-10 or less. FIXED_POINT: once a step of 1e-10 or less was\n"
     "    reached, at a step of distance 0 or after 20 steps none shorter than the\n"
     "    shortest so far (rounding stops it there); the report then prints a\n"
     "    line saying so. Both: from the 1001st iterate each is averaged with the\n"
     "    five before it (cycling correction), and the station stops after 20001.",
     "EMA_CONVERGENCE FIXED_POINT"},
    {"CLT", "percent", "off",
     "Censor the left tail: thresholds are raised to this percentile of the\n"
     "    systematic peaks. A value above 0 and below 50 gives 50; 0 leaves it off.",
     "CLT 60"},
    {"CSV", "YES (upper case)", "no CSV file", "Also write the CSV file SITE.csv.", "CSV YES"},
    {"SDOPT", codes_or<WeightOption>(), "STATION",
     "Option of a regional standard deviation: read, changes no result (a\n"
     "    value other than STATION, and GENSD, SDSD, SDMSE, draw a warning).",
     "SDOPT STATION"},
    {"GENSD", "number", "none", "Regional standard deviation: read, changes no result.", "GENSD 0.25"},
    {"SDSD", "number", "none", "Standard error of GENSD: read, changes no result.", "SDSD 0.1"},
    {"SDMSE", "number", "none", "Mean square error of GENSD: read, changes no result.", "SDMSE 0.01"},
    {"SITE_NO", "site number", "none",
     "The gage's site number (morvelan-import writes it); shown in the JSON\n"
     "    document and the summary table, changes no result.",
     "SITE_NO 03335500"},
    {"RECORD_FLAG", codes_or<RecordFlag>() + ", FIRST LAST", "none",
     "The water years FIRST..LAST carry peaks affected by regulation or\n"
     "    diversion, by urbanization (or mining, channelization...), or estimated\n"
     "    (morvelan-import writes them from the NWIS peak codes 5/6, C and 2);\n"
     "    shown in the JSON document and the summary table, changes no result.",
     "RECORD_FLAG REGULATION 1950 2014"},
    {"URB/REG", "number", "", "Read and ignored.", "URB/REG 0"},
    {"LOHIST", "number", "", "Read and ignored.", "LOHIST 0"},
    {"HISYS", "number", "", "Read and ignored.", "HISYS 0"},
    {"HITHRESH", "number", "", "Read and ignored.", "HITHRESH 0"},
    {"LATITUDE", "number", "", "Read and ignored.", "LATITUDE 39.0"},
    {"LONGITUDE", "number", "", "Read and ignored.", "LONGITUDE -76.7"},
  };
}

// The rules for reading a line come first because they hold for all the entries below and are not
// repeated in them.
void write_keywords(std::ostream& out) {
  // The comma rule stands in all three pages, here as 1,000 read as 1 and in the general page as
  // 46,500 read as 46, so a change to how numbers are read touches each of them. The reference to
  // "morvelan --help data" relies on the topic name in write_help.
  out << "Specification file (SITE.spc): one keyword line per setting.\n"
         "\n"
         "A line is read up to column 80; its words are separated by blanks (a tab\n"
         "is part of a word). The first word is the keyword, in any case; a line\n"
         "whose first word is no keyword is a comment (a word near a keyword draws\n"
         "a warning). A number may carry an E or D exponent; a value ends at a\n"
         "comma, slash or semicolon, so 1,000 is read as 1. When two lines set the\n"
         "same value, the later one wins. Flows are in the units of the data file\n"
         "(cubic feet per second for NWIS records); years are water years (see\n"
         "\"morvelan --help data\"). Lines after the 1000th are not read; a station\n"
         "without an I line reads the data file of the previous station of the run.\n";
  // The table is a temporary that the range-for keeps alive until the loop ends, so the reference
  // and the strings behind it stay valid. Entries are printed in table order, without sorting.
  for (const KeywordHelp& k : keyword_help()) {
    // The leading newline makes the blank line between entries, and also the one after the
    // introduction, which ends with a single newline.
    out << '\n' << k.name << ' ' << k.values;
    // The first character tells whether there is a default. CLT gives "CLT percent    (default:
    // off)", while O, with an empty default, gives just "O text".
    if (*k.fallback != '\0') out << "    (default: " << k.fallback << ')';
    out << '\n';
    // These four blanks are the ones meanings allows for in its starting column; a different
    // indent here needs the same change there, and in the breaks typed into the table.
    out << "    " << k.meaning << '\n';
    out << "    Example: " << k.example << '\n';
  }
}

// The page on the peak data file. Its rules on thresholds, GAGEBASE and the period of analysis are
// told again from the side of the peaks, so they have to agree with the keyword entries of those
// names.
void write_data(std::ostream& out) {
  // The sample lines show both open ends of an interval: a lower bound of 0 for a peak known only
  // to be small, and 1e20 for one without an upper limit, the same notation as in THRESHOLD. The
  // limits 20,000 and 1e-99 are typed text and do not follow the program's constants.
  out << "Peak data file (named by I in the specification file): one line per year.\n"
         "\n"
         "  Q YEAR FLOW            the annual peak of water YEAR\n"
         "  QINT YEAR LOWER UPPER  a peak known only to lie between LOWER and UPPER\n"
         "\n"
         "  Q 1955 26500\n"
         "  QINT 1956 0 1200       less than 1200 (a peak below the recording limit)\n"
         "  QINT 1957 8000 1e20    greater than 8000\n"
         "\n"
         "YEAR is the water year: 1 October to 30 September, named by the calendar\n"
         "year in which it ends (a peak of 12 December 1955 belongs to 1956). Flows\n"
         "are in any one unit (cubic feet per second for NWIS records); the report\n"
         "prints them in that unit. A zero flow is allowed; a negative flow is read as\n"
         "a zero flow (with a warning), and a positive flow below 1e-99 (the smallest\n"
         "flow the analysis represents) is an error. The keyword may be in any case;\n"
         "the words of a line are separated by blanks (a tab is part of a word, so\n"
         "Q<TAB>1955<TAB>26500 is a comment); a value ends at a comma, slash or\n"
         "semicolon, so write 46500, not 46,500. Every other line is a comment. At\n"
         "most 20,000 Q and QINT lines; a file without any is an error.\n"
         "\n"
         "A later line for a year replaces the earlier one (a warning names the line\n"
         "it replaces). Peaks outside BEGYEAR..ENDYEAR are not used; peaks in years\n"
         "that no THRESHOLD covers are dropped. A year whose THRESHOLD lower bound is\n"
         "at or below GAGEBASE is systematic; a peak in another covered year is\n"
         "historic, and a historic peak below its year's lower threshold becomes a\n"
         "censored year. A systematic year without a peak is reported as missing\n"
         "data.\n"
         "\n"
         "An NWIS annual-peak download (RDB) is not a data file: convert it with\n"
         "morvelan-import, which writes SITE.spc and SITE.txt (see the README).\n";
}

}  // namespace

// The result says only whether the topic is known; whether the stream accepted the text is for the
// caller to ask of the stream. Topics are compared exactly, so "Keywords" or "data " with a
// trailing blank is unknown.
bool write_help(std::ostream& out, std::string_view topic) {
  if (topic.empty()) {
    write_usage(out);
  } else if (topic == "keywords") {
    write_keywords(out);
  } else if (topic == "data") {
    write_data(out);
  } else {
    // Nothing has been written at this point, so the caller can print a message of its own, on
    // this stream or another, without half a page before it.
    return false;
  }
  return true;
}

}  // namespace morvelan
