// The download module (libmorvelan-curl.so, see fetch/curl_module.h): one
// HTTP GET with libcurl. Only the module's entry point is visible outside
// it.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fetch/curl_module.h"

namespace morvelan::fetch {
namespace {

// libcurl takes any return value other than the byte count offered as a write error and aborts the
// transfer. The data has no terminating zero, hence the append by length.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

// Retry-After in seconds (the HTTP-date form is left to the backoff).
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  const std::string line(data, size * n);
  constexpr std::string_view name = "retry-after:";
  if (line.size() > name.size()) {
    std::string head = line.substr(0, name.size());
    // Header names are case-insensitive, so "Retry-After: 30" and "retry-after: 30" must both
    // match.
    std::transform(head.begin(), head.end(), head.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (head == name) {
      const std::string v = line.substr(name.size());
      char* end = nullptr;
      const double s = std::strtod(v.c_str(), &end);
      // A date leaves end at the start of v, and a negative or infinite number fails the other
      // tests; retry_after then keeps its earlier value.
      if (end != v.c_str() && std::isfinite(s) && s >= 0) static_cast<HttpAnswer*>(user)->retry_after = s;
    }
  }
  return size * n;
}

// Holds no state: each get() works on its own libcurl handle and answer, so threads can share the
// one kBackend.
class Backend final : public CurlBackend {
 public:
  std::string start() const override;
  HttpAnswer get(const HttpRequest& request) const override;
};

std::string Backend::start() const {
  // The local static runs the initialisation once, even when threads race here, and keeps its
  // code, so a failure gives the same message on later calls.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  return rc == CURLE_OK ? std::string() : std::string("cannot start libcurl: ") + curl_easy_strerror(rc);
}

HttpAnswer Backend::get(const HttpRequest& request) const {
  HttpAnswer a;
  CURL* h = curl_easy_init();
  if (!h) {
    a.end = TransferEnd::cannot_start;
    a.detail = "cannot start a libcurl transfer";
    return a;
  }
  // Zeroed so that a buffer libcurl left untouched reads as empty below.
  char err[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  // The list copies the header text, but the handle only borrows the list, which is therefore
  // freed after the handle's cleanup.
  if (!request.api_key.empty()) headers = curl_slist_append(headers, ("X-Api-Key: " + request.api_key).c_str());
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "morvelan-import/" MORVELAN_VERSION_TEXT);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &a);
  const CURLcode rc = curl_easy_perform(h);
  // Has to be read before the cleanup; it is 0 when no answer arrived.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_cleanup(h);
  curl_slist_free_all(headers);
  a.detail = err[0] ? std::string(err) : std::string(curl_easy_strerror(rc));
  // An answer such as 404 still ends as CURLE_OK, because CURLOPT_FAILONERROR is not set;
  // get_once() judges the status.
  switch (rc) {
    case CURLE_OK: a.end = TransferEnd::complete; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: a.end = TransferEnd::no_host; break;
    case CURLE_COULDNT_CONNECT: a.end = TransferEnd::no_connection; break;
    case CURLE_OPERATION_TIMEDOUT: a.end = TransferEnd::timed_out; break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: a.end = TransferEnd::cut; break;
    default: a.end = TransferEnd::failed; break;
  }
  return a;
}

const Backend kBackend;
// curl_backend() casts the module's pointer back to CurlBackend, so it is converted to exactly
// that base here.
const ModuleInfo kInfo{MORVELAN_MODULE_KEY, static_cast<const CurlBackend*>(&kBackend)};

}  // namespace
}  // namespace morvelan::fetch

// The entry point (fetch/curl_module.h: kDownloadModule).
extern "C" __attribute__((visibility("default"))) const morvelan::ModuleInfo* morvelan_curl_module() {
  return &morvelan::fetch::kInfo;
}
