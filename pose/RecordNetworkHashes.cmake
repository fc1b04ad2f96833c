# cmake -DFILES=a.onnx|b.onnx -DOUT=NetworkHashes.cpp -P RecordNetworkHashes.cmake
# Writes OUT, the source of pose::RecordedNetworkHash: the SHA-256 of each converted network by
# its file name. OUT is rewritten only when a hash changed.
string(REPLACE "|" ";" files "${FILES}")
set(cases "")
foreach(file IN LISTS files)
  file(SHA256 "${file}" hash)
  get_filename_component(name "${file}" NAME)
  string(APPEND cases "  if (fileName == \"${name}\") return \"${hash}\";\n")
endforeach()
file(WRITE "${OUT}.new" "// Written by the build from the networks it converted.
#include \"pose/NetworkFile.h\"

namespace pose {

std::string RecordedNetworkHash(std::string_view fileName) {
${cases}  return {};
}

}  // namespace pose
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
