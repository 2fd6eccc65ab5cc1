# Cross-building for 64-bit Windows with MinGW-w64 (scripts/build-windows).

enable_language(RC)

# MinGW-w64 declares localtime_r and the other *_r calls only when asked to.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# -O2, as Windows release builds usually are: GCC 12 at -O3 warns falsely (-Wrestrict) inside
# libstdc++'s string code for "text" + std::to_string(n) (GCC bug 105651), and the tests are
# built with the same flags as the programs.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
