/*
 * Turns site numbers into imported stations by downloading their annual peaks over HTTP.
 * fetch_and_import() drops repeated sites and hands each to fetch_site(), which builds the URL for
 * the chosen source and collects the answer, page by page for the Water Data API. Each request
 * passes through get(), which repeats what get_once() classes as transient and throws on the rest.
 * Failures travel as RunStop exceptions whose cause tells a failed download from unusable input,
 * and the callers here use that cause to decide which ones to reword.
 */
#include "fetch/fetch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <thread>

#include "fetch/curl_module.h"
#include "input/nwis_import.h"
#include "input/rdb.h"
#include "input/waterdata.h"

namespace morvelan::fetch {

namespace {

// The download module and libcurl's one-time initialisation, before the
// first transfer.
void init_curl() {
  // curl_backend() itself throws when the module does not load; a failed start() only returns
  // text, so it is turned into the same kind of stop here.
  if (const std::string why = curl_backend().start(); !why.empty()) throw RunStop::download(why);
}

// An unset variable and an empty one look alike to the callers, so base_of() falls through to its
// default for both.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string reason(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
  }
}

// A status without a known phrase is given as the bare number: 404 gives "404 Not Found", 418
// gives "418".
std::string status_text(long status) {
  const std::string r = reason(status);
  return std::to_string(status) + (r.empty() ? "" : " " + r);
}

