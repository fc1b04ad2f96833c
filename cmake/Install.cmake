# cmake --install: the program with its product folder beside it, as it expects to find it, the
# tools beside them, and the replay sensor and the camera module with their settings and a
# registry naming each:
#   <prefix>/lib/sorvelin/            sorvelin, sorvelin-model, sorvelin-pose, sorvelin-record,
#                                     Sorvelin/, libSorvelinReplay.so, libSorvelinCamera.so,
#                                     pose-weights/
#   <prefix>/lib/sorvelin/openni/     OPEN_NI_INSTALL_PATH for the replay sensor (read only)
#   <prefix>/lib/sorvelin/openni-camera/  OPEN_NI_INSTALL_PATH for the camera module (read only)
#   <prefix>/etc/sorvelin/replay/     SorvelinReplay.ini (the user's) and .default
#   <prefix>/etc/sorvelin/camera/     SorvelinCamera.ini (the user's) and .default
#   <prefix>/bin/                     sorvelin, sorvelin-model, sorvelin-pose and sorvelin-record,
#                                     links into lib/sorvelin
#   <prefix>/share/                   the desktop entry, the icons and the manual pages
# Sorvelin.ini, SorvelinReplay.ini and SorvelinCamera.ini are the user's: installed only while
# missing, the bundled ones beside them as .default on every install. The pose networks go
# beside the camera module and sorvelin-pose, where both look for them first. Every file, link,
# entry and registry is listed in install_manifest.txt, the user's files too.
set(program_dir lib/sorvelin)
set(replay_settings_dir etc/sorvelin/replay)
set(replay_registry_dir ${program_dir}/openni)
set(camera_settings_dir etc/sorvelin/camera)
set(camera_registry_dir ${program_dir}/openni-camera)

set(installed_programs sorvelin sorvelin-model sorvelin-pose sorvelin-record)
set(installed_modules SorvelinReplay SorvelinCamera)
get_property(pose_networks GLOBAL PROPERTY SORVELIN_POSE_NETWORK_FILES)
set(assets ${SORVELIN_CONTENT_ASSETS})
list(TRANSFORM assets PREPEND ${SORVELIN_BUNDLED_CONTENT}/)
set(icon_sizes 32 48 64 128 256)

# First of all: whether the build made everything the install copies.
set(built_files ${pose_networks} ${SORVELIN_POSE_CACHE}/LICENSE ${assets}
    ${SORVELIN_BUNDLED_CONTENT}/Sorvelin.ini)
foreach(target ${installed_programs} ${installed_modules})
  list(APPEND built_files "$<TARGET_FILE:${target}>")
endforeach()
foreach(size ${icon_sizes})
  list(APPEND built_files ${PROJECT_BINARY_DIR}/resources/Icon${size}.png)
endforeach()
set(build_command "${PROJECT_SOURCE_DIR}/scripts/build")
if(NOT PROJECT_BINARY_DIR STREQUAL "${PROJECT_SOURCE_DIR}/build")
  set(build_command "BUILD_DIR=${PROJECT_BINARY_DIR} ${build_command}")
endif()
install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallCheck.cmake\")
  sorvelin_require_built(\"${built_files}\" \"${build_command}\")
")

install(TARGETS ${installed_programs} RUNTIME DESTINATION ${program_dir})
install(TARGETS ${installed_modules} LIBRARY DESTINATION ${program_dir})
install(FILES ${pose_networks} DESTINATION ${program_dir}/pose-weights)
# The networks' packaging licence, fetched with them; the networks' own is named in the README.
install(FILES ${SORVELIN_POSE_CACHE}/LICENSE DESTINATION ${program_dir}/pose-weights)
install(FILES ${assets} DESTINATION ${program_dir}/Sorvelin)
foreach(size ${icon_sizes})
  install(FILES ${PROJECT_BINARY_DIR}/resources/Icon${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME sorvelin.png)
endforeach()
install(FILES docs/man/sorvelin.1 docs/man/sorvelin-model.1 docs/man/sorvelin-pose.1
        docs/man/sorvelin-record.1 DESTINATION share/man/man1)
install(FILES docs/man/Sorvelin.ini.5 docs/man/SorvelinReplay.ini.5 docs/man/SorvelinCamera.ini.5
        DESTINATION share/man/man5)

# Written at install time, when the prefix is known; DESTDIR stages without changing the paths
# the files name.
install(CODE "
  include(\"${PROJECT_SOURCE_DIR}/cmake/PlaceUserFile.cmake\")
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(staged \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  sorvelin_place_user_file(\"${SORVELIN_BUNDLED_CONTENT}/Sorvelin.ini\"
                           \"\${staged}/${program_dir}/Sorvelin/Sorvelin.ini\")
  sorvelin_place_user_file(\"${PROJECT_SOURCE_DIR}/replay/SorvelinReplay.ini\"
                           \"\${staged}/${replay_settings_dir}/SorvelinReplay.ini\")
  sorvelin_place_user_file(\"${PROJECT_SOURCE_DIR}/camera/SorvelinCamera.ini\"
                           \"\${staged}/${camera_settings_dir}/SorvelinCamera.ini\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/WriteInstalledFiles.cmake\")
  sorvelin_write_registry(\"\${prefix}\" \"\${staged}\" ${replay_registry_dir}
                          ${program_dir}/libSorvelinReplay.so ${replay_settings_dir})
  sorvelin_write_registry(\"\${prefix}\" \"\${staged}\" ${camera_registry_dir}
                          ${program_dir}/libSorvelinCamera.so ${camera_settings_dir})
  sorvelin_write_installed_files(\"\${prefix}\" \"\${staged}\" ${program_dir})
")
