#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "probe/probe.h"

using namespace morvelan;
using namespace morvelan::probe;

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
  try {
    while (std::getline(std::cin, line)) {
      std::istringstream is(line);
      std::string name;
      if (!(is >> name) || name[0] == '#') continue;
      if (name == "help") {
        for (const auto& e : reg) std::cout << e.name << ' ' << e.usage << '\n';
        continue;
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
        continue;
      }
      if (bad || (entry->nargs >= 0 && static_cast<int>(args.size()) != entry->nargs)) {
        std::cout << "error: usage: " << entry->name << ' ' << entry->usage << '\n';
        continue;
      }
      std::vector<double> res = entry->fn(ctx, args);
      for (size_t i = 0; i < res.size(); ++i) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", res[i]);
        std::cout << (i ? " " : "") << buf;
      }
      std::cout << '\n';
    }
  } catch (const RunStop& stop) {
    std::cout.flush();
    return stop.status();
  }
  return 0;
}
