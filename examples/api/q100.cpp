// Reads a station's specification file (and the data file it names),
// analyses it and prints the estimate and 95 % confidence limits of the
// 0.01 annual exceedance probability, as the report's frequency table
// prints them.
#include <cstdio>
#include <iostream>

#include <morvelan/morvelan.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: q100 SITE.spc\n";
    return 2;
  }
  try {
    const morvelan::Station station = morvelan::read_station(argv[1]);
    const morvelan::StationResult result = morvelan::analyse_station(station);
    for (const morvelan::FrequencyRow& row : result.frequency) {
      // The rows hold the widened single-precision probabilities.
      if (row.aep > 0.0099 && row.aep < 0.0101) {
        std::printf("AEP %6.4f  estimate %13.2f  95%% limits %13.2f %13.2f\n", row.aep, row.estimate,
                    row.ci_low, row.ci_high);
      }
    }
  } catch (const morvelan::Error& e) {
    std::cerr << "q100: " << e.what() << '\n';
    return e.status();
  }
  return 0;
}
