#!/usr/bin/env python3
"""Runs the pytest suite of the Python module; exit status 77 (skipped)
when pytest or numpy is not installed."""
import sys

try:
    import numpy  # noqa: F401
    import pytest
except ImportError as e:
    print(f"skipped: {e.name} is not installed")
    sys.exit(77)

sys.exit(pytest.main(["-q", "-p", "no:cacheprovider", *sys.argv[1:]]))
