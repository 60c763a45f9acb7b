"""The entry point of the Python test files: runs their cases, or with --list
prints each case's name (Class.case) so that CTest registers every one."""

import sys
import unittest


def cases(suite):
    """Every case in a suite, however deeply nested."""
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases(test)
        else:
            yield test


def main():
    if sys.argv[1:] == ["--list"]:
        for case in cases(unittest.defaultTestLoader.loadTestsFromModule(sys.modules["__main__"])):
            print(case.id().split(".", 1)[1])
        sys.exit(0)
    unittest.main(module="__main__")
