#pragma once
// Compiling and linking GLSL through the device, with the failure reported on standard error:
// the stage, the GLSL version and the compiler's log.
#include <initializer_list>
#include <string_view>

#include "platform/Status.h"
#include "render/GpuObjects.h"

class Device;

// The GLSL version line every shader of ours starts with.
constexpr std::string_view kGlslVersionLine = "#version 330 core\n";

// Compiles the concatenated parts as one shader of kind (VertexShader or FragmentShader). E_FAIL
// when it does not compile; label names the shader in the message.
HRESULT CompileShader(Device& device, GpuObjectKind kind, std::string_view label,
                      std::initializer_list<std::string_view> parts, GpuObject& out);

// Links a program; inputs named after vertex semantics get their semantic's location. E_FAIL when
// it does not link.
HRESULT LinkProgram(Device& device, std::string_view label, const GpuObject& vertexShader,
                    const GpuObject& fragmentShader, GpuObject& out);
