#pragma once
// The values the device layer shares with its callers: present parameters, render states and
// their values, clear flags, and the statuses of the effect compiler. The names and numbers are
// those of the platform the program was written for, so calls read the same on both.
#include <cstdint>

#include "platform/Status.h"

class Window;

constexpr HRESULT E_FAIL = MakeStatus(0x80004005u);
constexpr HRESULT D3DXERR_INVALIDDATA = MakeStatus(0x88760B59u);

constexpr std::uint32_t D3DFMT_UNKNOWN = 0;
constexpr std::uint32_t D3DFMT_A8R8G8B8 = 21;
constexpr std::uint32_t D3DFMT_D16 = 80;
constexpr std::uint32_t D3DMULTISAMPLE_NONE = 0;
constexpr std::uint32_t D3DSWAPEFFECT_DISCARD = 1;
constexpr std::uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr std::uint32_t D3DPRESENT_INTERVAL_ONE = 1;
constexpr std::uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// What the device is created and reset with. Creation writes back the format and count it chose
// for fields left at zero.
struct PresentParameters {
  std::uint32_t BackBufferWidth = 0;
  std::uint32_t BackBufferHeight = 0;
  std::uint32_t BackBufferFormat = D3DFMT_UNKNOWN;
  std::uint32_t BackBufferCount = 0;
  std::uint32_t MultiSampleType = D3DMULTISAMPLE_NONE;
  std::uint32_t MultiSampleQuality = 0;
  std::uint32_t SwapEffect = 0;
  Window* hDeviceWindow = nullptr;
  std::int32_t Windowed = 0;
  std::int32_t EnableAutoDepthStencil = 0;
  std::uint32_t AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  std::uint32_t Flags = 0;
  std::uint32_t FullScreen_RefreshRateInHz = 0;
  std::uint32_t PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

// Render states the device keeps, and their values.
constexpr std::uint32_t D3DRS_ZENABLE = 7;
constexpr std::uint32_t D3DRS_FILLMODE = 8;
constexpr std::uint32_t D3DRS_ZWRITEENABLE = 14;
constexpr std::uint32_t D3DRS_SRCBLEND = 19;
constexpr std::uint32_t D3DRS_DESTBLEND = 20;
constexpr std::uint32_t D3DRS_CULLMODE = 22;
constexpr std::uint32_t D3DRS_ZFUNC = 23;
constexpr std::uint32_t D3DRS_ALPHABLENDENABLE = 27;

constexpr std::uint32_t D3DZB_FALSE = 0;
constexpr std::uint32_t D3DZB_TRUE = 1;

constexpr std::uint32_t D3DFILL_POINT = 1;
constexpr std::uint32_t D3DFILL_WIREFRAME = 2;
constexpr std::uint32_t D3DFILL_SOLID = 3;

// Culling names the winding as seen on screen.
constexpr std::uint32_t D3DCULL_NONE = 1;
constexpr std::uint32_t D3DCULL_CW = 2;
constexpr std::uint32_t D3DCULL_CCW = 3;

constexpr std::uint32_t D3DCMP_NEVER = 1;
constexpr std::uint32_t D3DCMP_LESS = 2;
constexpr std::uint32_t D3DCMP_EQUAL = 3;
constexpr std::uint32_t D3DCMP_LESSEQUAL = 4;
constexpr std::uint32_t D3DCMP_GREATER = 5;
constexpr std::uint32_t D3DCMP_NOTEQUAL = 6;
constexpr std::uint32_t D3DCMP_GREATEREQUAL = 7;
constexpr std::uint32_t D3DCMP_ALWAYS = 8;

constexpr std::uint32_t D3DBLEND_ZERO = 1;
constexpr std::uint32_t D3DBLEND_ONE = 2;
constexpr std::uint32_t D3DBLEND_SRCALPHA = 5;
constexpr std::uint32_t D3DBLEND_INVSRCALPHA = 6;

constexpr std::uint32_t D3DCLEAR_TARGET = 1;
constexpr std::uint32_t D3DCLEAR_ZBUFFER = 2;

// The states a device has after creation and after every reset.
struct RenderStates {
  std::uint32_t zEnable = D3DZB_TRUE;
  std::uint32_t zWriteEnable = 1;
  std::uint32_t zFunc = D3DCMP_LESSEQUAL;
  std::uint32_t fillMode = D3DFILL_SOLID;
  std::uint32_t cullMode = D3DCULL_CCW;
  std::uint32_t alphaBlendEnable = 0;
  std::uint32_t srcBlend = D3DBLEND_ONE;
  std::uint32_t destBlend = D3DBLEND_ZERO;

  bool operator==(const RenderStates&) const = default;
};

// A rectangle in texels or pixels; right and bottom are exclusive.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
