// Hosts the tests' precompiled header (tests/support/test_pch.h).
