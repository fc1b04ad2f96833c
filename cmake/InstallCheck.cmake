# The files an install copies from the build, checked before anything is copied, so that an
# install from a build that made only part of them (scripts/run builds only what a run needs)
# stops with the command that builds the rest instead of leaving half an installation behind.
function(sorvelin_require_built files build_command)
  set(missing)
  foreach(file IN LISTS files)
    if(NOT EXISTS "${file}")
      list(APPEND missing "${file}")
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " listed)
    message(FATAL_ERROR "Nothing was installed: the build has not made\n  ${listed}\n"
            "Build everything first:\n  ${build_command}\nthen run the install again.")
  endif()
endfunction()
