/*
 * Draws textured rectangles at pixel positions, one immediate draw per call, with nothing queued.
 * Creation builds the program, a four-vertex buffer and a nearest-texel sampler. Begin saves the
 * render states and binds all of these once; Draw relies on those bindings and replaces only the
 * texture, the corners and the colour; End unbinds them and puts the states back. Draw first tries
 * a plain framebuffer copy and shades a quad only when the copy would not give the same pixels.
 * Other code that changes the GL program, vertex array or array buffer between Begin and End would
 * break the following draws.
 */
#include "render/Sprite.h"

#include <epoxy/gl.h>

#include <cmath>
#include <string_view>

#include "render/Device.h"
#include "render/GpuCopies.h"
#include "render/ShaderCompiler.h"
#include "render/Texture.h"
#include "render/VertexSemantics.h"

namespace {

// In an 800 x 600 back buffer the pixel (400, 150) becomes (0, -0.5), and negating y gives (0,
// 0.5), a quarter of the way down from the top.
constexpr std::string_view kSpriteVertexShader = R"(
uniform vec2 BackBufferSize;
in vec2 POSITION;
in vec2 TEXCOORD0;
out vec2 texCoord;
void main() {
  // Pixels from the top-left corner to clip space, y up.
  vec2 clip = POSITION / BackBufferSize * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
  texCoord = TEXCOORD0;
}
)";

// The skip test looks at the alpha after the colour is multiplied in, rounded to 8 bits. A texel
// of alpha 1/255 drawn with colour alpha 64/255 comes to about 0.25 and is discarded, while one
// that rounds to 1 is kept.
constexpr std::string_view kSpriteFragmentShader = R"(
uniform sampler2D SpriteTexture;
uniform vec4 SpriteColor;
uniform bool SkipTransparent;
in vec2 texCoord;
out vec4 fragColor;
void main() {
  vec4 color = texture(SpriteTexture, texCoord) * SpriteColor;
  if (SkipTransparent && round(color.a * 255.0) == 0.0) discard;
  fragColor = color;
}
)";

// Uploaded as raw bytes: the 16-byte stride and the offset of 8 for u in CreateSprite depend on
// this member order.
struct SpriteVertex {
  float x, y, u, v;
};

constexpr GLuint kSpriteTextureUnit = 0;

