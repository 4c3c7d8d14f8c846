/*
 * Checks profile names and regions against two patterns built during static initialisation, so
 * other globals must not rely on them.
 */
#include "dbclient/net/aws_names.h"

#include <re2/re2.h>

namespace vantel::db {

namespace {

// Compiled when the program starts.
const re2::RE2 kProfileName("^[A-Za-z0-9_.@+=,:/][A-Za-z0-9_.@+=,:/-]{0,126}$");
// "us-gov-west-1" passes; "us-1" fails for want of a word in between.
const re2::RE2 kRegion("^[a-z]{2}(-[a-z]+)+-[0-9]{1,2}$");

}  // namespace

const re2::RE2& profileNamePattern() { return kProfileName; }
const re2::RE2& regionPattern() { return kRegion; }

bool validProfileName(std::string_view name) { return re2::RE2::FullMatch(name, kProfileName); }
bool validRegion(std::string_view region) { return re2::RE2::FullMatch(region, kRegion); }

}  // namespace vantel::db
