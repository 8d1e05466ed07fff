// Shared libraries loaded while the program runs, and the addresses of their
// functions: for a library that only some uses of a program need (Hamlib,
// for a receiver), so that a process that never needs it neither loads it
// nor pays for its start.
#pragma once

#include <optional>
#include <string>

namespace console {

// A loaded library. A library stays loaded until the process ends: its
// code may still run after its last use (threads it started, handlers it
// left for the exit), and the leak checker names its blocks by it. The
// loader keeps one copy however often a library is loaded.
struct SharedLibrary {
  void* handle = nullptr;
};

// What LoadSharedLibrary made of a name: the library, or why not.
struct LibraryLoad {
  std::optional<SharedLibrary> library;
  std::string error;  // the loader's reason when there is no library, else ""
};

// Loads the library of that name (a soname such as "libhamlib.so.4", found
// where the dynamic linker finds libraries, or a path), with every library
// it needs and every symbol of them resolved now, so that a missing part
// is this error and not a failure at a later call.
[[nodiscard]] LibraryLoad LoadSharedLibrary(const std::string& name);

// What FindSymbol found: the address, or why there is none.
struct SymbolLookup {
  void* address = nullptr;
  std::string error;  // the loader's reason when address is null, else ""
};

// The address of the symbol of that name in the library or the libraries
// it needs.
[[nodiscard]] SymbolLookup FindSymbol(SharedLibrary library, const std::string& name);

}  // namespace console
