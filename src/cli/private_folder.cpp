/*
 * Makes a temporary folder with mkdtemp, open to its owner alone, under TMPDIR or, failing that,
 * /tmp.
 */
#include "cli/private_folder.hpp"

#include <unistd.h>

#include <cstdlib>

namespace vel::cli {

std::string private_folder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  for (const char* base : {tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", "/tmp"}) {
    std::string name = std::string(base) + "/" + prefix + "-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) return name;
  }
  return {};
}

}  // namespace vel::cli
