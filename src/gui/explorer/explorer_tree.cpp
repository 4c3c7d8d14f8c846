// The Explorer's tree flattened into visible rows: schemas, the "Tables & views" group with its
// tables and their columns, and one group per object kind with its objects, narrowed by the
// fuzzy filter. Scratch arrays are shared by all connections and only ever grow.
#include "gui/explorer/explorer_tree.h"
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Rows handed out by gui_explorer_flatten point into this storage, so the next flatten, for any
// connection, overwrites them and may move them. The three per-table arrays share table_cap, and
// the two per-schema arrays share schema_cap.
struct Scratch {
  gui_explorer_row* rows = nullptr;
  int32_t* scores = nullptr;  // per table
  int32_t* order = nullptr;   // matching tables, by score
  int32_t* start = nullptr;   // per schema: first of its tables in `bucket`
  int32_t* bucket = nullptr;  // matching tables grouped by schema, each in score order
  int32_t* totals = nullptr;  // per schema: all its tables
  int row_cap = 0, table_cap = 0, schema_cap = 0;
};
Scratch g_scratch;

// Grows to need plus 256, so 300 gives 556. The elements are moved by realloc, so T must be
// trivially copyable.
template <typename T>
void Grow(T** p, int* cap, int need) {
  if (need <= *cap) return;
  int n = need + 256;
  void* q = realloc(*p, sizeof(T) * static_cast<size_t>(n));
  if (!q) abort();
  *p = static_cast<T*>(q);
  *cap = n;
}

// Grow raises the capacity passed to it, so cap is rewound to the old value before each array.
// Without that, the second and third calls would see enough room and leave their arrays short.
void GrowTables(int n) {
  if (n <= g_scratch.table_cap) return;
  int cap = g_scratch.table_cap;
  Grow(&g_scratch.scores, &cap, n);
  cap = g_scratch.table_cap;
  Grow(&g_scratch.order, &cap, n);
  cap = g_scratch.table_cap;
  Grow(&g_scratch.bucket, &cap, n);
  g_scratch.table_cap = cap;
}

// One entry beyond the schema count is needed because start[s + 1] marks the end of the last
// schema's tables.
void GrowSchemas(int n) {
  int cap = g_scratch.schema_cap;
  Grow(&g_scratch.start, &cap, n + 1);
  cap = g_scratch.schema_cap;
  Grow(&g_scratch.totals, &cap, n + 1);
  g_scratch.schema_cap = cap;
}

bool ObjectMatches(const gui_object_kind_list* l, int i, const char* filter) {
  return hob_fuzzy_match(l->names[i], filter) >= 0;
}

}  // namespace

bool gui_explorer_filtering(const gui_conn* c) { return c->explorer.filter[0] != 0; }

