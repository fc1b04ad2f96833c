# Install-time files that name the prefix: the modules' registries, the desktop entry and the
# links in bin/. prefix is where the files will be used, staged where they are written now.

# Text for an XML attribute value.
function(sorvelin_xml_escaped text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An OpenNI registry (OPEN_NI_INSTALL_PATH=<prefix>/<registry_dir>) naming one installed module
# with its settings folder; the paths are relative to the prefix.
function(sorvelin_write_registry prefix staged registry_dir module_file settings_dir)
  sorvelin_xml_escaped("${prefix}/${module_file}" module)
  sorvelin_xml_escaped("${prefix}/${settings_dir}" settings)
  file(WRITE "${staged}/${registry_dir}/var/lib/ni/modules.xml"
       "<Modules>\n    <Module path=\"${module}\" configDir=\"${settings}\" />\n</Modules>\n")
  message(STATUS "Installing: ${staged}/${registry_dir}/var/lib/ni/modules.xml")
endfunction()

function(sorvelin_write_installed_files prefix staged program_dir)

  # The Exec key quotes its argument: inside the quotes ", `, $ and \ take a backslash, a
  # literal % is written %%, and the value's own escaping then doubles every backslash.
  if(prefix MATCHES "[\n\r]")
    message(FATAL_ERROR "an install prefix with a line break cannot be named in a desktop entry")
  endif()
  set(program "${prefix}/bin/sorvelin")
  foreach(special "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" program "${program}")
  endforeach()
  string(REPLACE "\\" "\\\\" program "${program}")
  string(REPLACE "%" "%%" program "${program}")
  file(WRITE "${staged}/share/applications/sorvelin.desktop"
"[Desktop Entry]
Type=Application
Name=Sorvelin
GenericName=Dancing mirror
Comment=Seven dancing characters mirror the person in front of the depth sensor
Exec=\"${program}\"
Icon=sorvelin
Terminal=false
Categories=Game;ActionGame;
StartupNotify=false
StartupWMClass=_SORVELIN_
")
  message(STATUS "Installing: ${staged}/share/applications/sorvelin.desktop")

  file(MAKE_DIRECTORY "${staged}/bin")
  foreach(tool sorvelin sorvelin-model sorvelin-pose sorvelin-record)
    file(REMOVE "${staged}/bin/${tool}")
    file(CREATE_LINK "../${program_dir}/${tool}" "${staged}/bin/${tool}" SYMBOLIC)
    message(STATUS "Installing: ${staged}/bin/${tool} -> ../${program_dir}/${tool}")
  endforeach()
endfunction()
