# Install-time files that name the prefix: the modules' registries, the desktop entry and the
# links in bin/. prefix is where the files will be used, staged where they are written now.

# Adds paths that install code writes itself to the list cmake --install writes into
# install_manifest.txt. Called from a function, it reaches the function's caller, the install
# script.
macro(sorvelin_add_to_manifest)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${ARGN})
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endmacro()

# Text for an XML attribute value.
function(sorvelin_xml_escaped text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An OpenNI registry (OPEN_NI_INSTALL_PATH=<prefix>/<registry_dir>) naming one installed module
# with its settings folder; the paths are relative to the prefix. OpenNI writes its list of
# licences beside the registry when it starts: the install puts an empty one there (keeping one
# that is there), so that the uninstall takes it too.
function(sorvelin_write_registry prefix staged registry_dir module_file settings_dir)
  sorvelin_xml_escaped("${prefix}/${module_file}" module)
  sorvelin_xml_escaped("${prefix}/${settings_dir}" settings)
  set(registry "${staged}/${registry_dir}/var/lib/ni/modules.xml")
  file(WRITE "${registry}"
       "<Modules>\n    <Module path=\"${module}\" configDir=\"${settings}\" />\n</Modules>\n")
  message(STATUS "Installing: ${registry}")
  set(licenses "${staged}/${registry_dir}/var/lib/ni/licenses.xml")
  if(NOT EXISTS "${licenses}")
    file(WRITE "${licenses}" "<Licenses />\n")
    message(STATUS "Installing: ${licenses}")
  endif()
  sorvelin_add_to_manifest("${registry}" "${licenses}")
endfunction()

# One argument of a desktop entry's Exec key, quoted: inside the quotes ", `, $ and \ take a
# backslash, a literal % is written %%, and the value's own escaping then doubles every
# backslash.
function(sorvelin_exec_argument text out)
  foreach(special "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" text "${text}")
  endforeach()
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "%" "%%" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

# The desktop entry starts Sorvelin on the webcam, the one sensor most people have; its actions
# start it on the recorded dance (no camera needed) and on a depth sensor (the system's OpenNI
# registry, whatever the session's OPEN_NI_INSTALL_PATH says).
function(sorvelin_write_installed_files prefix staged program_dir)
  if(prefix MATCHES "[\n\r]")
    message(FATAL_ERROR "an install prefix with a line break cannot be named in a desktop entry")
  endif()
  sorvelin_exec_argument("${prefix}/bin/sorvelin" program)
  sorvelin_exec_argument("OPEN_NI_INSTALL_PATH=${prefix}/${program_dir}/openni-camera" camera)
  sorvelin_exec_argument("OPEN_NI_INSTALL_PATH=${prefix}/${program_dir}/openni" replay)
  set(entry "${staged}/share/applications/sorvelin.desktop")
  file(WRITE "${entry}"
"[Desktop Entry]
Type=Application
Name=Sorvelin
GenericName=Dancing mirror
Comment=Seven dancing characters mirror you, seen through your webcam
Exec=env ${camera} ${program}
Icon=sorvelin
Terminal=false
Categories=Game;ActionGame;
StartupNotify=false
StartupWMClass=_SORVELIN_
Actions=replay;sensor;

[Desktop Action replay]
Name=Sorvelin with the recorded dance (no camera)
Exec=env ${replay} ${program}

[Desktop Action sensor]
Name=Sorvelin with a depth sensor
Exec=env -u OPEN_NI_INSTALL_PATH ${program}
")
  message(STATUS "Installing: ${entry}")
  sorvelin_add_to_manifest("${entry}")

  file(MAKE_DIRECTORY "${staged}/bin")
  foreach(tool sorvelin sorvelin-model sorvelin-pose sorvelin-record)
    file(REMOVE "${staged}/bin/${tool}")
    file(CREATE_LINK "../${program_dir}/${tool}" "${staged}/bin/${tool}" SYMBOLIC)
    message(STATUS "Installing: ${staged}/bin/${tool} -> ../${program_dir}/${tool}")
    sorvelin_add_to_manifest("${staged}/bin/${tool}")
  endforeach()
endfunction()
