#!/usr/bin/env python3
"""Runs the platform's sepolicy_tests.py from its own folder, every test it has.

Its __main__ unpacks libsepolwrap.so from the binary the platform packs it into; here the
library is built beside the other checkers, so do_main is called with its path. With no test
named, do_main leaves out TestDevTypeViolations, so every test is named.

Usage: run_tests.py TESTS_DIR LIBSEPOLWRAP -p POLICY -f FILE_CONTEXTS...
"""
import sys

tests_dir, library = sys.argv[1:3]
sys.path.insert(0, tests_dir)
import sepolicy_tests  # noqa: E402

# TestViolatorAttribute is a helper that TestViolatorAttributes calls for each attribute.
names = [n for n in sepolicy_tests.TEST_NAMES if n != "TestViolatorAttribute"]
sys.argv = ["sepolicy_tests"] + sys.argv[3:] + [a for n in names for a in ("-t", n)]
sepolicy_tests.do_main(library)
print("sepolicy_tests: %d tests passed: %s" % (len(names), " ".join(names)))
