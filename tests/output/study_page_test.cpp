// The study page of the C++ API: the example stations and a failure, their
// rows against the reports' figures, the page self-contained with ids
// unique across every station's plots, hostile texts kept as text, the
// status of numerical trouble, and the page published whole without
// replacing a file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "morvelan/morvelan.h"
#include "example_results.h"
#include "test_files.h"

namespace morvelan {
namespace {

namespace fs = std::filesystem;
using test::kSourceDir;
using test::read_file;

const char* const kExamples[] = {"plain", "historical", "zeroflow", "regional"};

StationResult example(const std::string& name) { return test::example_result(name); }

std::string report_of(const StationResult& r) {
  std::ostringstream out;
  write_report(r, out);
  return out.str();
}

// The texts between `open` and the next `close` after it, each with the
// text of `open`'s match up to its end: the parts of a page (a row, a cell,
// a script block) found by plain search, since std::regex recurses once per
// character of a lazy repeat and a station's plot runs to megabytes.
struct Element {
  std::string head;  // from the end of `open` to the first '>' (attributes)
  std::string body;  // from after that '>' to `close`
};
std::vector<Element> elements(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<Element> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const std::size_t head = at + open.size();
    const std::size_t gt = text.find('>', head);
    if (gt == std::string::npos) break;
    const std::size_t end = text.find(close, gt + 1);
    if (end == std::string::npos) break;
    out.push_back({text.substr(head, gt - head), text.substr(gt + 1, end - gt - 1)});
    at = end + close.size();
  }
  return out;
}

// The number that opens `head` after `prefix` (`id="r12"` -> 12), or -1.
int id_number(const std::string& head, const std::string& prefix) {
  if (head.rfind(prefix, 0) != 0) return -1;
  std::size_t digits = 0;
  while (prefix.size() + digits < head.size() && std::isdigit(static_cast<unsigned char>(head[prefix.size() + digits])))
    ++digits;
  if (digits == 0 || prefix.size() + digits >= head.size() || head[prefix.size() + digits] != '"') return -1;
  return std::stoi(head.substr(prefix.size(), digits));
}

// The table's rows: id -> the texts of its cells (tags removed).
std::map<int, std::vector<std::string>> table_rows(const std::string& page) {
  std::map<int, std::vector<std::string>> rows;
  static const std::regex tag("<[^>]*>");
  for (const Element& row : elements(page, "<tr ", "</tr>")) {
    const int k = id_number(row.head, "id=\"r");
    if (k < 0) continue;
    std::vector<std::string>& cells = rows[k];
    for (const Element& cell : elements(row.body, "<td", "</td>")) cells.push_back(std::regex_replace(cell.body, tag, ""));
  }
  return rows;
}

// The inert detail blocks of the stations: id -> text.
std::map<int, std::string> detail_blocks(const std::string& page) {
  std::map<int, std::string> blocks;
  for (const Element& block : elements(page, "<script type=\"text/x-morvelan-station\" ", "</script>")) {
    const int k = id_number(block.head, "id=\"x");
    if (k >= 0 && block.head.size() == std::string("id=\"x").size() + std::to_string(k).size() + 1) blocks[k] = block.body;
  }
  return blocks;
}

// The id of a part of station k's plot.
std::string plot_id(int k, const std::string& part) {
  std::string id = "s";
  id += std::to_string(k);
  id += '-';
  return id + part;
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class StudyPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    results_ = new std::vector<StationResult>;
    for (const char* ex : kExamples) results_->push_back(example(ex));
  }
  static void TearDownTestSuite() {
    delete results_;
    results_ = nullptr;
  }
  // The four examples with a failure third.
  static std::vector<StudyStation> stations() {
    std::vector<StudyStation> s;
    for (std::size_t i = 0; i < results_->size(); ++i) {
      StudyStation st;
      st.name = std::string(kExamples[i]) + ".spc";
      st.result = &(*results_)[i];
      st.files = {std::string(kExamples[i]) + ".out", std::string(kExamples[i]) + ".json"};
      s.push_back(st);
      if (i == 1) {
        StudyStation bad;
        bad.name = "broken.spc";
        bad.error = "Data file does not exist: broken.txt";
        bad.warnings = {{"broken.spc", 3, "GENSKWE looks like the keyword GENSKEW"}};
        s.push_back(bad);
      }
    }
    return s;
  }
  static std::vector<StationResult>* results_;
};
std::vector<StationResult>* StudyPageTest::results_ = nullptr;