// Maps one byte of the colour to 0..1: for 0x80FF0000 a shift of 24 gives 128 / 255, about 0.502,
// and a shift of 16 gives 1.
float Channel(std::uint32_t color, int shift) {
  return static_cast<float>((color >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

// Assigns out only when everything is built; on an earlier return the half-made sprite is
// destroyed and out is untouched.
HRESULT CreateSprite(Device& device, std::unique_ptr<Sprite>& out) {
  // The constructor is private and open to this friend function, so std::make_unique could not
  // call it.
  std::unique_ptr<Sprite> sprite(new Sprite(device));
  GpuObject vertexShader;
  GpuObject fragmentShader;
  HRESULT status = CompileShader(device, GpuObjectKind::VertexShader, "sprite",
                                 {kGlslVersionLine, kSpriteVertexShader}, vertexShader);
  if (Failed(status)) return status;
  status = CompileShader(device, GpuObjectKind::FragmentShader, "sprite",
                         {kGlslVersionLine, kSpriteFragmentShader}, fragmentShader);
  if (Failed(status)) return status;
  status = LinkProgram(device, "sprite", vertexShader, fragmentShader, sprite->program_);
  if (Failed(status)) return status;

  const GLuint program = sprite->program_.name();
  sprite->backBufferSizeLocation_ = glGetUniformLocation(program, "BackBufferSize");
  sprite->colorLocation_ = glGetUniformLocation(program, "SpriteColor");
  sprite->skipTransparentLocation_ = glGetUniformLocation(program, "SkipTransparent");
  // glUniform1i writes to the program in use, hence the brief binding. The program remembers the
  // value, so Begin need not set it again.
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "SpriteTexture"), kSpriteTextureUnit);
  glUseProgram(0);

  sprite->vertexArray_ = GpuObject(GpuObjectKind::VertexArray, device.ledger());
  sprite->vertexBuffer_ = GpuObject(GpuObjectKind::Buffer, device.ledger());
  glBindVertexArray(sprite->vertexArray_.name());
  glBindBuffer(GL_ARRAY_BUFFER, sprite->vertexBuffer_.name());
  // Reserves room for one quad without data; each shaded Draw overwrites all of it.
  glBufferData(GL_ARRAY_BUFFER, sizeof(SpriteVertex) * 4, nullptr, GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(kPositionInput.location);
  glVertexAttribPointer(kPositionInput.location, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                        nullptr);
  glEnableVertexAttribArray(kTexCoordInput.location);
  glVertexAttribPointer(kTexCoordInput.location, 2, GL_FLOAT, GL_FALSE, sizeof(SpriteVertex),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glBindVertexArray(0);
  // The vertex array has already recorded this buffer for both inputs, so clearing the binding
  // does not detach it.
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  // Texel for pixel: nearest texels, nothing from beyond the edges.
  sprite->sampler_ = GpuObject(GpuObjectKind::Sampler, device.ledger());
  const GLuint sampler = sprite->sampler_.name();
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  out = std::move(sprite);
  return S_OK;
}

Sprite::~Sprite() = default;

// Any bit besides D3DXSPRITE_ALPHABLEND is refused: 0x10 passes, 0x11 does not. The check comes
// before any state is touched, so a refused call leaves the running batch and its saved states
// intact.
HRESULT Sprite::Begin(std::uint32_t flags) {
  if (inBatch_ || (flags & ~D3DXSPRITE_ALPHABLEND) != 0) return D3DERR_INVALIDCALL;
  const bool blend = (flags & D3DXSPRITE_ALPHABLEND) != 0;
  savedStates_ = device_.CurrentRenderStates();
  // Starts from a copy of the current states, so those not named below carry over into the batch.
  RenderStates states = savedStates_;
  states.zEnable = D3DZB_FALSE;
  states.cullMode = D3DCULL_NONE;
  states.fillMode = D3DFILL_SOLID;
  states.alphaBlendEnable = blend ? 1 : 0;
  states.srcBlend = D3DBLEND_SRCALPHA;
  states.destBlend = D3DBLEND_INVSRCALPHA;
  device_.RestoreRenderStates(states);

  alphaBlend_ = blend;
  glUseProgram(program_.name());
  glUniform1i(skipTransparentLocation_, blend ? GL_TRUE : GL_FALSE);
  // Sent once per batch; Draw positions its quads against this size.
  glUniform2f(backBufferSizeLocation_, static_cast<float>(device_.BackBufferWidth()),
              static_cast<float>(device_.BackBufferHeight()));
  glBindVertexArray(vertexArray_.name());
  // The array buffer binding is not part of the vertex array, and Draw's glBufferSubData writes to
  // whatever is bound here.
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.name());
  glActiveTexture(GL_TEXTURE0 + kSpriteTextureUnit);
  // A bound sampler object overrides the texture's own filter and wrap settings without changing
  // them.
  glBindSampler(kSpriteTextureUnit, sampler_.name());
  inBatch_ = true;
  return S_OK;
}

HRESULT Sprite::Draw(Texture* texture, const Rect* sourceRect, const float3* center,
                     const float3* position, std::uint32_t color) {
  if (!inBatch_ || texture == nullptr) return D3DERR_INVALIDCALL;
  // A back buffer without pixels (a minimised window) shows nothing.
  if (device_.BackBufferWidth() == 0 || device_.BackBufferHeight() == 0) return S_OK;

  const Rect source =
      sourceRect != nullptr ? *sourceRect : Rect{0, 0, texture->Width(), texture->Height()};
  const float3 origin = center != nullptr ? *center : float3{};
  const float3 place = position != nullptr ? *position : float3{};
  const float left = place.x - origin.x;
  const float top = place.y - origin.y;
  // Tried before any quad is computed; false means nothing was drawn and the shaded path must do
  // it.
  if (CopyUnchanged(*texture, source, left, top, color)) return S_OK;
  // The quad is as large as the source rectangle, so texels are not scaled. Columns 64 to 128 of a
  // 256-wide texture give a quad 64 pixels wide, with u running from 0.25 to 0.5.
  const float right = left + static_cast<float>(source.right - source.left);
  const float bottom = top + static_cast<float>(source.bottom - source.top);
  const float width = static_cast<float>(texture->Width());
  const float height = static_cast<float>(texture->Height());
  const float u0 = static_cast<float>(source.left) / width;
  const float v0 = static_cast<float>(source.top) / height;
  const float u1 = static_cast<float>(source.right) / width;
  const float v1 = static_cast<float>(source.bottom) / height;
  // In strip order the first three corners form one triangle and the last three the other, sharing
  // the edge from bottom left to top right.
  const SpriteVertex corners[4] = {
      {left, top, u0, v0}, {left, bottom, u0, v1}, {right, top, u1, v0}, {right, bottom, u1, v1}};

  glBindTexture(GL_TEXTURE_2D, PrepareTexture(device_, *texture));
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(corners), corners);
  // The shifts reorder 0xAARRGGBB into the red, green, blue, alpha order of the uniform.
  glUniform4f(colorLocation_, Channel(color, 16), Channel(color, 8), Channel(color, 0),
              Channel(color, 24));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  return S_OK;
}

bool Sprite::CopyUnchanged(Texture& texture, const Rect& source, float left, float top,
                           std::uint32_t color) {
  // A software rasteriser shades a picture-sized quad slowly; copying rows costs a fraction.
  constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
  // The size limit keeps the later casts to GLint in range and turns away infinities, which equal
  // their own floor. A NaN fails the comparison with its floor.
  const bool wholePixels = std::floor(left) == left && std::floor(top) == top &&
                           std::fabs(left) < 1e7f && std::fabs(top) < 1e7f;
  // An empty or mirrored rectangle, or one reaching past the texture, is left to the quad, where
  // the sampler clamps to the edge texels.
  const bool inside = source.left >= 0 && source.top >= 0 && source.left < source.right &&
                      source.top < source.bottom && source.right <= texture.Width() &&
                      source.bottom <= texture.Height();
  if (color != kWhite || !wholePixels || !inside) return false;
  // Blending an opaque texel leaves it as it is, and none is skipped.
  if (alphaBlend_ && !IsOpaqueTexture(device_, texture)) return false;

  const std::uint32_t upright = PrepareUprightFramebuffer(device_, texture);
  if (upright == 0) return false;  // shaded instead
  GLint backBuffer = 0;
  // Remembers the framebuffer being drawn to; only the read side is rebound, so the copy still
  // lands there.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &backBuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, upright);
  // Framebuffer rows count from the bottom; the copy is clipped to the back buffer.
  const auto height = static_cast<GLint>(device_.BackBufferHeight());
  const auto x = static_cast<GLint>(left);
  // With a back buffer 600 high, a top of 10 and a source 64 high, y is 526, and the copy covers
  // rows 526 to 590 from the bottom. The source rows are flipped the same way: rows 0 to 64 of a
  // 256-high texture are read from 192 to 256.
  const auto y = height - static_cast<GLint>(top) - (source.bottom - source.top);
  glBlitFramebuffer(source.left, texture.Height() - source.bottom, source.right,
                    texture.Height() - source.top, x, y, x + (source.right - source.left),
                    y + (source.bottom - source.top), GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Reading returns to the framebuffer being drawn to, so later reads do not come from the
  // texture.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(backBuffer));
  return true;
}

HRESULT Sprite::End() {
  if (!inBatch_) return D3DERR_INVALIDCALL;
  inBatch_ = false;
  // A sampler left on the unit would go on overriding the settings of textures drawn there later.
  glBindSampler(kSpriteTextureUnit, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
  // Puts back the whole set saved by Begin, so render state changes made during the batch are
  // dropped too.
  device_.RestoreRenderStates(savedStates_);
  return S_OK;
}
