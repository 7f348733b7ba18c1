// New record identifiers, which the create commands make.
#pragma once

#include <string>

namespace quillmarsh {

// A new random version 4 UUID in its standard text form: 36 characters, lower-case hexadecimal
// digits in groups of 8-4-4-4-12 joined by hyphens. The random bits come from the kernel's
// CSPRNG. It never fails; identifiers are not compared with stored ones (a collision would
// surface as the note store's primary-key failure).
std::string new_identifier();

} // namespace quillmarsh