// Each analysed row shows the 0.01 and 0.002 AEP floods and their limits as
// the report prints them, the skews to three decimals; the detail holds the
// fifteen rows as the report prints them; the failure is listed with its
// message and warning.
TEST_F(StudyPageTest, RowsCarryTheReportsFiguresInInputOrder) {
  const std::string page = study_page_html(stations(), "Examples");
  const auto rows = table_rows(page);
  ASSERT_EQ(rows.size(), 5u);
  const auto blocks = detail_blocks(page);
  ASSERT_EQ(blocks.size(), 5u);
  int id = 0;
  for (std::size_t i = 0; i < results_->size(); ++i) {
    id += i == 2 ? 2 : 1;  // the failure is third
    const std::vector<std::string>& c = rows.at(id);
    ASSERT_EQ(c.size(), 22u);
    EXPECT_EQ(c[0], std::to_string(id));
    EXPECT_EQ(c[2], kExamples[i]);
    EXPECT_EQ(c[21], "ok");
    const std::string report = report_of((*results_)[i]);
    std::map<std::string, std::vector<std::string>> freq;  // "0.0100" -> its five numbers
    std::istringstream lines(report);
    for (std::string l; std::getline(lines, l);) {
      if (l.rfind("EMA-Q ", 0) != 0) continue;
      std::istringstream f(l.substr(6));
      std::string aep, v;
      f >> aep;
      while (f >> v) freq[aep].push_back(v);
      // The detail's row of that AEP: AEP, return period, estimate, limits.
      const std::string row = "<tr><td>" + aep + "</td><td>";
      const std::size_t at = blocks.at(id).find(row);
      ASSERT_NE(at, std::string::npos) << aep;
      const std::string tail = blocks.at(id).substr(at, 300);
      for (int k : {0, 3, 4}) EXPECT_NE(tail.find("<td>" + freq[aep][static_cast<std::size_t>(k)] + "</td>"), std::string::npos) << aep << tail;
    }
    ASSERT_EQ(freq.size(), 15u);
    EXPECT_EQ(c[11], freq["0.0100"][0]);
    EXPECT_EQ(c[12], freq["0.0100"][3]);
    EXPECT_EQ(c[13], freq["0.0100"][4]);
    EXPECT_EQ(c[14], freq["0.0020"][0]);
    EXPECT_EQ(c[15], freq["0.0020"][3]);
    EXPECT_EQ(c[16], freq["0.0020"][4]);
    const double width = (std::stod(freq["0.0100"][4]) - std::stod(freq["0.0100"][3])) / std::stod(freq["0.0100"][0]);
    EXPECT_NEAR(std::stod(c[17]), width, 0.0051);
    // "EMA w/Reg. Skew & EMA MSE(G)" (final) and "EMA, At-Site Data" skews, F10.6.
    const auto skew_of = [&report](const std::string& label) {
      const std::size_t at = report.find(label);
      return std::stod(report.substr(report.find('\n', at) - 10, 10));
    };
    EXPECT_NEAR(std::stod(c[9]), skew_of("EMA w/Reg. Skew & EMA MSE(G)"), 0.0005 + 1e-6);
    EXPECT_NEAR(std::stod(c[10]), skew_of("EMA, At-Site Data, w/o Reg. Skew"), 0.0005 + 1e-6);
    const StationResult& r = (*results_)[i];
    EXPECT_EQ(c[4], std::to_string(r.counts.nyrs));
    EXPECT_EQ(c[5], std::to_string(r.counts.systematic));
    EXPECT_EQ(c[8], std::to_string(r.fit.low_outliers.nlow));
    EXPECT_EQ(c[20], std::to_string(r.warnings.size()));
    ASSERT_TRUE(r.trend.has_value());
    char p[32];
    std::snprintf(p, sizeof p, "%.3g", r.trend->mann_kendall.p_value);
    EXPECT_EQ(c[18], p);
    EXPECT_NE(blocks.at(id).find("<a href=\"" + std::string(kExamples[i]) + ".json\">JSON</a>"), std::string::npos);
  }
  const std::vector<std::string>& bad = rows.at(3);
  EXPECT_EQ(bad[21], "failed");
  EXPECT_NE(bad[1].find("Data file does not exist: broken.txt"), std::string::npos) << bad[1];
  for (int k = 3; k <= 19; ++k) EXPECT_EQ(bad[static_cast<std::size_t>(k)], "") << k;
  EXPECT_EQ(bad[20], "1");
  EXPECT_NE(blocks.at(3).find("broken.spc:3"), std::string::npos);
  EXPECT_NE(page.find("<li><a href=\"#r3\">broken.spc</a>: Data file does not exist: broken.txt</li>"), std::string::npos);
  EXPECT_NE(page.find("<title>Examples</title>"), std::string::npos);
}

