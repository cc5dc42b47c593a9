#pragma once
// How many times slower the code under test runs in this build. The address sanitizer's checks
// slow it down several times over; a limit meant to catch a hang is stretched by this, so that
// it still catches the hang and not the checks.

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 4;
#else
inline constexpr int kSlowdown = 1;
#endif

}  // namespace testsupport
