# A user's edit survives the step that puts the bundled default in place, a missing file comes
# back, and the default beside it follows the bundled one:
#   cmake -DWORK=<scratch folder> -P PlaceUserFileTest.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PlaceUserFile.cmake)
file(REMOVE_RECURSE "${WORK}")
set(bundled "${WORK}/bundled.ini")
set(users "${WORK}/folder/Sorvelin.ini")

function(expect_text file text)
  file(READ "${file}" actual)
  if(NOT actual STREQUAL text)
    message(FATAL_ERROR "${file} holds '${actual}', expected '${text}'")
  endif()
endfunction()

# First placement: the user's file and the default, both the bundled text.
file(WRITE "${bundled}" "CENTER=Aria.vks\n")
sorvelin_place_user_file("${bundled}" "${users}")
expect_text("${users}" "CENTER=Aria.vks\n")
expect_text("${users}.default" "CENTER=Aria.vks\n")

# The user edits; a rebuild with new bundled text keeps the edit and refreshes the default.
file(WRITE "${users}" "CENTER=Epileptic.vks\n")
file(WRITE "${bundled}" "CENTER=Aria.vks\nLEFT=Tock.vks\n")
sorvelin_place_user_file("${bundled}" "${users}")
expect_text("${users}" "CENTER=Epileptic.vks\n")
expect_text("${users}.default" "CENTER=Aria.vks\nLEFT=Tock.vks\n")

# An empty file is still the user's choice; a removed one comes back.
file(WRITE "${users}" "")
sorvelin_place_user_file("${bundled}" "${users}")
expect_text("${users}" "")
file(REMOVE "${users}")
sorvelin_place_user_file("${bundled}" "${users}")
expect_text("${users}" "CENTER=Aria.vks\nLEFT=Tock.vks\n")
file(REMOVE_RECURSE "${WORK}")
