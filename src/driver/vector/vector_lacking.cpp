// The factories of a build without the printer and the metafile.
#include "driver/vector/vector_workstation.hpp"

namespace vel::driver::vector {

std::unique_ptr<Workstation> make_printer(const driver::Settings&, std::FILE*, std::string) { return nullptr; }
std::unique_ptr<Workstation> make_metafile(const driver::Settings&, std::FILE*, std::string) { return nullptr; }

}  // namespace vel::driver::vector
