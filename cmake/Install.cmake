# cmake --install: the program with its product folder beside it, as it expects to find it, the
# model tool beside them, and the replay sensor with its settings and a registry naming it:
#   <prefix>/lib/sorvelin/            sorvelin, sorvelin-model, Sorvelin/, libSorvelinReplay.so
#   <prefix>/lib/sorvelin/openni/     OPEN_NI_INSTALL_PATH for the replay sensor (read only)
#   <prefix>/etc/sorvelin/replay/     SorvelinReplay.ini (the user's) and .default
#   <prefix>/bin/                     sorvelin and sorvelin-model, links into lib/sorvelin
#   <prefix>/share/                   the desktop entry, the icon and the manual pages
# Sorvelin.ini and SorvelinReplay.ini are the user's: installed only while missing, the bundled
# ones beside them as .default on every install.
set(program_dir lib/sorvelin)
set(replay_settings_dir etc/sorvelin/replay)
set(replay_registry_dir ${program_dir}/openni)

install(TARGETS sorvelin sorvelin-model RUNTIME DESTINATION ${program_dir})
install(TARGETS SorvelinReplay LIBRARY DESTINATION ${program_dir})
set(assets ${SORVELIN_CONTENT_ASSETS})
list(TRANSFORM assets PREPEND ${SORVELIN_BUNDLED_CONTENT}/)
install(FILES ${assets} DESTINATION ${program_dir}/Sorvelin)
install(FILES ${PROJECT_BINARY_DIR}/resources/IconApp.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME sorvelin.png)
install(FILES docs/man/sorvelin.1 docs/man/sorvelin-model.1 DESTINATION share/man/man1)
install(FILES docs/man/Sorvelin.ini.5 docs/man/SorvelinReplay.ini.5 DESTINATION share/man/man5)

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
  include(\"${PROJECT_SOURCE_DIR}/cmake/WriteInstalledFiles.cmake\")
  sorvelin_write_installed_files(\"\${prefix}\" \"\${staged}\" ${program_dir}
                                 ${replay_registry_dir} ${replay_settings_dir})
")
