// Skin-mesh effect

// Parameters and skinning
@common vertex
uniform mat4 g_World[32];
uniform mat4 g_ViewProj;

in vec3 POSITION;
in vec3 BLENDWEIGHT;
in ivec4 BLENDINDICES;

vec4 SkinnedClipPosition() {
  mat4 blend = g_World[BLENDINDICES.x] * BLENDWEIGHT.x
             + g_World[BLENDINDICES.y] * BLENDWEIGHT.y
             + g_World[BLENDINDICES.z] * BLENDWEIGHT.z
             + g_World[BLENDINDICES.w] * (1.0 - BLENDWEIGHT.x - BLENDWEIGHT.y - BLENDWEIGHT.z);
  return vec4(POSITION, 1.0) * blend * g_ViewProj;
}

// Parameters and alpha test
@common fragment
uniform vec4 g_Color;
uniform sampler2D g_Texture;
uniform int AlphaTestReference;

out vec4 fragColor;

void WriteColor(vec4 color) {
  if (round(color.a * 255.0) <= float(AlphaTestReference)) discard;
  fragColor = color;
}

// Vertex shaders
@shader VShader vertex
void main() {
  gl_Position = SkinnedClipPosition();
}

@shader VShaderTex vertex
in vec2 TEXCOORD0;
out vec2 texCoord;
void main() {
  gl_Position = SkinnedClipPosition();
  texCoord = TEXCOORD0;
}

@shader VShaderNor vertex
in vec3 NORMAL;
void main() {
  gl_Position = SkinnedClipPosition();
}

@shader VShaderNorTex vertex
in vec3 NORMAL;
in vec2 TEXCOORD0;
out vec2 texCoord;
void main() {
  gl_Position = SkinnedClipPosition();
  texCoord = TEXCOORD0;
}

// Pixel shaders
@shader PShader fragment
void main() {
  WriteColor(g_Color);
}

@shader PShaderTex fragment
in vec2 texCoord;
void main() {
  WriteColor(texture(g_Texture, texCoord));
}

// Technique
@technique SkinMeshEffectTech
@pass P0 VShader PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass P1 VShaderTex PShaderTex AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass P2 VShaderNor PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass P3 VShaderNorTex PShaderTex AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass P4 VShaderTex PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass P5 VShaderNorTex PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
