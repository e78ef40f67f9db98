# Third-party libraries, all from Debian packages (see scripts/packages.txt).
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 EXACT REQUIRED COMPONENTS fiber context stacktrace_basic)
find_package(Threads REQUIRED)
