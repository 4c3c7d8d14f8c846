# Imported targets for the system libraries, named dep::<name>. A library's CMakeLists links the
# ones it uses; nothing here is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
if(NOT VANTEL_FUZZ)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()

function(vantel_pkg name module)
  pkg_check_modules(${name} IMPORTED_TARGET GLOBAL ${module})
  if(${name}_FOUND)
    add_library(dep::${name} ALIAS PkgConfig::${name})
  endif()
endfunction()

vantel_pkg(mariadb libmariadb)
vantel_pkg(sodium libsodium)
vantel_pkg(argon2 libargon2)
vantel_pkg(libssh libssh)
vantel_pkg(re2 re2)
vantel_pkg(harfbuzz harfbuzz)
vantel_pkg(fribidi fribidi)
vantel_pkg(sdl2 sdl2)
vantel_pkg(epoxy epoxy)
vantel_pkg(libsecret libsecret-1)
vantel_pkg(pugixml pugixml)
vantel_pkg(libarchive libarchive)

add_library(dep::fmt ALIAS fmt::fmt)
add_library(dep::json ALIAS nlohmann_json::nlohmann_json)
add_library(dep::curl ALIAS CURL::libcurl)
add_library(dep::ssl ALIAS OpenSSL::SSL)
add_library(dep::crypto ALIAS OpenSSL::Crypto)
add_library(dep::zlib ALIAS ZLIB::ZLIB)
add_library(dep::sqlite ALIAS SQLite::SQLite3)
add_library(dep::pq ALIAS PostgreSQL::PostgreSQL)

# Debian ships cpp-httplib compiled (libcpp-httplib, with OpenSSL, zlib and Brotli support) and
# its header split from the code; pkg-config gives the library and the feature macros the header
# must see to match it (CPPHTTPLIB_OPENSSL_SUPPORT among them, so fixtures can serve TLS).
pkg_check_modules(httplib REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(dep_httplib INTERFACE)
target_link_libraries(dep_httplib INTERFACE PkgConfig::httplib OpenSSL::SSL OpenSSL::Crypto
                                            Threads::Threads)
add_library(dep::httplib ALIAS dep_httplib)

# FreeTDS's db-lib (freetds-dev) for SQL Server; it ships no pkg-config or CMake file.
find_path(SYBDB_INCLUDE_DIR sybdb.h REQUIRED)
find_library(SYBDB_LIBRARY sybdb REQUIRED)
add_library(dep_sybdb INTERFACE)
target_include_directories(dep_sybdb SYSTEM INTERFACE ${SYBDB_INCLUDE_DIR})
target_link_libraries(dep_sybdb INTERFACE ${SYBDB_LIBRARY})
add_library(dep::sybdb ALIAS dep_sybdb)

# stb is header-only too (stb_truetype, stb_image_write).
find_path(STB_INCLUDE_DIR stb_truetype.h PATH_SUFFIXES stb REQUIRED)
add_library(dep_stb INTERFACE)
target_include_directories(dep_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
add_library(dep::stb ALIAS dep_stb)
