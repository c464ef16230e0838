// The console text of every diagnostic, and the error reporter's message
// table (XERSAV, XERPRT and the message summary of the SLATEC package with
// its default control values).
#include "support/diagnostics.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <ostream>

#include "support/console.h"
#include "support/fortran_format.h"

namespace morvelan {

namespace {

using K = DiagnosticKind;

std::string line(std::initializer_list<ConsoleItem> items) { return console_text(items) + '\n'; }

// A diagnostic's numbers are all doubles; counts and codes go back to integers here so that ci
// picks the integer form. A fraction is cut toward zero.
long long as_int(double v) { return static_cast<long long>(v); }

std::string i10(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10lld", v);
  return buf;
}

// One line through XERPRT: a blank carriage-control character, then text.
std::string xerprt(std::string_view text) { return ' ' + std::string(text) + '\n'; }

// Enters the message in the table; returns its occurrence count, 0 when
// the table is full (the overflow count is incremented instead). The table
// keeps the first 20 characters blank-padded, so texts that differ only by
// trailing blanks within those 20 characters are the same message.
int xersav(XerrorState& st, std::string_view msg, int nerr, int level) {
  std::string head(msg.substr(0, 20));
  head.resize(20, ' ');
  for (int i = 0; i < st.ntable; ++i) {
    XerrorEntry& e = st.table[i];
    // Text, number and level must all agree, so the same text under another number or level has
    // its own entry, counted from 1.
    if (e.message == head && e.nerr == nerr && e.level == level) return ++e.count;
  }
  // Entries fill from the front and a full table replaces none, so a message new to it returns 0
  // at each occurrence until a summary clears the table.
  if (st.ntable < static_cast<int>(st.table.size())) {
    st.table[st.ntable++] = XerrorEntry{head, nerr, level, 1};
    return 1;
  }
  ++st.overflow;
  return 0;
}

// The message summary table, which it then clears.
std::string reporter_summary(XerrorState& st) {
  std::string out = "0          ERROR MESSAGE SUMMARY\n";
  out += " MESSAGE START             NERR     LEVEL     COUNT\n";
  for (int i = 0; i < st.ntable; ++i) {
    const XerrorEntry& e = st.table[i];
    std::string text = e.message;
    text.resize(20, ' ');
    out += ' ' + text + i10(e.nerr) + i10(e.level) + i10(e.count) + '\n';
  }
  if (st.overflow != 0) out += "0OTHER ERRORS NOT INDIVIDUALLY TABULATED=" + i10(st.overflow) + '\n';
  out += " \n";
  // Only the entries and their counters are reset; the control values stay. A once-only warning
  // that comes after a summary counts as new and is printed again.
  st.table = {};
  st.ntable = 0;
  st.overflow = 0;
  return out;
}

// A message: counted, and printed unless a warning has been printed often
// enough (level -1 once, level 0 max_print times).
std::string reporter_message(XerrorState& st, std::string_view msg, int nerr, int level) {
  // Set before the skip test, so the current number also follows messages that are counted but not
  // printed.
  st.current_nerr = nerr;
  const int count = xersav(st, msg, nerr, level);
  // With max_print at 10, a level 0 message is printed for counts 1 to 10 and dropped from the
  // 11th. A count of 0, from a full table, meets neither condition, so that message is printed at
  // each occurrence.
  const bool skip = (level == -1 && count > 1) || (level == 0 && count > st.max_print);
  if (skip) return {};
  std::string out = xerprt("");
  switch (level) {
    case -1: out += xerprt("WARNING MESSAGE...THIS MESSAGE WILL ONLY BE PRINTED ONCE."); break;
    case 0: out += xerprt("WARNING IN..."); break;
    case 1: out += xerprt("RECOVERABLE ERROR IN..."); break;
    default: out += xerprt("FATAL ERROR IN..."); break;
  }
  // A text of 100 characters gives a line of 72 and one of 28; an empty text gives no line.
  for (std::size_t pos = 0; pos < msg.size(); pos += 72) out += xerprt(msg.substr(pos, 72));
  out += " ERROR NUMBER =" + i10(nerr) + '\n';
  return out;
}

}  // namespace

// Each kind reads its numbers by fixed position, so whoever records one must supply as many
// values, in the same order, as its case uses. Formatting a reporter message or abort also changes
// the reporter, so format each occurrence once.
std::string console_text(const Diagnostic& d, XerrorState& reporter) {
  const std::vector<double>& x = d.numbers;
  switch (d.kind) {
    case K::tnc_cdf_series: return line({ci("TROUBLE IN FP_TNC_CDF:TP,NU,DELTA"), ci(x[0]), ci(x[1]), ci(x[2])});
    case K::tnc_icdf_search:
      return line({ci("ERROR IN FP_TNC_ICDF"), ci(as_int(x[0])), ci(x[1]), ci(x[2]), ci(x[3])});
    case K::beta_icdf_status: return line({ci(" ERROR IN CDFBET/FP_B_ICDF"), ci(as_int(x[0]))});
    case K::gser_negative_x: return line({ci("GSER: X < 0"), ci(x[0]), ci(" A"), ci(x[1])});
    case K::gser_iterations: return line({ci("GSER: A,X,ITMAX"), ci(x[0]), ci(x[1]), ci(as_int(x[2]))});
    case K::gcf_iterations:
      return line({ci("GCF: A,X,ITMAX"), ci(x[0]), ci(x[1]), ci(as_int(x[2]))}) +
             line({ci("A too large, ITMAX too small")});
    case K::gammp_negative_x: return line({ci("GAMMP: X < 0")});
    case K::gammp_domain: return line({ci("GAMMP: A "), ci(x[0]), ci(" X "), ci(x[1])});
    case K::dgamdf_shape: return line({ci("DGAMDF:  A = "), ci(x[0])});
    case K::singular_matrix: return line({ci("SINGULAR MATRIX (DLINRG)")});
    case K::singular_matrix_inverse: return line({ci("SINGULAR MATRIX (DLINRG)b")});
    case K::p3_zero_beta: return line({ci("INVALID PARAMETERS;  BETA = 0")});
    case K::ema_no_convergence: return line({ci(" failure to converge in p3_mom")});
    case K::quantile_variance: {
      std::string out = line({ci("============")});
      out += line({ci("sypf:"), ci(x[0]), ci(x[1])});
      out += line({ci("mc"), ci(x[2]), ci(x[3]), ci(x[4])});
      out += line({ci("tl"), ci(x[5]), ci(x[6])});
      out += line({ci("tu"), ci(x[7]), ci(x[8])});
      out += line({ci("rmse"), ci(x[9])});
      out += line({ci("q"), ci(x[10])});
      out += line({ci("jacq2"), ci(x[11]), ci(x[12]), ci(x[13])});
      // The nine values from x[14] on are stored by columns: the first row printed takes x[14],
      // x[17] and x[20], the last x[16], x[19] and x[22], so this kind needs 23 numbers.
      for (int r = 0; r < 3; ++r) out += line({ci("s_mc "), ci(x[14 + r]), ci(x[17 + r]), ci(x[20 + r])});
      out += line({ci("============")});
      return out;
    }
    case K::reporter_message:
      return reporter_message(reporter, d.text, static_cast<int>(x[0]), static_cast<int>(x[1]));
    case K::reporter_invalid: return xerprt("FATAL ERROR IN...") + xerprt("XERROR -- INVALID INPUT");
    case K::reporter_abort: return xerprt(d.text) + reporter_summary(reporter);
    case K::normal_quantile_domain: {
      const FmtArg value(x[0]);
      // One field and one value give a single line, which front() takes; 1.5 becomes
      // 0.15000000E+01 after one blank.
      const std::string buf = fortran_format("(e15.8)", std::span<const FmtArg>(&value, 1)).front();
      return std::string(" ***** FATAL ERROR--THE FIRST  INPUT ARGUMENT TO THE NORPPF SUBROUTINE IS OUTSIDE "
                         "THE ALLOWABLE (0,1) INTERVAL *****\n") +
             " ***** THE VALUE OF THE ARGUMENT IS " + buf + " *****\n";
    }
    case K::beta_fatal: return "\nCDFBET - Fatal error!\n" + d.text + '\n';
    case K::beta_inc_fatal: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "  IERR = %8d", static_cast<int>(x[0]));
      return std::string("\nBETA_INC - Fatal error!\n") + buf + '\n';
    }
    case K::ema_iterate: return line({ci(as_int(x[0])), ci(x[1]), ci(x[2]), ci(x[3]), ci(x[4])});
    case K::ema_cycling: {
      char field[64];
      std::snprintf(field, sizeof field, "%10.3f", x[1]);
      const std::string mean = std::string(" -- M_{i} ") + field + '\n';
      const std::string notice = line({ci("(EMA): Convergence criteria not met, i = "), ci(as_int(x[0]))}) +
                                 line({ci(" -- Cycling likely: Correction implemented")}) + mean + mean;
      return notice + notice + notice;  // one for each of the three components
    }
    case K::ci_small_nu:
      return line({ci("warning: ci_ema_m3")}) + line({ci("  estimated nu too small"), ci(x[0])}) +
             line({ci("  value replaced with   "), ci(x[1])});
    case K::screening_too_few: return line({ci("inadequate data for grubbs-beck test"), ci(as_int(x[0]))});
    case K::ggbcritp_invalid:
      return line({ci(" INVALID INPUT DATA/GGBCRITP (N,R): "), ci(as_int(x[0])), ci(as_int(x[1]))});
    case K::input_notice: {
      std::ostringstream out;
      // x[1] to x[4] hold base-10 logarithms and are printed as the powers themselves: 2.0 appears
      // as 100.00. write_fmt ends every line of the layout, the last included, so no newline is
      // added.
      write_fmt(out,
                "(78('*'),//,' *** Check for error in input data ***',/,"
                "'  Zero flow or missing data in systematic record',/,'==> (WY,Ql,Qu,Tl,Tu)',i8,4f15.2)",
                {as_int(x[0]), std::pow(10.0, x[1]), std::pow(10.0, x[2]), std::pow(10.0, x[3]), std::pow(10.0, x[4])});
      return out.str();
    }
    case K::stop: return d.text + '\n';
  }
  return {};
}

