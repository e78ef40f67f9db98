# Third-party libraries, all from Debian packages (see scripts/packages.txt).
set(Boost_NO_WARN_NEW_VERSIONS ON)
# Boost.Random's engines, Tokenizer and String Algorithms are header-only: no
# component needed. URL parses and normalises links; JSON carries structured
# data in JSON request and reply bodies; Program Options reads the command
# line that the option description file declares.
find_package(Boost 1.81.0 EXACT REQUIRED COMPONENTS fiber context stacktrace_basic url json program_options)
find_package(Threads REQUIRED)
# expat reads the XML form of structured data.
find_package(EXPAT REQUIRED)
# zlib packs and unpacks compressed structured-data blocks.
find_package(ZLIB REQUIRED)

find_package(PkgConfig REQUIRED)
# The portable runtime and its utility library (Base64 among others).
pkg_check_modules(KZ_APR REQUIRED IMPORTED_TARGET apr-1 apr-util-1)
# xxHash (XXH3) for content hashes and name-based identifiers.
pkg_check_modules(KZ_XXHASH REQUIRED IMPORTED_TARGET libxxhash)

# meshoptimizer welds mesh vertices and orders triangles for the vertex cache.
find_path(KZ_MESHOPTIMIZER_INCLUDE_DIR meshoptimizer.h REQUIRED)
find_library(KZ_MESHOPTIMIZER_LIBRARY meshoptimizer REQUIRED)
add_library(kz_meshoptimizer INTERFACE IMPORTED)
target_include_directories(kz_meshoptimizer INTERFACE ${KZ_MESHOPTIMIZER_INCLUDE_DIR})
target_link_libraries(kz_meshoptimizer INTERFACE ${KZ_MESHOPTIMIZER_LIBRARY})
