# A rule on the sources of src/ and platform/ that the include folders cannot enforce, checked by
# the layering tests (layering.cmake):
#   cmake -DROOT=SOURCE_DIR -DRULE=relative_includes|settings -P check_sources.cmake
# relative_includes: no #include "../...": a relative path would reach headers past the include
#   folders each library is given (src/ into platform/, one layer into another).
# settings: the QUARLIX_* environment is read in machine/settings.cpp alone, through settings.h.
# Fails naming each file and line that breaks the rule.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.cpp ${ROOT}/src/*.h ${ROOT}/platform/*.cpp ${ROOT}/platform/*.h)
if(RULE STREQUAL "relative_includes")
  set(pattern "#[ \t]*include[ \t]*\"\\.\\./")
  set(allowed "")
  set(why "includes by a relative path")
elseif(RULE STREQUAL "settings")
  set(pattern "getenv[ \t]*\\([ \t]*\"QUARLIX_")
  set(allowed "platform/machine/settings.cpp")
  set(why "reads a QUARLIX_ setting past machine/settings.h")
else()
  message(FATAL_ERROR "check_sources.cmake: unknown RULE ${RULE}")
endif()
set(faults "")
foreach(source IN LISTS sources)
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${source} ${why}: ${line}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
