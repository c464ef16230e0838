#include "output/report_fields.h"

namespace morvelan {

std::string format_date_time(const std::tm& t) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &t);
  // In the C locale the date takes 24 characters, so the line is 34 + 24 + 6 = 64 wide.
  return std::string(34, ' ') + std::string(buf, n) + std::string(6, ' ');
}

std::string date_time_line() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return format_date_time(local);
}

void get_date_time(std::ostream& out) { out << date_time_line() << '\n'; }

std::string signif(double p) {
  if (p < static_cast<double>(0.01f)) return " ***";
  if (p < 0.05) return " ** ";
  if (p < 0.1) return " *  ";
  return "    ";
}

}  // namespace morvelan
