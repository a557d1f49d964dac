#pragma once
// A folder of this program's own for files a run keeps only while it runs.

#include <string>

namespace vel::cli {

// Made in TMPDIR or /tmp, named prefix-XXXXXX; "" when neither takes one
// (errno says why).
std::string private_folder(const char* prefix);

}  // namespace vel::cli
