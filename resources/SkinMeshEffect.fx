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

// Skinned once for many copies: the clip position, and the share of a copy's shift the vertex
// takes, which is its weight on slots that hold a bone (a slot without one keeps its vertices
// where they are)
@shader VCapture vertex
uniform vec4 g_PosedSlots[8];
out float copyShare;
float Posed(int slot) {
  return g_PosedSlots[slot / 4][slot % 4];
}
void main() {
  gl_Position = SkinnedClipPosition();
  copyShare = Posed(BLENDINDICES.x) * BLENDWEIGHT.x
            + Posed(BLENDINDICES.y) * BLENDWEIGHT.y
            + Posed(BLENDINDICES.z) * BLENDWEIGHT.z
            + Posed(BLENDINDICES.w) * (1.0 - BLENDWEIGHT.x - BLENDWEIGHT.y - BLENDWEIGHT.z);
}

// A copy drawn from the captured vertices, moved by its shift in clip space
@shader VCopy vertex
in vec4 CAPTUREDPOSITION;
in float COPYSHARE;
uniform vec4 g_CopyShift;
void main() {
  gl_Position = CAPTUREDPOSITION + COPYSHARE * g_CopyShift;
}

@shader VCopyTex vertex
in vec4 CAPTUREDPOSITION;
in float COPYSHARE;
uniform vec4 g_CopyShift;
in vec2 TEXCOORD0;
out vec2 texCoord;
void main() {
  gl_Position = CAPTUREDPOSITION + COPYSHARE * g_CopyShift;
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

// The same passes over captured vertices, in the same order
@technique SkinMeshCopiesTech
@pass C0 VCopy PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass C1 VCopyTex PShaderTex AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass C2 VCopy PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass C3 VCopyTex PShaderTex AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass C4 VCopyTex PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD
@pass C5 VCopyTex PShader AlphaTestEnable=TRUE AlphaFunc=GREATER AlphaRef=1 ShadeMode=GOURAUD

// Skinning into a buffer, drawing nothing
@technique SkinMeshCaptureTech
@pass Capture VCapture PShader Capture=gl_Position,copyShare
