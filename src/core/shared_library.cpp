// Libraries loaded at run time with the dynamic linker (see shared_library.h).
#include "core/shared_library.h"

#include <dlfcn.h>

namespace vintrel {

namespace {

std::string LoaderText(const std::string& fallback) {
  const char* text = ::dlerror();
  return text ? text : fallback;
}

}  // namespace

// RTLD_LOCAL: the library's symbols serve only the calls made through Get,
// never resolve symbols of libraries loaded later.
SharedLibrary::SharedLibrary(const std::string& name) : handle_(::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) throw SharedLibraryError(LoaderText(name + ": cannot be loaded"));
}

void* SharedLibrary::Symbol(const char* name) const {
  ::dlerror();  // a symbol's value may be null: only the loader's text tells a failure
  void* symbol = ::dlsym(handle_, name);
  if (!symbol) throw SharedLibraryError(LoaderText(std::string(name) + ": not found"));
  return symbol;
}

}  // namespace vintrel
