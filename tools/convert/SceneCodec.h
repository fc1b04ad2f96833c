#pragma once
// A SourceScene as bytes, so that the import can run in a process of its own and hand its result
// back through a pipe.
#include <string>
#include <string_view>

#include "tools/convert/SourceScene.h"

namespace convert {

std::string EncodeScene(const SourceScene& scene);

// False when the bytes are cut short or a count or index does not fit what follows.
bool DecodeScene(std::string_view bytes, SourceScene& scene);

}  // namespace convert
