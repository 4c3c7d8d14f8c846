// Font file checks (internal).
#pragma once
#include <stddef.h>
#include <stdint.h>

// 1 when data is an sfnt font whose every directory table lies inside [data, data + size).
int gui_sfnt_tables_inside(const uint8_t* data, size_t size);
