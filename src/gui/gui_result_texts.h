// The result store's intake of cell texts given by pointer, for a driver that keeps the values
// the grid shows (the rows of a result) and hands over only the texts that are not the values.
#pragma once
#include <stdint.h>

// As gui_cells_take with each cell's NUL-terminated text given by pointer: into `block` (a block
// of gui_text_block_new, taken over; may be null) or into storage the caller keeps, unchanged
// and in place, until the store's cells are reset (gui_data_reset) or freed. No text is copied.
void gui_cells_take_texts(int start_row, int count, char* block, const char* const* texts,
                          const int32_t* kinds, const int32_t* truncated,
                          const int32_t* value_sizes);
