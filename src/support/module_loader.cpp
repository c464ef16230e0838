// Finding and loading the modules (support/module_loader.h).
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/module_loader.h"

#ifndef MORVELAN_MODULE_KEY
#error "MORVELAN_MODULE_KEY: the build's key of the modules"
#endif
#if !defined(MORVELAN_MODULE_FROM_PROGRAM) || !defined(MORVELAN_MODULE_FROM_LIBRARY)
#error "MORVELAN_MODULE_FROM_PROGRAM, _FROM_LIBRARY: the installed module's directory relative to the installed program and Python extension"
#endif

namespace morvelan {
namespace {

// The object (program or shared library) that holds this code: the
// directory of its file, without a trailing slash and without symbolic
// links (empty when it cannot be told), and whether it is the program.
// The program's own name in the link map is empty (dladdr would give
// argv[0], which may be a name found on the PATH): /proc/self/exe names it.
struct OwnObject {
  std::string directory;
  bool program = true;
};

OwnObject own_object() {
  OwnObject own;
  Dl_info info{};
  void* extra = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&own_object), &info, &extra, RTLD_DL_LINKMAP) == 0) return own;
  const auto* map = static_cast<const link_map*>(extra);
  std::string path;
  if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    path = map->l_name;
    own.program = false;
  } else {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return own;
    path.assign(buf, static_cast<std::size_t>(n));
  }
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) own.directory = slash == 0 ? std::string("/") : path.substr(0, slash);
  return own;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string dl_error() {
  const char* e = ::dlerror();
  return e != nullptr ? e : "unknown error";
}

}  // namespace

const char* module_build_key() { return MORVELAN_MODULE_KEY; }

std::vector<std::string> module_candidates(const ModuleKind& kind) {
  std::vector<std::string> out;
  const OwnObject own = own_object();
  if (!own.directory.empty()) {
    // The directory has no symbolic links left, so that ".." can be taken
    // off by the text alone.
    const std::filesystem::path base = own.directory;
    const char* installed = own.program ? MORVELAN_MODULE_FROM_PROGRAM : MORVELAN_MODULE_FROM_LIBRARY;
    for (const std::filesystem::path& dir : {base, (base / installed).lexically_normal()}) {
      std::string path = (dir / kind.file).string();
      if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
    }
  }
  out.emplace_back(kind.file);
  return out;
}

LoadedModule load_module(const ModuleKind& kind, const std::vector<std::string>& candidates) {
  LoadedModule r;
  const std::string what = kind.what;
  const std::string cannot = "cannot load the " + what + " ";
  std::string looked;
  for (const std::string& path : candidates) {
    const bool bare = path.find('/') == std::string::npos;
    if (!bare && !exists(path)) {
      const std::size_t slash = path.rfind('/');
      looked += (looked.empty() ? "" : ", ") + (slash == 0 ? std::string("/") : path.substr(0, slash));
      continue;
    }
    // A bare name goes to the dynamic linker's search, which tells a module
    // found nowhere by its message; a file that exists must load.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const std::string why = dl_error();
      if (bare && why.rfind(path + ":", 0) == 0) {
        looked += std::string(looked.empty() ? "" : ", ") + "the library path";
        continue;
      }
      r.error = cannot + path + ": " + why;
      return r;
    }
    // The file the dynamic linker found, for the messages.
    std::string found = path;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
      found = map->l_name;
    const auto entry = reinterpret_cast<ModuleEntryFn>(::dlsym(handle, kind.entry));
    const ModuleInfo* info = entry != nullptr ? entry() : nullptr;
    const auto refuse = [&](const std::string& why) {
      r.error = cannot + found + ": " + why;
      ::dlclose(handle);
      return r;
    };
    if (info == nullptr || info->build_key == nullptr) return refuse("it is not a morvelan " + what);
    if (std::strcmp(info->build_key, module_build_key()) != 0)
      return refuse(std::string("it belongs to another build of morvelan (") + info->build_key + ", this program " +
                    module_build_key() + ")");
    if (info->api == nullptr) return refuse("it is not a morvelan " + what);
    // Kept loaded for the life of the process.
    r.api = info->api;
    return r;
  }
  r.error = cannot + kind.file + ": not found (looked in " + (looked.empty() ? "no place" : looked) + ")";
  return r;
}

}  // namespace morvelan
