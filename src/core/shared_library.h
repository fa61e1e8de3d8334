// A shared library loaded when it is first needed rather than at start, and
// its functions by name. A library linked to the program is mapped, relocated
// and initialised (with every library it needs in turn) before main runs and
// stays resident for the whole run; one that serves a rarely used feature
// costs nothing until then when loaded this way.
#pragma once

#include <stdexcept>
#include <string>

namespace vintrel {

class SharedLibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedLibrary {
 public:
  // Loads `name` (a file name such as "libpq.so.5" is searched for as the
  // dynamic linker searches the program's own libraries), resolving every
  // symbol now. Throws SharedLibraryError with the loader's text. The
  // library stays loaded for the rest of the process.
  explicit SharedLibrary(const std::string& name);

  // The function `name`, as the type `Function` (a function pointer type).
  // Throws SharedLibraryError when the library has no such symbol.
  template <class Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(Symbol(name));
  }

 private:
  void* Symbol(const char* name) const;

  void* handle_;
};

}  // namespace vintrel
