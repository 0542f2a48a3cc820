#!/usr/bin/env bash
# Installs what is missing, builds, runs every test label, then the unit label again under
# AddressSanitizer and UndefinedBehaviorSanitizer and under ThreadSanitizer, then builds the Windows programs, runs their
# suites under Wine and the programs end to end under Wine. Works from any folder, as often as you like.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
source scripts/deps.sh
lumora_install_deps

jobs=${LUMORA_JOBS:-2}
export QT_QPA_PLATFORM=offscreen

cmake --preset linux >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# The socket suites and the lab's burst and flood once more, with the Linux stand-ins following the
# rules Windows documents where they differ from Linux's (and from Wine's, whose sockets are Linux's).
LUMORA_STANDIN_RULES=windows ctest --test-dir build --output-on-failure -j"$jobs" -L sockets

cmake --preset asan >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L unit

# ThreadSanitizer over the unit label and the progress window's suite: the search runs on a thread
# of its own beside the window's, and what both reach must be locked or owned by one of them.
cmake --preset tsan >/dev/null
cmake --build build-tsan -j"$jobs"
tsan_options="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/support/tsan_suppressions.txt"
# Left out: a late answer that must still be read within one wait after a flood of 3,000 from the
# same test's peer; slowed several times over by the sanitizer, it misses about one run in three
# (no race is reported), and it runs in the two steps above.
TSAN_OPTIONS=$tsan_options ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L unit \
    -E '^ReplyBudgetRunTest\.AFloodOfDistinctAnswersStaysWithinTheBudgetAndALateStationIsListed$'
TSAN_OPTIONS=$tsan_options ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L gui -R '^SearchProgressWindow\.'

# The Windows build, cross-compiled with mingw-w64: its suites under Wine (label windows), then
# lumora.exe, lumora-scan.exe and lumora-station.exe under Wine in the namespace lab against the
# Linux stations built above, and the package unzipped and run (label e2e). The first step is the
# README's one command: configure, build, the windows label, and the zip.
cmake --workflow --preset windows
ctest --test-dir build-windows --output-on-failure -L e2e
