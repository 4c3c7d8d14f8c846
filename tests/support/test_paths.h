// Paths of programs and files the build makes for a test program (the program under test, its
// helpers, a signing key), each behind the macro of its name, such as VANTEL_EXE. The build
// defines them in one generated source per test program (vantel_test_paths in
// cmake/vantel.cmake): the paths differ between checkouts, and kept out of the compile flags
// they leave every other object of the program shareable through the compiler cache. A program
// uses only the paths its build defines.
#pragma once

extern "C" {
extern const char* const vantel_path_VANTEL_EXE;
extern const char* const vantel_path_VANTEL_STORE_WRITER;
extern const char* const vantel_path_VANTEL_CRASH_HELPER;
extern const char* const vantel_path_VANTEL_TEST_DATA;
extern const char* const vantel_path_VANTEL_UPDATE_SECRET;
extern const char* const vantel_path_VANTEL_UPDATE_CHILD_OLD;
extern const char* const vantel_path_VANTEL_UPDATE_CHILD_NEW;
extern const char* const vantel_path_VANTEL_UPDATE_OLD_EXE;
extern const char* const vantel_path_VANTEL_UPDATE_NEW_EXE;
extern const char* const vantel_path_VANTEL_SELF_UPDATE_DRIVER;
extern const char* const vantel_path_VANTEL_RELEASE_CHECK_SCRIPT;
extern const char* const vantel_path_VANTEL_TEST_ENGINE;
extern const char* const vantel_path_VANTEL_TEST_AGENT;
extern const char* const vantel_path_VANTEL_PROCESS_PROBE;
}
