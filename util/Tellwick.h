#pragma once
// The maker's general-purpose module: program folder, file version, Medisoft's current
// practice, a flag under the maker's registry key, text cleaning and path rewriting.
#include <string>
