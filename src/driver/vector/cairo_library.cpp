/*
 * Fills one shared table of cairo function pointers at run time and remembers the outcome: after a
 * success later calls return at once, after a failure they repeat the first reason without trying
 * again.
 */
#include "driver/vector/cairo_library.hpp"

#include <dlfcn.h>

namespace vel::driver::vector {
namespace {

CairoLibrary library;
bool loaded = false;
std::string failure;  // why it did not load, once tried

}  // namespace

bool load_cairo(std::string& error) {
  if (loaded) return true;
  if (!failure.empty()) {
    error = failure;
    return false;
  }
  void* handle = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    failure = why != nullptr ? why : "libcairo.so.2 cannot be loaded";
    error = failure;
    return false;
  }
// A miss does not stop the look-ups, so failure names the last function missing.
#define VEL_CAIRO_LOOK_UP(name)                                                          \
  library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, "cairo_" #name)); \
  if (library.name == nullptr) failure = "libcairo.so.2 has no cairo_" #name;
  VEL_CAIRO_FUNCTIONS(VEL_CAIRO_LOOK_UP)
#undef VEL_CAIRO_LOOK_UP
  if (!failure.empty()) {
    dlclose(handle);
    error = failure;
    return false;
  }
  // The handle stays open, since the table's pointers lead into the library.
  loaded = true;
  return true;
}

const CairoLibrary& cairo_library() { return library; }

}  // namespace vel::driver::vector