// The view points at a literal or, for a reporter message, into d.text, so it must not outlive d.
// For the other kinds the values are left out, so repeated events of one kind give the same line.
std::string_view trouble_line(const Diagnostic& d) {
  switch (d.kind) {
    case K::tnc_cdf_series: return "TROUBLE IN FP_TNC_CDF";
    case K::tnc_icdf_search: return "ERROR IN FP_TNC_ICDF";
    case K::beta_icdf_status: return "ERROR IN CDFBET/FP_B_ICDF";
    case K::gser_negative_x: return "GSER: X < 0";
    case K::gser_iterations: return "GSER: A,X,ITMAX";
    case K::gcf_iterations: return "GCF: A,X,ITMAX";
    case K::gammp_negative_x: return "GAMMP: X < 0";
    case K::gammp_domain: return "GAMMP: A X";
    case K::dgamdf_shape: return "DGAMDF: A";
    case K::singular_matrix:
    case K::singular_matrix_inverse: return "SINGULAR MATRIX (DLINRG)";
    case K::p3_zero_beta: return "INVALID PARAMETERS; BETA = 0";
    case K::ema_no_convergence: return "failure to converge in p3_mom";
    case K::quantile_variance: return "sypf: quantile variance not positive";
    case K::reporter_message: return d.text;
    default: return {};
  }
}

