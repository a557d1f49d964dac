#pragma once
// Files that travel with the program: found from where the program itself is,
// so that an installed copy works under any prefix and a build tree works as
// it stands.

#include <initializer_list>
#include <string>

namespace vel::platform {

// The folder holding the running program, with a trailing "/"; "" when it
// cannot be told.
std::string program_folder();

// The first of the candidates, each relative to the program's folder, that
// names an existing file; "" when none does.
std::string find_beside_program(std::initializer_list<const char*> relative);

}  // namespace vel::platform
