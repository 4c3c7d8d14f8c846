// Integer ids: the id of an index under a parent, for widgets that derive one id per row, cell
// or handle from their own id without touching the id stack.
#pragma once

#include <stdint.h>

// FNV-1a over the four little-endian bytes of value, started from (seed XOR 0x811C9DC5), then
// the id finaliser; never 0. Widgets pass (their id XOR a fixed salt) as the seed.
uint32_t hob_id_int(uint32_t seed, int32_t value);