void Diagnostics::record(Diagnostic d) {
  d.where = where;
  // The text is formatted before d is moved into the list. With no console it is not formatted at
  // all, so the reporter's counts and table then stay as they were.
  if (console_) *console_ << console_text(d, reporter);
  items_.push_back(std::move(d));
}

void Diagnostics::keep(std::span<const Diagnostic> ds) {
  const std::vector<Diagnostic> copy(ds.begin(), ds.end());  // ds may lie in items_
  for (Diagnostic d : copy) {
    // Clearing the flag makes a later repeat of these skip the console too; where is left as the
    // other computation set it.
    d.console = false;
    items_.push_back(std::move(d));
  }
}

void Diagnostics::repeat(std::span<const Diagnostic> ds) {
  const std::vector<Diagnostic> copy(ds.begin(), ds.end());  // ds may lie in items_
  for (Diagnostic d : copy) {
    d.where = where;
    // Diagnostics that came in through keep are added again but stay off the console.
    if (console_ && d.console) *console_ << console_text(d, reporter);
    items_.push_back(std::move(d));
  }
}

// When true, the console text can depend on the reporter's counts, so the diagnostics do not suit
// repeat: a tabulated level -1 message printed the first time would be dropped the second. An
// empty span gives false.
bool involves_reporter(std::span<const Diagnostic> ds) {
  for (const Diagnostic& d : ds)
    if (d.kind == K::reporter_message || d.kind == K::reporter_invalid || d.kind == K::reporter_abort)
      return true;
  return false;
}

void Diagnostics::flush() {
  if (console_) console_->flush();
}

}  // namespace morvelan
