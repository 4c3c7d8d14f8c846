// Steps of the layout algorithm shared between layout_solve.cpp and layers.cpp.
#pragma once

#include "hob/core/hob_internal.h"

namespace hob_detail {

enum Axis { kX = 0, kY = 1 };

int32_t GridColumns(const hob_node* n, float available, int32_t count);
float GridCell(const hob_node* n, float available, int32_t cols);
float ResolveOwn(hob_ctx* ctx, int32_t c, Axis a, float available, bool bounded);
float CrossSize(hob_ctx* ctx, const hob_node* parent, int32_t c, Axis a, float available,
                bool stretch_default, bool bounded);
void DistributeMain(hob_ctx* ctx, int32_t first, int32_t stop, Axis a, float available, float gap,
                    bool bounded);
// Passes 1-4 for a layer root, whose own size the caller sets between them.
void IntrinsicWidthsOf(hob_ctx* ctx, int32_t root);
void IntrinsicHeightsOf(hob_ctx* ctx, int32_t root);
void SolveSizesOf(hob_ctx* ctx, int32_t root, Axis a);  // children of root along a
float IntrinsicOf(hob_ctx* ctx, int32_t i, Axis a);
void PlaceSubtree(hob_ctx* ctx, int32_t root);  // pass 5 from the root's x, y
void SolveLayers(hob_ctx* ctx);                 // layers.cpp: floating layers as roots

}  // namespace hob_detail
