# Reads GoogleTest output (one test program's, or CTest's LastTest.log, which
# holds every test's output) and prints one line per skipped test:
#   "  Suite.Test: the reason given to GTEST_SKIP()"
# With -v failures=1 it also prints the whole output of every failed test, and
# of a test that never finished (a crash or a hang that was killed).
# Used by scripts/test.sh and scripts/test-unprivileged.sh.

function flush_unfinished() {
    if (inside && failures) printf "--- %s did not finish:\n%s", name, buf
    inside = 0
}

/^\[ RUN      \] / {
    flush_unfinished()
    name = $4; buf = $0 "\n"; reason = ""; in_reason = 0; inside = 1
    next
}
inside && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
    print "  " name ": " (reason == "" ? "(no reason given)" : reason)
    inside = 0
    next
}
inside && /^\[       OK \] / { inside = 0; next }
inside && /^\[  FAILED  \] .* \([0-9]+ ms\)$/ {
    if (failures) printf "--- %s failed:\n%s%s\n", name, buf, $0
    inside = 0
    next
}
inside {
    buf = buf $0 "\n"
    if (/: Skipped$/) { in_reason = 1; next }
    if (in_reason && $0 != "") reason = reason (reason == "" ? "" : " ") $0
}
# CTest's log ends each test's output with this line.
/^<end of output>$/ { flush_unfinished() }
END { flush_unfinished() }
