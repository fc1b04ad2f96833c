/*
 * Looks up an embedded resource by exact name; an unknown name gives an empty span.
 */
#include "platform/Resources.h"

std::span<const unsigned char> FindResource(std::string_view name) {
  for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
    if (name == kEmbeddedResources[i].name) {
      return {kEmbeddedResources[i].bytes, kEmbeddedResources[i].size};
    }
  }
  return {};
}
