# Puts a bundled default beside the file a user may edit, and that file in place only while it is
# missing, so rebuilds and reinstalls never undo a user's change:
#   cmake -DDEFAULT=<bundled file> -DTARGET=<user's file> -P PlaceUserFile.cmake
# writes TARGET.default (refreshed when the bundled file changes) and TARGET when absent.
# include()d from install code, it offers sorvelin_place_user_file(default target) instead, which
# lists both files in the install's manifest: the user's file is part of what an uninstall takes.
function(sorvelin_place_user_file default target)
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${default}" "${target}.default" ONLY_IF_DIFFERENT)
  if(NOT EXISTS "${target}")
    file(COPY_FILE "${default}" "${target}")
    message(STATUS "Placed: ${target}")
  else()
    message(STATUS "Kept (yours): ${target}")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}.default" "${target}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  sorvelin_place_user_file("${DEFAULT}" "${TARGET}")
endif()
