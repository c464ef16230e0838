// The download module of the process (fetch/curl_module.h).
#include "fetch/curl_module.h"
#include "support/run_stop.h"

namespace morvelan::fetch {

const CurlBackend& curl_backend() {
  // Loaded once, by the first download; never changed after.
  static const LoadedModule module = load_module(kDownloadModule, module_candidates(kDownloadModule));
  if (module.api == nullptr) throw RunStop::download(module.error);
  return *static_cast<const CurlBackend*>(module.api);
}

}  // namespace morvelan::fetch
