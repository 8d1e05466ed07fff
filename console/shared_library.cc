#include "console/shared_library.h"

#include <dlfcn.h>

namespace console {

namespace {

// The loader's text for its last failure on this thread.
std::string LoaderError(const std::string& otherwise) {
  const char* text = dlerror();
  return text != nullptr ? text : otherwise;
}

}  // namespace

LibraryLoad LoadSharedLibrary(const std::string& name) {
  // Its symbols stay out of the global scope: a library loaded later
  // resolves nothing against it by chance.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {std::nullopt, LoaderError(name + ": cannot be loaded")};
  return {SharedLibrary{handle}, ""};
}

SymbolLookup FindSymbol(SharedLibrary library, const std::string& name) {
  dlerror();
  void* address = dlsym(library.handle, name.c_str());
  if (address == nullptr) return {nullptr, LoaderError(name + ": no such symbol")};
  return {address, ""};
}

}  // namespace console
