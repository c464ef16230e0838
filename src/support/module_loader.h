// Shared modules loaded on first use. A library that draws or downloads
// does not link cairo or libcurl (and what they pull in): each sits in a
// module of its own (libmorvelan-cairo.so, libmorvelan-curl.so) that is
// loaded with dlopen the first time it is needed, so that a process that
// needs neither never pays for loading them.
//
// A module is looked for, in order:
//   1. beside the object that holds this code (the program, the Python
//      extension or another shared library that links these libraries),
//      found with dladdr;
//   2. in the installed library directory, relative to that object as the
//      install rules lay it out (from the installed program, or from the
//      installed Python extension);
//   3. by its bare name, through the dynamic linker's search (the program's
//      run path, LD_LIBRARY_PATH, the system's library directories).
// The first file that exists must load. A module and its loader must come
// from the same build: the module's entry point (extern "C", no arguments)
// returns a ModuleInfo whose build key is compared first, before anything
// else of the module is used.
#pragma once

#include <string>
#include <vector>

namespace morvelan {

struct ModuleInfo {
  const char* build_key;  // MORVELAN_MODULE_KEY of the module's build
  const void* api;        // the module's interface object, valid for the life of the process
};
using ModuleEntryFn = const ModuleInfo* (*)();

// A module: its file name, the name of its entry point and what messages
// call it ("plot module").
struct ModuleKind {
  const char* file;
  const char* entry;
  const char* what;
};

// This build's key: the version and a digest of the headers a module and
// its loader share.
const char* module_build_key();

// The places the module is looked for, in order (the last is its bare
// name).
std::vector<std::string> module_candidates(const ModuleKind& kind);

// The first candidate that exists, loaded, and its entry point's interface.
// On failure `api` is null and `error` one line, beginning with "cannot
// load the <what> <file or path>": found nowhere (naming where it was looked for),
// or the file found cannot be loaded, has no entry point or is of another
// build. A module loaded stays loaded.
struct LoadedModule {
  const void* api = nullptr;
  std::string error;
};
LoadedModule load_module(const ModuleKind& kind, const std::vector<std::string>& candidates);

}  // namespace morvelan
