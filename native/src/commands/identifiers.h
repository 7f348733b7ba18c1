// Small helpers that the create and update commands share: new record identifiers and the
// clean-up of a to-do's tag list.
#pragma once

#include <string>
#include <vector>

namespace quillmarsh {

// A new random version 4 UUID in its standard text form: 36 characters, lower-case hexadecimal
// digits in groups of 8-4-4-4-12 joined by hyphens. The random bits come from the kernel's
// CSPRNG. It never fails; identifiers are not compared with stored ones (a collision would
// surface as the note store's primary-key failure).
std::string new_identifier();

// Removes Unicode White_Space from both ends of each tag and drops the tags left empty; keeps
// the rest in order, duplicates, inner white space, letter case and commas included.
std::vector<std::string> normalize_tags(const std::vector<std::string>& tags);

} // namespace quillmarsh