// Works in passes: reserve rows, score the tables, order them, bucket them by schema, then emit
// rows from top to bottom. The returned count goes with *out, which remains owned by the scratch
// storage.
int gui_explorer_flatten(gui_conn* c, const gui_explorer_row** out, gui_explorer_counts* counts) {
  gui_explorer* e = &c->explorer;
  // This has to come first, since the schema list and the table-to-schema mapping are read
  // throughout the passes below.
  if (e->changed) gui_explorer_rebuild_schemas(c);
  const char* filter = e->filter;
  bool filtering = filter[0] != 0;
  int tables = c->explorer_table_count;
  // Room for every row that can show.
  int need = tables + 8 * e->schema_count + 1;
  // An expanded table needs one row per column, or a single placeholder row when its columns are
  // not loaded or it carries a note.
  for (int i = 0; i < tables; ++i)
    if (e->tables[i].expanded)
      need += e->tables[i].columns_loaded && !e->tables[i].note[0] && e->tables[i].column_count > 0
                  ? e->tables[i].column_count
                  : 1;
  for (const gui_object_kind_list& l : e->lists) need += l.count;
  // The appends below do no bounds check, so need must be an upper bound. Eight rows per schema
  // cover its own row, its tables header and up to six object-kind headers; more kinds would need
  // a larger factor.
  Grow(&g_scratch.rows, &g_scratch.row_cap, need);
  GrowTables(tables);
  GrowSchemas(e->schema_count);
  // Scores, then the matching tables in score order (ties in catalog order).
  int matching = 0;
  // A negative score means no match. Without a filter, order lists all tables but matching is
  // still counted here, so an empty filter must score zero or more for every key.
  for (int i = 0; i < tables; ++i) {
    int s = hob_fuzzy_match(e->keys[i], filter);
    g_scratch.scores[i] = s;
    if (s >= 0) ++matching;
  }
  if (filtering) {
    int n = 0;
    for (int i = 0; i < tables; ++i)
      if (g_scratch.scores[i] >= 0) g_scratch.order[n++] = i;
    // Falling score, catalog order among equals.
    qsort(g_scratch.order, static_cast<size_t>(n), sizeof(int32_t),
          [](const void* a, const void* b) {
            int x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
            int sx = g_scratch.scores[x], sy = g_scratch.scores[y];
            if (sx != sy) return sx > sy ? -1 : 1;
            // qsort is not stable, so the index breaks ties. Scores 7, 9, 7 for tables 0, 1, 2
            // give the order 1, 0, 2.
            return x < y ? -1 : x > y ? 1 : 0;
          });
  } else {
    for (int i = 0; i < tables; ++i) g_scratch.order[i] = i;
  }
  // Bucket the matching tables by schema, keeping their order.
  int schemas = e->schema_count;
  for (int s = 0; s <= schemas; ++s) g_scratch.start[s] = g_scratch.totals[s] = 0;
  for (int i = 0; i < tables; ++i) ++g_scratch.totals[e->table_schema[i]];
  // Counting sort: counts are stored one slot ahead so that the running sum turns them into start
  // offsets. If tables 0 and 2 are in schema 0 and table 1 is in schema 1, the counts 0, 2, 1
  // become the offsets 0, 2, 3.
  for (int k = 0; k < matching; ++k) ++g_scratch.start[e->table_schema[g_scratch.order[k]] + 1];
  for (int s = 0; s < schemas; ++s) g_scratch.start[s + 1] += g_scratch.start[s];
  {
    // start[s] is reused as the fill cursor and restored after.
    for (int k = 0; k < matching; ++k) {
      int t = g_scratch.order[k];
      g_scratch.bucket[g_scratch.start[e->table_schema[t]]++] = t;
    }
    // After filling, each cursor stands where the next schema begins, so shifting by one restores
    // the offsets: 2, 3, 3 becomes 0, 2, 3. It runs downward so that each value is read before it
    // is overwritten.
    for (int s = schemas; s > 0; --s) g_scratch.start[s] = g_scratch.start[s - 1];
    g_scratch.start[0] = 0;
  }
  int n = 0;
  gui_explorer_row* rows = g_scratch.rows;
  int64_t objects_matching = 0;
  for (int s = 0; s < schemas; ++s) {
    const gui_explorer_schema* node = &e->schemas[s];
    int first = g_scratch.start[s], end = g_scratch.start[s + 1];
    int group_matches[GUI_OBJECT_KINDS] = {};
    int object_hits = 0;
    for (int k = 0; k < GUI_OBJECT_KINDS; ++k) {
      int g = node->groups[k];
      // A negative index means this schema has no group of that kind.
      if (g < 0) continue;
      const gui_object_group_entry* grp = &e->groups[g];
      const gui_object_kind_list* l = &e->lists[k];
      if (!filtering) {
        group_matches[k] = grp->count;
        continue;
      }
      // Objects that are not loaded cannot match, so under a filter their group header is hidden
      // too.
      if (!l->loaded || grp->first < 0) continue;
      for (int i = grp->first; i < grp->first + grp->listed && i < l->count; ++i)
        if (ObjectMatches(l, i, filter)) ++group_matches[k];
      object_hits += group_matches[k];
    }
    // Hits are counted only under a filter, so this total stays 0 without one.
    objects_matching += object_hits;
    if (filtering && first == end && object_hits == 0) continue;
    // The last value is the row kind: 0 schema, 1 table, 2 column, 3 group header, 4 object. The
    // first two are indices whose meaning depends on it; a group header with -1 in second place is
    // the tables group.
    rows[n++] = gui_explorer_row{s, -1, 0};
    // A filter overrides collapsed nodes so that matches show, and leaves the stored flags
    // untouched for when it is cleared.
    if (node->collapsed && !filtering) continue;
    bool has_tables = g_scratch.totals[s] > 0;
    if (has_tables && (first < end || !filtering)) {
      rows[n++] = gui_explorer_row{s, -1, 3};
      if (!node->tables_collapsed || filtering) {
        for (int k = first; k < end; ++k) {
          int t = g_scratch.bucket[k];
          rows[n++] = gui_explorer_row{t, -1, 1};
          const gui_catalog_table* tb = &e->tables[t];
          if (!tb->expanded) continue;
          if (tb->columns_loaded && !tb->note[0]) {
            for (int col = 0; col < tb->column_count; ++col)
              rows[n++] = gui_explorer_row{t, col, 2};
          } else {
            // Placeholder row in place of columns: -1 while they are not loaded, -2 when they are
            // loaded but the table has a note.
            rows[n++] = gui_explorer_row{t, tb->columns_loaded ? -2 : -1, 2};
          }
        }
      }
    }
    for (int k = 0; k < GUI_OBJECT_KINDS; ++k) {
      int g = node->groups[k];
      if (g < 0 || (filtering && group_matches[k] == 0)) continue;
      const gui_object_group_entry* grp = &e->groups[g];
      rows[n++] = gui_explorer_row{s, g, 3};
      const gui_object_kind_list* l = &e->lists[k];
      // The header is already emitted, so a closed or unloaded group still shows, just without
      // objects.
      if ((!grp->expanded && !filtering) || !l->loaded || grp->first < 0) continue;
      for (int i = grp->first; i < grp->first + grp->listed && i < l->count; ++i)
        if (!filtering || ObjectMatches(l, i, filter)) rows[n++] = gui_explorer_row{g, i, 4};
    }
  }
  if (counts) {
    counts->tables = tables;
    counts->tables_matching = matching;
    counts->objects = e->group_total;
    counts->objects_matching = objects_matching;
  }
  *out = rows;
  return n;
}

// Answers from the most recent flatten, whichever connection that was for, and counts tables the
// filter hides. A negative index gives 0.
int gui_explorer_schema_tables(int schema) {
  return schema >= 0 && schema < g_scratch.schema_cap ? g_scratch.totals[schema] : 0;
}