// The start of a body for a message: one line, printable, at most 200 bytes.
std::string excerpt(const std::string& body) {
  std::string s;
  for (char c : body) {
    // Tested before each append, so a body of exactly 200 bytes gets no dots, while a longer one
    // is cut to 200 bytes plus "...".
    if (s.size() >= 200) {
      s += "...";
      break;
    }
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from comparing as negative where char
    // is signed and turning into '?'.
    s += (c == '\n' || c == '\r' || c == '\t') ? ' ' : (static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  }
  return s;
}

std::string seconds_text(double s) {
  char buf[32];
  // Two significant digits below ten seconds, whole seconds above: 0.25 gives "0.25 s", 2 gives "2
  // s", 37.6 gives "38 s".
  std::snprintf(buf, sizeof buf, s < 10 ? "%.2g s" : "%.0f s", s);
  return buf;
}

// Only transient makes get() try again; fatal ends the download at the first occurrence, since a
// repeat is not expected to help.
enum class Outcome { done, transient, fatal };

struct Attempt {
  Outcome outcome = Outcome::fatal;
  std::string why;  // what went wrong
};

Attempt get_once(const std::string& url, const FetchOptions& o, const std::string& key, HttpAnswer& a) {
  HttpRequest request;
  request.url = url;
  request.api_key = key;
  // At least 1 ms, because libcurl reads a timeout of 0 as no limit: 0.0001 s would otherwise
  // round to 0.
  request.timeout_ms = std::max(1L, static_cast<long>(std::lround(o.timeout_seconds * 1000.0)));
  a = curl_backend().get(request);
  const std::string& detail = a.detail;
  // Sorts out transfers that broke off; only a complete one goes on to the status test below.
  switch (a.end) {
    case TransferEnd::complete: break;
    case TransferEnd::cannot_start: return {Outcome::fatal, detail};
    case TransferEnd::no_host:
      return {Outcome::fatal, "cannot find the host (" + detail + "): no network, or a wrong URL"};
    case TransferEnd::no_connection:
      return {Outcome::fatal, "cannot connect (" + detail + "): the service refused or is not reachable"};
    case TransferEnd::timed_out:
      return {Outcome::transient, "no complete answer within " + seconds_text(o.timeout_seconds) + " (" + detail + ")"};
    case TransferEnd::cut:
      return {Outcome::transient, "the connection was cut before the answer was complete (" + detail + ")"};
    case TransferEnd::failed: return {Outcome::fatal, detail};
  }
  if (a.status >= 200 && a.status < 300) return {Outcome::done, {}};
  const std::string why = "the service answered " + status_text(a.status);
  // Rate limits and server errors may pass with time. Other statuses outside 2xx, such as 404, are
  // final, and their body is quoted because it may tell the reason.
  if (a.status == 429 || a.status >= 500) return {Outcome::transient, why};
  return {Outcome::fatal, why + (a.body.empty() ? std::string() : ": " + excerpt(a.body))};
}

// The body of a successful answer, with the retries; throws a download stop (RunStop::download).
std::string get(const std::string& url, const FetchOptions& o, const std::string& key) {
  // Lives outside the loop's body so that the Retry-After of the failed try can still be read for
  // the wait; get_once() replaces the whole answer each time.
  HttpAnswer a;
  for (int attempt = 0;; ++attempt) {
    const Attempt r = get_once(url, o, key, a);
    if (r.outcome == Outcome::done) return std::move(a.body);
    // The count starts at 0, so retries = 4 allows five transfers, and the fifth failure (attempt
    // 4) reports "gave up after 5 tries".
    if (r.outcome == Outcome::fatal || attempt >= o.retries)
      throw RunStop::download(url + ": " + r.why +
                              (r.outcome == Outcome::transient ? "; gave up after " + std::to_string(attempt + 1) +
                                                                     (attempt == 0 ? " try" : " tries")
                                                               : std::string()));
    // With the default of 2 s the waits are 2, 4, 8 and 16 s. A Retry-After can only lengthen a
    // wait, and the cap applies last: a requested 300 s becomes 120 s.
    double wait = o.retry_wait_seconds * std::pow(2.0, attempt);
    if (a.retry_after) wait = std::max(wait, *a.retry_after);
    wait = std::clamp(wait, 0.0, o.max_wait_seconds);
    if (o.on_retry)
      o.on_retry(url + ": " + r.why + "; retry " + std::to_string(attempt + 1) + " of " + std::to_string(o.retries) +
                 " in " + seconds_text(wait));
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

// The option wins over the environment variable, and that over the built-in service. Trailing
// slashes go because fetch_site() appends paths that start with one.
std::string base_of(const FetchOptions& o) {
  std::string base = o.base_url;
  if (base.empty()) base = env(o.source == Source::waterdata ? kWaterDataUrlEnv : kNwisUrlEnv);
  if (base.empty()) base = o.source == Source::waterdata ? kWaterDataUrl : kNwisUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

// Strips the prefix first, so "USGS-01594440" gives "01594440". Allowing only ASCII letters and
// digits lets the result go into a URL and a file name without escaping.
std::string site_number(const std::string& text) {
  std::string s = text;
  if (s.rfind("USGS-", 0) == 0) s = s.substr(5);
  if (s.empty() || s.size() > 15 || !std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      }))
    throw RunStop::download("'" + text + "' is not a site number (1 to 15 letters or digits, e.g. 01594440)");
  return s;
}

Download fetch_site(const std::string& site_text, const FetchOptions& o) {
  // The negated comparisons also reject NaN, for which each plain comparison is false.
  if (!(o.timeout_seconds > 0) || o.retries < 0 || !(o.retry_wait_seconds >= 0) || !(o.max_wait_seconds >= 0) ||
      o.page_limit < 1 || o.page_limit > 50000)
    throw RunStop::download("the download options are out of range (timeout > 0, retries >= 0, waits >= 0, "
                            "page limit 1..50000)");
  init_curl();
  Download d;
  d.site = site_number(site_text);
  const std::string base = base_of(o);
  const std::string key = env(kApiKeyEnv);
  if (o.source == Source::nwis) {
    d.suffix = ".peaks.rdb";
    d.url = base + "/peak?site_no=" + d.site + "&agency_cd=USGS&format=rdb";
    try {
      // The API key is left out here; only the Water Data requests carry it.
      d.text = get(d.url, o, {});
    } catch (const RunStop& e) {
      const std::string m = e.what();
      // Recognised by the wording that get_once() puts into its message, so a change to "the
      // service answered" there has to be matched here.
      if (e.cause() == StopCause::download && m.find("answered 404") != std::string::npos)
        throw RunStop::download("site " + d.site + ": the NWIS peak service has no peaks for it (" + m + ")");
      throw;
    }
    d.pages = 1;
    return d;
  }
  d.suffix = ".peaks.json";
  d.url = base + "/collections/peaks/items?monitoring_location_id=USGS-" + d.site + "&parameter_code=" +
          std::string(nwis::kDischargeParameter) + "&limit=" + std::to_string(o.page_limit);
  std::set<std::string> seen;
  for (std::optional<std::string> url = d.url; url;) {
    // Page URLs already asked for are remembered, as a next link leading back to one would
    // otherwise repeat pages up to the limit.
    if (!seen.insert(*url).second) throw RunStop::download(*url + ": the pages' next links run in a circle");
    if (d.pages >= kMaxPages)
      throw RunStop::download(d.url + ": more than " + std::to_string(kMaxPages) + " pages for one site");
    std::string body = get(*url, o, key);
    nwis::PageInfo info;
    try {
      info = nwis::geojson_page_info(body, *url);
    } catch (const RunStop& e) {
      // An answer that is not a page is a failed download.
      if (e.cause() != StopCause::input) throw;
      throw RunStop::download(std::string(e.what()) + ": " + excerpt(body));
    }
    ++d.pages;
    d.features += info.features;
    d.text += body;
    // Makes each page end with a newline, so that the next one starts on its own line in the
    // joined text.
    if (d.text.empty() || d.text.back() != '\n') d.text += '\n';
    // A page without features ends the loop even if it names a next page.
    url = info.features > 0 ? info.next : std::nullopt;
  }
  if (d.features == 0)
    throw RunStop::download("site " + d.site + ": the service has no annual peaks for it (" + d.url + ")");
  return d;
}

FetchedStations fetch_and_import(const std::vector<std::string>& sites, const FetchOptions& fetch,
                                 const nwis::ImportOptions& import) {
  if (sites.empty()) throw RunStop::download("no site number given");
  if (!import.site.empty()) throw RunStop::download("a download takes its sites as arguments, not --site");
  FetchedStations out;
  std::set<std::string> done;
  for (const std::string& s : sites) {
    // Compares the checked numbers, so "USGS-01594440" and "01594440" in one call are downloaded
    // once.
    if (!done.insert(site_number(s)).second) continue;
    Download d = fetch_site(s, fetch);
    const std::string name = d.site + d.suffix;
    const nwis::PeakSource src = nwis::read_peak_text(d.text, name);
    for (const std::string& n : src.notes) out.notes.push_back(name + ": " + n);
    // A copy for each site, since the caller's options are const and were required above to name
    // no site.
    nwis::ImportOptions o = import;
    o.site = d.site;
    std::vector<nwis::ImportedStation> st;
    try {
      st = nwis::import_peaks(src, o);
    } catch (const RunStop& e) {
      // Only input stops are reworded, keeping their file and line and adding the URL; others pass
      // unchanged. Either way the local result is dropped, so the caller gets no partial list.
      if (e.cause() != StopCause::input) throw;
      throw RunStop::input(e.file(), e.line(), e.text() + " (downloaded from " + d.url + ")");
    }
    for (nwis::ImportedStation& x : st) {
      out.stations.push_back(std::move(x));
      // The response is repeated for each station it yields, which keeps raw[i] paired with
      // stations[i].
      out.raw.push_back({d.suffix, d.text});
    }
  }
  return out;
}

}  // namespace morvelan::fetch
