#pragma once

#include <cstdint>
#include <span>

// The two 256-byte substitution tables of the Nikon keystream, one behind the other: the first
// indexed by the low byte of the camera's serial value, the second by the key byte.
std::span<const uint8_t, 512> nikon_keystream_tables();

// Unscrambles (or scrambles: the operation is its own inverse) `bytes` in place with the
// keystream of a serial value and key byte; the keystream starts at the first byte.
void apply_nikon_keystream(std::span<uint8_t> bytes, uint32_t serial, uint8_t key);
