// The download module: libcurl (and what it pulls in: TLS, HTTP/2,
// Kerberos, LDAP...) lives in a shared module of its own,
// libmorvelan-curl.so, loaded with dlopen when the first download starts
// (support/module_loader.h: where it is looked for, the build key). A
// process that reads files only (morvelan-import on a saved file, the
// Python module) never loads them. The module makes one HTTP GET; the
// retries, the messages and the pages stay in fetch.cpp.
#pragma once

#include <optional>
#include <string>

#include "support/module_loader.h"

namespace morvelan::fetch {

inline constexpr ModuleKind kDownloadModule{"libmorvelan-curl.so", "morvelan_curl_module", "download module"};

struct HttpRequest {
  std::string url;
  std::string api_key;  // sent as X-Api-Key when not empty
  long timeout_ms = 60000;  // of the whole transfer, and of the connection
};

// How a transfer ended, before the HTTP status is looked at.
enum class TransferEnd {
  complete,      // an answer came (any status)
  cannot_start,  // no libcurl transfer could be set up
  no_host,       // the host (or proxy) name does not resolve
  no_connection, // the connection was refused or the host is not reachable
  timed_out,
  cut,           // the connection broke before the answer was complete
  failed,        // anything else
};

struct HttpAnswer {
  TransferEnd end = TransferEnd::failed;
  std::string detail;  // libcurl's text of what went wrong
  long status = 0;
  std::string body;
  std::optional<double> retry_after;  // seconds, from a Retry-After header
};

// What the module offers; may be called from any thread.
class CurlBackend {
 public:
  // libcurl's one-time initialisation (before the first transfer; once per
  // process, later calls give the same): empty, or the message.
  virtual std::string start() const = 0;
  virtual HttpAnswer get(const HttpRequest& request) const = 0;

 protected:
  ~CurlBackend() = default;
};

// The module of this process, loaded on first use (once; a failure is kept
// as well). Throws a download stop (RunStop::download) with the loader's
// message.
const CurlBackend& curl_backend();

}  // namespace morvelan::fetch
