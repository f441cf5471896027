# Faster builds where the tools are there: ccache keeps objects across builds and clones (paths
# below the source folder are hashed relative to it, so two clones share their objects), and
# mold, else lld, links. A machine without them builds the same way with the default tools.
find_program(QUENLOR_CCACHE ccache)
if(QUENLOR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
    CCACHE_MAXSIZE=25G "${QUENLOR_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()

find_program(QUENLOR_MOLD mold)
find_program(QUENLOR_LLD ld.lld)
if(QUENLOR_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(QUENLOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizer build's programs are position-dependent: the sanitizers describe every global and
# every check with addresses, which a position-independent program relocates at each start (more
# than 100 MB of relocations for a test program). Without them each test process starts in about
# half the time.
if(QUENLOR_SANITIZE)
  add_link_options(-no-pie)
endif()

# The sanitizer build keeps line tables and function names only (what a sanitizer's report and a
# crash report show), not the description of every variable and type: its objects and programs
# are a fraction of the size and link in a fraction of the time.
if(QUENLOR_SANITIZE)
  add_compile_options(-g1)
endif()

# Static libraries are thin archives: they name their objects instead of holding copies, so a
# one-file change rewrites a short list before the link, not a library of a hundred megabytes.
# The libraries are only linked here, never installed or copied. GNU ar writes the symbol index
# as it writes the archive, so no second pass reads every object again for it.
if(CMAKE_AR MATCHES "(^|/)(gcc-)?ar$")
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "")
  endforeach()
endif()