// Nothing on the page asks for another file or the network: no src, no
// stylesheet link, no url() but the plots' own clip paths, a policy that
// forbids every fetch. Every id is unique with all details opened at once,
// and each analysed station's block holds its two plots.
TEST_F(StudyPageTest, PageIsSelfContainedWithUniqueIds) {
  const std::string page = study_page_html(stations());
  EXPECT_NE(page.find("content=\"default-src 'none';"), std::string::npos);
  EXPECT_EQ(count_of(page, " src="), 0u);
  EXPECT_EQ(count_of(page, "<link"), 0u);
  EXPECT_EQ(count_of(page, "@import"), 0u);
  EXPECT_EQ(count_of(page, "https://"), 0u);
  EXPECT_EQ(count_of(page, "http://"), count_of(page, "xmlns=\"http://www.w3.org/2000/svg\""));
  static const std::regex url(R"re(url\(([^)]*)\))re");
  for (std::sregex_iterator it(page.begin(), page.end(), url), end; it != end; ++it)
    EXPECT_EQ(std::string((*it)[1]).rfind("#s", 0), 0u) << (*it)[0];

  std::set<std::string> ids;
  static const std::regex id(R"re(\sid="([^"]*)")re");
  for (std::sregex_iterator it(page.begin(), page.end(), id), end; it != end; ++it)
    EXPECT_TRUE(ids.insert((*it)[1]).second) << "id " << (*it)[1] << " twice";
  for (const int k : {1, 2, 4, 5}) {
    EXPECT_TRUE(ids.count(plot_id(k, "frequency-plot"))) << k;
    EXPECT_TRUE(ids.count(plot_id(k, "record-plot"))) << k;
  }
  // Each clip path used is the one defined in the same station's plot.
  for (const auto& [k, text] : detail_blocks(page)) {
    static const std::regex ref(R"re(url\(#([^)]*)\))re");
    for (std::sregex_iterator it(text.begin(), text.end(), ref), end; it != end; ++it) {
      const std::string target = (*it)[1];
      EXPECT_EQ(target.rfind(plot_id(k, ""), 0), 0u) << target;
      EXPECT_NE(text.find("id=\"" + target + "\""), std::string::npos) << target;
    }
  }
}

// A name, message, warning and file name full of markup stay text: the
// page holds one script block per station and one of its own, and the
// links are percent-encoded relative paths.
TEST_F(StudyPageTest, HostileTextsStayText) {
  StationResult r = (*results_)[0];
  r.spec.station = "</script><script>alert(1)</script> & \"Creek\" <!--";
  NumericalTrouble trouble;
  trouble.message = "ERROR IN <FP_TNC_ICDF> while computing the limits";
  r.troubles.push_back(trouble);
  r.warnings.push_back({"a<b>.spc", 7, "</SCRIPT> 'quoted' & <i>"});
  StudyStation ok;
  ok.name = "dir/<odd> name#1?.spc";
  ok.result = &r;
  ok.files = {"out dir/site #1?.out", "c:x.json"};
  StudyStation bad;
  bad.name = "bad.spc";
  bad.error = "</script><img src=x onerror=alert(2)>";
  const std::string page = study_page_html({ok, bad}, "<b>title</b>");
  EXPECT_EQ(count_of(page, "<script"), 3u);
  EXPECT_EQ(count_of(page, "</script>"), 3u);
  EXPECT_EQ(count_of(page, "<img"), 0u);
  EXPECT_EQ(count_of(page, "<b>"), 0u);
  EXPECT_EQ(count_of(page, "<!--"), 0u);
  EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;Creek&quot; &lt;!--"),
            std::string::npos);
  EXPECT_NE(page.find("href=\"out%20dir/site%20%231%3F.out\""), std::string::npos);
  EXPECT_NE(page.find("href=\"c%3Ax.json\""), std::string::npos);
  const auto rows = table_rows(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(1)[2], "&lt;odd&gt; name#1?");  // the site: the file name up to its first period
  // Numerical trouble: the status "warning", its message in the detail.
  EXPECT_EQ(rows.at(1)[21], "warning");
  EXPECT_NE(detail_blocks(page).at(1).find("<li>ERROR IN &lt;FP_TNC_ICDF&gt; while computing the limits</li>"),
            std::string::npos);
  EXPECT_NE(page.find("1 analysed (1 with numerical trouble), 1 failed."), std::string::npos);
}

// The page appears whole under its name; an existing file is never
// replaced (an Error naming it) and no temporary is left.
TEST_F(StudyPageTest, WrittenWholeAndNeverReplaced) {
  char tmpl[] = "/tmp/morvelan-study-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const fs::path path = dir / "study.html";
  write_study_page(stations(), path.string(), "T");
  EXPECT_EQ(read_file(path), study_page_html(stations(), "T"));
  std::string message;
  try {
    write_study_page({}, path.string());
  } catch (const Error& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("cannot create the study page " + path.string() + ": it exists already"), std::string::npos)
      << message;
  EXPECT_EQ(read_file(path), study_page_html(stations(), "T"));
  try {
    write_study_page({}, (dir / "no-such-dir" / "p.html").string());
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"study.html"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace morvelan
