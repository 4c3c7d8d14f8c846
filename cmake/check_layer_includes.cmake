# Run by the build for a layer library (vantel_layer_library): refuses an include that leaves the
# library's include room by a relative or absolute path, which the room alone cannot stop.
#   cmake -DFOLDER=<source folder> -DSTAMP=<file touched when every include is in order> -P ...
file(GLOB_RECURSE files ${FOLDER}/*.h ${FOLDER}/*.cpp)
set(faults "")
foreach(f IN LISTS files)
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](/|[^\">]*\\.\\./)")
  foreach(line IN LISTS lines)
    string(APPEND faults "\n  ${f}: ${line}")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "An include of this layer leaves its folders by a path:${faults}")
endif()
file(TOUCH ${STAMP})
