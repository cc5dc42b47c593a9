#pragma once
// Names a practice layout in test output and parameter names. It sits in namespace practice,
// where gtest looks for it beside the type.
#include <ostream>

#include "PracticeBuilder.h"

namespace practice {

inline void PrintTo(Layout layout, std::ostream* os)
{
    *os << (layout == Layout::Dictionary ? "Dictionary" : "FreeTables");
}

}  // namespace practice
