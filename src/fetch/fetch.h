// Download of annual peaks by site number (libcurl, in the download module
// fetch/curl_module.h, loaded when the first download starts): from the Water Data
// API (collection "peaks", GeoJSON, every page followed through its "next"
// links) or from the legacy NWIS peak service (RDB). Retries with backoff
// on 429 and 5xx answers (Retry-After honoured), on a cut connection and
// on a timeout; a clear message when the host cannot be reached.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "input/nwis_import.h"
#include "input/nwis_writer.h"
#include "support/run_stop.h"

namespace morvelan::fetch {

enum class Source { waterdata, nwis };

inline constexpr const char* kWaterDataUrl = "https://api.waterdata.usgs.gov/ogcapi/v0";
inline constexpr const char* kNwisUrl = "https://nwis.waterdata.usgs.gov/nwis";
// Environment variables: the base URLs (a mirror, or a test server) and
// the API key, sent as the header X-Api-Key.
inline constexpr const char* kWaterDataUrlEnv = "MORVELAN_WATERDATA_URL";
inline constexpr const char* kNwisUrlEnv = "MORVELAN_NWIS_URL";
inline constexpr const char* kApiKeyEnv = "API_USGS_PAT";
// Features asked for per page (the service allows at most 50,000).
inline constexpr int kPageLimit = 10000;
// Pages followed at most for one site.
inline constexpr int kMaxPages = 1000;

struct FetchOptions {
  Source source = Source::waterdata;
  std::string base_url;            // empty: the environment variable, else the service
  double timeout_seconds = 60.0;   // per request, connection included
  int retries = 4;                 // further tries after a failed one
  double retry_wait_seconds = 2.0; // the first wait; doubled at each retry
  double max_wait_seconds = 120.0; // no wait longer (a Retry-After included)
  int page_limit = kPageLimit;
  // Told of each retry ("429 Too Many Requests; retry 1 of 4 in 2 s").
  std::function<void(const std::string&)> on_retry;
};

struct Download {
  std::string site;    // the site number
  std::string url;     // the first URL asked
  std::string text;    // the responses as received, pages one after another
  std::string suffix;  // the name the saved response takes after the site: ".peaks.json", ".peaks.rdb"
  int pages = 0;
  std::size_t features = 0;  // GeoJSON features received (all parameters)
};

// Checks a site number ("01594440" or "USGS-01594440"); returns the number,
// or throws a download stop (RunStop::download, whose message says what
// happened and to which URL, as for every failed download).
std::string site_number(const std::string& text);

// Downloads the annual peaks of one site. Throws a download stop.
Download fetch_site(const std::string& site, const FetchOptions& options);

// Downloads every site and imports each response by the rules of the
// import (the station's source named SITE.peaks.json or SITE.peaks.rdb, as
// write_import saves it beside the station's files). All or nothing:
// throws a download stop (RunStop::download) for a failed download, an input
// stop (RunStop::input) for a response that does not import.
struct FetchedStations {
  std::vector<nwis::ImportedStation> stations;
  std::vector<nwis::RawResponse> raw;  // raw[i] of stations[i]
  std::vector<std::string> notes;      // of the responses ("site X: no discharge rows ...")
};
FetchedStations fetch_and_import(const std::vector<std::string>& sites, const FetchOptions& fetch,
                                 const nwis::ImportOptions& import);

}  // namespace morvelan::fetch
