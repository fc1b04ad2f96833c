/*
 * Feeds effect text to ParseEffectSource and checks what comes back: for a well-formed source, the
 * common blocks, shaders, techniques and pass states it is split into; for a malformed one, false
 * and a message that points at the fault. The parser reads from top to bottom, and a pass can name
 * just the shaders declared above it, so the order of sections in these texts matters. Parsing
 * takes text alone, so no device or harness is set up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "render/DeviceTypes.h"
#include "render/EffectSource.h"

namespace {

// Lines end in CR LF, and comments and a blank line stand before the first section and inside the
// technique: the parser has to skip them and still count them for its line numbers.
constexpr const char* kTwoPasses =
    "// header\r\n"
    "\r\n"
    "@common vertex\r\n"
    "uniform mat4 m;\r\n"
    "@shader V vertex\r\n"
    "void main() {}\r\n"
    "@shader F fragment\r\n"
    "void main() {}\r\n"
    "@technique T\r\n"
    "// passes\r\n"
    "@pass A V F AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD\r\n"
    "@pass B V F\r\n";

TEST(EffectSource, SectionsTechniquesAndPassStates) {
  EffectSource source;
  std::string error;
  ASSERT_TRUE(ParseEffectSource(kTwoPasses, source, error)) << error;

  ASSERT_EQ(source.commons.size(), 1u);
  EXPECT_EQ(source.commons[0].stage, ShaderStage::Vertex);
  EXPECT_EQ(source.commons[0].text, "uniform mat4 m;\n");  // CR dropped
  EXPECT_EQ(source.commons[0].firstLine, 4);
  ASSERT_EQ(source.shaders.size(), 2u);
  EXPECT_EQ(source.shaders[1].name, "F");
  EXPECT_EQ(source.shaders[1].stage, ShaderStage::Fragment);
  EXPECT_EQ(source.shaders[1].firstLine, 8);
  EXPECT_EQ(source.FindCommon(ShaderStage::Fragment), nullptr);

  ASSERT_EQ(source.techniques.size(), 1u);
  const EffectTechniqueText& technique = source.techniques[0];
  EXPECT_EQ(technique.name, "T");
  ASSERT_EQ(technique.passes.size(), 2u);
  EXPECT_EQ(technique.passes[0].vertexShader, "V");
  EXPECT_EQ(technique.passes[0].fragmentShader, "F");
  EXPECT_TRUE(technique.passes[0].states.alphaTestEnable);
  EXPECT_EQ(technique.passes[0].states.alphaFunc, D3DCMP_GREATER);
  EXPECT_EQ(technique.passes[0].states.alphaRef, 1);
  // Pass B lists no states, so it gets the defaults; those of pass A just above it must not carry
  // over.
  EXPECT_FALSE(technique.passes[1].states.alphaTestEnable);
}

TEST(EffectSource, MalformedSourcesNameTheirLine) {
  const std::string shaders = "@shader V vertex\nvoid main() {}\n@shader F fragment\n";
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"text before any section", "int x;\n" + shaders, "line 1: text outside"},
      {"unknown directive", shaders + "@effect X\n", "line 4: unknown directive"},
      {"unknown stage", "@shader V geometry\n", "line 1: @shader takes"},
      {"shader without a stage", "@shader V\n", "line 1: @shader takes"},
      {"second shader of a name", shaders + "@shader V vertex\n", "line 4: a second shader"},
      {"second common of a stage", "@common vertex\n@common vertex\n", "line 2: a second common"},
      {"pass outside a technique", shaders + "@pass P V F\n", "line 4: a pass outside"},
      {"pass naming no shader", shaders + "@technique T\n@pass P W F\n", "line 5: no vertex"},
      {"pass with stages swapped", shaders + "@technique T\n@pass P F V\n", "line 5: no vertex"},
      {"pass before its shader", "@technique T\n@pass P V F\n" + shaders, "line 2: no vertex"},
      {"second pass of a name", shaders + "@technique T\n@pass P V F\n@pass P V F\n",
       "line 6: a second pass"},
      {"second technique of a name", shaders + "@technique T\n@pass P V F\n@technique T\n",
       "line 6: a second technique"},
      {"text inside a technique", shaders + "@technique T\nint x;\n", "line 5: text outside"},
      {"technique without passes", shaders + "@technique T\n", "technique T has no pass"},
      {"unknown state", shaders + "@technique T\n@pass P V F Fog=TRUE\n", "unknown pass state"},
      {"state without value", shaders + "@technique T\n@pass P V F AlphaRef\n", "name=value"},
      {"alpha reference too big", shaders + "@technique T\n@pass P V F AlphaRef=256\n",
       "AlphaRef is"},
      {"alpha reference not a number", shaders + "@technique T\n@pass P V F AlphaRef=1x\n",
       "AlphaRef is"},
      {"other comparison", shaders + "@technique T\n@pass P V F AlphaFunc=LESS\n",
       "GREATER only"},
      {"alpha test without comparison", shaders + "@technique T\n@pass P V F AlphaTestEnable=TRUE\n",
       "needs its AlphaFunc"},
      {"flat shading", shaders + "@technique T\n@pass P V F ShadeMode=FLAT\n", "GOURAUD only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so a message left by the previous one cannot satisfy the search below.
    EffectSource source;
    std::string error;
    EXPECT_FALSE(ParseEffectSource(c.text, source, error));
    // The expected text is a fragment, so the rest of a message can be reworded without breaking
    // its case.
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
}

}  // namespace
