# Refuses an #include written with "..": it reaches past the include roots,
# into a folder whose library the including target does not link. Run by
# the build (cmake -DROOT=<source root> -P check_includes.cmake) before
# anything compiles, over every folder of ROOT that holds a CMakeLists.txt
# (so not the build trees).
cmake_policy(SET CMP0009 NEW) # follow no links
file(GLOB children LIST_DIRECTORIES true ${ROOT}/*)
set(climbing "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*[.][.][/\\\\]")
set(offenders "")
foreach(dir IN LISTS children)
  if(NOT EXISTS ${dir}/CMakeLists.txt)
    continue()
  endif()
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${dir}/*.cpp ${dir}/*.h ${dir}/*.hpp ${dir}/*.cc)
  foreach(file IN LISTS files)
    file(STRINGS ${file} hits REGEX "${climbing}")
    if(NOT hits)
      continue()
    endif()
    # Found: now the line numbers, counting empty lines too.
    file(READ ${file} content)
    string(REPLACE ";" "," content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(line MATCHES "${climbing}")
        string(STRIP "${line}" line)
        string(APPEND offenders "${file}:${number}: error: ${line} climbs out of its folder; include it from its include root (\"folder/file.h\")\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "${offenders}")
endif()
