// The importer's comment wrapping on long station names: the time to
// write the two files' texts of a station whose name has 0.25 to 4 MB. The
// wrapping goes over the text once, so the time grows with the length (an
// earlier version copied the rest of the text at each cut: quadratic, 6.8 s
// at 4 MB).
#include <chrono>
#include <cstdio>
#include <string>

#include "input/nwis_import.h"
#include "input/nwis_writer.h"

int main() {
  using namespace morvelan::nwis;
  for (std::size_t mb4 : {1, 2, 4, 8, 16}) {
    const std::size_t bytes = mb4 * (std::size_t{1} << 18);
    ImportedStation st;
    st.site_no = "01234500";
    st.source_file = "long.rdb";
    st.station_name.reserve(bytes);
    while (st.station_name.size() < bytes) st.station_name += "LONG NAME ";
    st.decisions.push_back("a decision naming " + st.station_name);
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t out = txt_text(st).size() + spc_text(st, "01234500.txt").size();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("comment wrapping, station name of %.2f MB: %.3f s (%zu bytes written)\n",
                static_cast<double>(bytes) / (1 << 20), s, out);
  }
}
