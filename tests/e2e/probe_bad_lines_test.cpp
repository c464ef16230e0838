// The probe answers every line, bad ones included (non-finite and huge
// arguments, integer arguments out of range, fatal error-reporter calls),
// and goes on to the next line; it never aborts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kBinary = MORVELAN_BINARY_DIR;

struct ProbeRun {
  int status = -1;
  std::vector<std::string> lines;
};

// Runs the probe on `input` (kept in e2e-work/probe-<tag>/, one directory
// per test so that tests can run in parallel).
ProbeRun run_probe(const std::string& input, const std::string& tag) {
  const fs::path dir = kBinary / "e2e-work" / ("probe-" + tag);
  fs::create_directories(dir);
  const fs::path in = dir / "input.txt";
  std::ofstream(in) << input;
  std::string cmd = "'";
  cmd += (kBinary / "morvelan-probe").string();
  cmd += "' < '";
  cmd += in.string();
  cmd += "' 2>&1";
  ProbeRun r;
  std::FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::string cur;
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c == '\n') {
      r.lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(c));
    }
  }
  const int rc = pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

TEST(ProbeBadLines, EveryLineIsAnsweredAndTheProbeGoesOn) {
  const struct {
    const char* line;
    const char* answer;  // the full answer line, an "error: ..." prefix, or "*": any value line
  } cases[] = {
      // digamma has a pole at 0 (the error reporter's abort) and psi(inf) = inf.
      {"dpsi inf", "inf"},
      {"dpsi nan", "nan"},
      {"dpsi 0", "error: dpsi stopped: DPSI    X IS 0"},
      // The p-value integrand at a NaN probability level: no exception escapes.
      {"fggb 10 1 0.5 -nan", "nan"},
      {"fggb 10 1e300 0.5 0.5", "error: usage: fggb"},
      // n + 1 - r at the end of the int range (a signed overflow, found by
      // the sanitizer build).
      {"fggb 2147483647 1 0.5 0.5", "*"},
      // AS 63 domain: NaN and infinite shapes are ifault 1, a NaN x ifault 2;
      // shapes so large that the series cannot converge give NaN, ifault 3.
      {"betain 0.5 nan 3", "0.5 1"},
      {"betain 0.5 2 inf", "0.5 1"},
      {"betain nan 2 3", "nan 2"},
      {"betain 0.5 1e300 1e300", "nan 3"},
      {"betain 0.5 2 3", "0.6875 0"},  // I_1/2(2, 3) = 11/16
      {"mseg 1e300 0.1", "error: usage: mseg"},
      {"ggbcritp inf 1 0.5", "error: usage: ggbcritp"},
      {"choose nan 2", "error: usage: choose"},
      {"choose 2147483647 -3", "*"},  // n - k beyond the int range (found by the sanitizer build)
      {"choose 3 5", "error: choose stopped:  ERROR IN CHOOSE: (N,K) "},
      {"choose 5 2", "10"},
      {"dfac -1e10", "error: usage: dfac"},
      {"var_mom 2147483647 1 2 3 0 1 0.5", "error: usage: var_mom"},
      {"nosuchroutine 1", "error: unknown routine nosuchroutine"},
      {"dpsi 1 2", "error: usage: dpsi"},
      {"dpsi x", "error: usage: dpsi"},
  };
  std::string input;
  for (const auto& c : cases) {
    input += c.line;
    input += "\necho_marker\n";
  }
  const ProbeRun r = run_probe(input, "lines");
  EXPECT_EQ(r.status, 0);
  // Each case's answer is the last line before the marker's own answer.
  std::vector<std::string> answers;
  for (std::size_t i = 0; i < r.lines.size(); ++i) {
    if (r.lines[i] == "error: unknown routine echo_marker") answers.push_back(i > 0 ? r.lines[i - 1] : "");
  }
  ASSERT_EQ(answers.size(), std::size(cases)) << "every line answered";
  for (std::size_t k = 0; k < answers.size(); ++k) {
    const std::string want = cases[k].answer;
    if (want == "*") {
      EXPECT_FALSE(answers[k].empty() || answers[k].rfind("error: ", 0) == 0) << cases[k].line << " -> " << answers[k];
    } else if (want.rfind("error: ", 0) == 0) {
      EXPECT_EQ(answers[k].rfind(want, 0), 0u) << cases[k].line << " -> " << answers[k];
    } else {
      EXPECT_EQ(answers[k], want) << cases[k].line;
    }
  }
}

TEST(ProbeBadLines, FatalReporterCallAndOverlongLine) {
  std::string input = "xerror 1 2\n";
  input.append(70000, '7');
  input += "\ndpsi 1\n";
  const ProbeRun r = run_probe(input, "fatal");
  EXPECT_EQ(r.status, 0);
  ASSERT_GE(r.lines.size(), 3u);
  const std::size_t n = r.lines.size();
  EXPECT_EQ(r.lines[n - 3], "error: xerror stopped: PROBE MESSAGE");
  EXPECT_EQ(r.lines[n - 2], "error: line longer than 65536 bytes");
  EXPECT_EQ(r.lines[n - 1], "-0.57721566490153287");  // psi(1) = -Euler's constant
}

}  // namespace
