#pragma once
// The text of an effect: GLSL shaders and the techniques that pair them into passes, in sections
// that begin with a directive line:
//
//   @common vertex|fragment             GLSL put in front of every shader of that stage
//   @shader <name> vertex|fragment      one shader's GLSL, up to the next directive
//   @technique <name>                   the passes that follow belong to it
//   @pass <name> <vertex shader> <fragment shader> <state>=<value> ...
//
// Pass states: AlphaTestEnable=TRUE|FALSE, AlphaFunc=GREATER, AlphaRef=0..255,
// ShadeMode=GOURAUD. Before the first directive and inside techniques only blank lines and
// // comments may stand. The framework writes each shader's #version line itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ShaderStage { Vertex, Fragment };

struct EffectShaderText {
  std::string name;  // empty for a common section
  ShaderStage stage = ShaderStage::Vertex;
  std::string text;
  int firstLine = 0;  // the source line of the text's first line
};

struct EffectPassStates {
  bool alphaTestEnable = false;
  std::uint32_t alphaFunc = 0;  // D3DCMP_*; 0 when the pass does not say
  int alphaRef = 0;
};

struct EffectPassText {
  std::string name;
  std::string vertexShader;
  std::string fragmentShader;
  EffectPassStates states;
};

struct EffectTechniqueText {
  std::string name;
  std::vector<EffectPassText> passes;
};

struct EffectSource {
  std::vector<EffectShaderText> commons;  // at most one a stage
  std::vector<EffectShaderText> shaders;
  std::vector<EffectTechniqueText> techniques;

  const EffectShaderText* FindShader(std::string_view name) const;
  const EffectShaderText* FindCommon(ShaderStage stage) const;
};

// Splits text (LF or CRLF line ends) into its sections and checks that every pass names shaders
// of the right stages. On failure returns false with the line and reason in error.
bool ParseEffectSource(std::string_view text, EffectSource& out, std::string& error);
