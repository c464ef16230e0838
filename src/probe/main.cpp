// morvelan-probe: answers each line "NAME ARG..." of standard input with the
// routine's results, or with one "error: ..." line, and goes on.
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "input/line_reader.h"
#include "probe/probe.h"

using namespace morvelan;
using namespace morvelan::probe;

namespace {

// Answers one line: the results, or one "error: ..." line. A routine that
// stops the run (an error-reporter abort, a RunStop) or throws answers with
// an error line too; the next line is read as usual.
void answer(Context& ctx, const ProbeRegistry& reg, const std::string& line) {
  std::istringstream is(line);
  std::string name;
  if (!(is >> name) || name[0] == '#') return;
  if (name == "help") {
    for (const auto& e : reg) std::cout << e.name << ' ' << e.usage << '\n';
    return;
  }
  std::vector<double> args;
  std::string tok;
  bool bad = false;
  while (is >> tok) {
    try {
      size_t pos = 0;
      args.push_back(std::stod(tok, &pos));
      if (pos != tok.size()) bad = true;
    } catch (...) {
      bad = true;
    }
  }
  const ProbeEntry* entry = nullptr;
  for (const auto& e : reg)
    if (e.name == name) entry = &e;
  if (!entry) {
    std::cout << "error: unknown routine " << name << '\n';
    return;
  }
  if (bad || (entry->nargs >= 0 && static_cast<int>(args.size()) != entry->nargs)) {
    std::cout << "error: usage: " << entry->name << ' ' << entry->usage << '\n';
    return;
  }
  std::vector<double> res;
  try {
    res = entry->fn(ctx, args);
  } catch (const RunStop& stop) {
    std::cout << "error: " << entry->name << " stopped: " << stop.what() << '\n';
    return;
  } catch (const std::invalid_argument& e) {
    std::cout << "error: usage: " << entry->name << ' ' << entry->usage << " (" << e.what() << ")\n";
    return;
  } catch (const std::exception& e) {
    std::cout << "error: " << entry->name << ": " << e.what() << '\n';
    return;
  }
  for (size_t i = 0; i < res.size(); ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", res[i]);
    std::cout << (i ? " " : "") << buf;
  }
  std::cout << '\n';
}

}  // namespace

int main() {
  ProbeRegistry reg;
  register_numerics_probes(reg);
  register_p3_probes(reg);
  register_ema_probes(reg);
  register_lowout_probes(reg);
  register_plotpos_probes(reg);
  register_tdist_probes(reg);
  register_fit_probes(reg);

  Context ctx(std::cout, std::cin);
  std::string line;
  for (;;) {
    const LineStatus st = read_line_bounded(std::cin, line, kMaxInputLineBytes);
    if (st == LineStatus::end) break;
    if (st == LineStatus::read_error) {
      std::cout << "error: reading standard input failed\n";
      break;
    }
    if (st == LineStatus::too_long) {
      // The rest of the over-long line is skipped.
      std::cout << "error: line longer than " << kMaxInputLineBytes << " bytes\n";
      std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      continue;
    }
    answer(ctx, reg, line);
  }
  std::cout.flush();
  return std::cout ? 0 : 1;
}
