// SLATEC error package with its default control values (control flag 2:
// recoverable errors are fatal; output on the error-message unit, the
// console; a message printed at most ten times).
#include "support/xerror.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "support/trouble.h"

namespace morvelan {

namespace {

// One line through XERPRT: a blank carriage-control character, then text.
void xerprt(Context& ctx, std::string_view text) { ctx.out << ' ' << text << '\n'; }

std::string i10(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10lld", v);
  return buf;
}

// Enters the message in the table; returns its occurrence count, 0 when
// the table is full (the overflow count is incremented instead). The table
// keeps the first 20 characters blank-padded, so texts that differ only by
// trailing blanks within those 20 characters are the same message.
int xersav(XerrorState& st, std::string_view msg, int nerr, int level) {
  std::string head(msg.substr(0, 20));
  head.resize(20, ' ');
  for (int i = 0; i < st.ntable; ++i) {
    XerrorEntry& e = st.table[i];
    if (e.message == head && e.nerr == nerr && e.level == level) return ++e.count;
  }
  if (st.ntable < static_cast<int>(st.table.size())) {
    st.table[st.ntable++] = XerrorEntry{head, nerr, level, 1};
    return 1;
  }
  ++st.overflow;
  return 0;
}

[[noreturn]] void abort_run(Context& ctx, std::string_view abort_line, std::string_view why) {
  xerprt(ctx, abort_line);
  xerror_summary(ctx);
  ctx.out.flush();
  throw RunStop(std::string(why), 1);
}

}  // namespace

void xerror_summary(Context& ctx) {
  XerrorState& st = ctx.xerr;
  ctx.out << "0          ERROR MESSAGE SUMMARY\n";
  ctx.out << " MESSAGE START             NERR     LEVEL     COUNT\n";
  for (int i = 0; i < st.ntable; ++i) {
    const XerrorEntry& e = st.table[i];
    std::string text = e.message;
    text.resize(20, ' ');
    ctx.out << ' ' << text << i10(e.nerr) << i10(e.level) << i10(e.count) << '\n';
  }
  if (st.overflow != 0) ctx.out << "0OTHER ERRORS NOT INDIVIDUALLY TABULATED=" << i10(st.overflow) << '\n';
  ctx.out << " \n";
  st.table = {};
  st.ntable = 0;
  st.overflow = 0;
}

void xerror(Context& ctx, std::string_view msg, int nerr, int level) {
  XerrorState& st = ctx.xerr;
  if (msg.empty() || nerr == 0 || level < -1 || level > 2) {
    xerprt(ctx, "FATAL ERROR IN...");
    xerprt(ctx, "XERROR -- INVALID INPUT");
    abort_run(ctx, "JOB ABORT DUE TO FATAL ERROR.", "XERROR -- INVALID INPUT");
  }
  st.current_nerr = nerr;
  note_trouble(ctx, msg);
  const int count = xersav(st, msg, nerr, level);

  const bool skip = (level == -1 && count > 1) || (level == 0 && count > st.max_print);
  if (!skip) {
    xerprt(ctx, "");
    switch (level) {
      case -1: xerprt(ctx, "WARNING MESSAGE...THIS MESSAGE WILL ONLY BE PRINTED ONCE."); break;
      case 0: xerprt(ctx, "WARNING IN..."); break;
      case 1: xerprt(ctx, "RECOVERABLE ERROR IN..."); break;
      default: xerprt(ctx, "FATAL ERROR IN..."); break;
    }
    for (std::size_t pos = 0; pos < msg.size(); pos += 72) xerprt(ctx, msg.substr(pos, 72));
    ctx.out << " ERROR NUMBER =" << i10(nerr) << '\n';
  }
  if (level <= 0) return;
  abort_run(ctx, level == 1 ? "JOB ABORT DUE TO UNRECOVERED ERROR." : "JOB ABORT DUE TO FATAL ERROR.", msg);
}

}  // namespace morvelan
