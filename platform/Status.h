/*
 * Holds status codes in a signed 32-bit integer, so the top bit alone separates failure from
 * success.
 */
#pragma once
// Status values. HRESULT-style: S_OK (0) is success, a negative value is a failure.
#include <cstdint>

using HRESULT = std::int32_t;

// Takes unsigned bits because the failure codes exceed the signed range: 0x8000FFFF becomes
// -2147418113.
constexpr HRESULT MakeStatus(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_UNEXPECTED = MakeStatus(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeStatus(0x8007000Eu);

// Graphics device results.
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeStatus(0x88760827u);
constexpr HRESULT D3DERR_DEVICELOST = MakeStatus(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeStatus(0x88760869u);
constexpr HRESULT D3DERR_INVALIDCALL = MakeStatus(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeStatus(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeStatus(0x8876017Cu);

// Tests only the sign, so a positive value counts as success just as 0 does.
constexpr bool Failed(HRESULT status) { return status < 0; }
constexpr bool Succeeded(HRESULT status) { return status >= 0; }
