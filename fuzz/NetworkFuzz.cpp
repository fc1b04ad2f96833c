// The converted pose networks are files outside the program: any bytes must be refused with a
// message or give a graph that XNNPACK's graph builder takes or refuses with a message, never a
// crash, hang or leak.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzScratch.h"
#include "pose/OnnxGraph.h"
#include "pose/XnnpackNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::optional<pose::onnx::Graph> graph =
      pose::onnx::ReadGraph(std::string_view(reinterpret_cast<const char*>(data), size), error);
  Require(graph || !error.empty(), "a refused file says why");
  if (!graph) return 0;
  std::string why;
  if (!pose::XnnpackNetwork::Available(why)) return 0;
  const auto network = pose::XnnpackNetwork::Create(*graph, 32, 32, graph->outputs, error);
  Require(network || !error.empty(), "a graph XNNPACK does not take says why");
  return 0;
}
