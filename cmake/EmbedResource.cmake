# Resources are files compiled into the executable and found by name at run time.
# sorvelin_embed_resources(TARGET NAME1 FILE1 NAME2 FILE2 ...) generates the resource table of the
# executable TARGET (see platform/Resources.h) from the files, each under its name.
function(sorvelin_embed_resources target)
  set(args ${ARGN})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  set(inputs "")
  set(pairs "")
  list(LENGTH args count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} name)
    list(GET args ${j} file)
    list(APPEND inputs ${file})
    list(APPEND pairs "${name}=${file}")
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${generated} "-DPAIRS=${pairs}"
            -P ${PROJECT_SOURCE_DIR}/cmake/WriteResourceSource.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/WriteResourceSource.cmake
    COMMENT "Embedding resources into ${target}"
    VERBATIM)  # keeps the list of pairs one argument instead of a shell command separator
  target_sources(${target} PRIVATE ${generated})
endfunction()
