#pragma once
// What the sanitizer build changes for tests that measure the code under test. Its checks slow
// the code down many times over (unoptimised, every access checked): a limit meant to catch a
// hang or a growth is stretched by kSlowdown, so that it still catches those and not the checks.
// Its runtime also makes small write calls of its own (it probes memory through a pipe), which a
// count of the thread's write calls sees.

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kSlowdown = 10;
inline constexpr long kRuntimeWriteCalls = 16;
#else
inline constexpr int kSlowdown = 1;
inline constexpr long kRuntimeWriteCalls = 0;
#endif

}  // namespace testsupport
