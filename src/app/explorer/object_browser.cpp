// The object browser's requests, replies and resets (see object_browser.h).
#include "app/explorer/object_browser.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "app/loop/driver.h"
#include "app/loop/with_string.h"
#include "app/results/results.h"
#include "app/writes/writes.h"
#include "base/thread.h"
#include "dbclient/core/client.h"
#include "dbclient/sql/text.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"

namespace vantel::app {
namespace {

constexpr const char* kNoClient = "open a connection first";
constexpr const char* kObjectListChanged = "the object list changed; select the object again";
constexpr const char* kTableListChanged = "the table list changed; expand the table again";
constexpr const char* kGroupsUnavailable = "Other schema objects unavailable: ";

// What the task works from: copies taken on the UI thread when the request started.
struct objectTask {
  // Shared ownership keeps the client alive for the read even if the tab is reset meanwhile.
  std::shared_ptr<db::Client> client;
  std::optional<db::SchemaObject> object;  // a detail's object, when still in its list
  std::optional<std::string> table;        // a columns request's table key, when still listed
};

// Fits a 64-bit count into the C interface's int: -1 becomes 0 and 5000000000 becomes 2147483647.
int clampInt(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// Stores a read's value in `into`, or its error in the reply. On failure `into` is not touched, so
// the apply functions see the value it started with.
template <typename T>
void take(Result<T>&& read, objectReply& r, T& into) {
  if (read) {
    into = std::move(*read);
  } else {
    r.err = std::move(read).error();
  }
}

// Runs the request's catalog read; the answer and its error go into r.
void answer(const Context& ctx, const objectTask& t, objectReply& r) {
  if (!t.client) {
    r.err = Error(kNoClient);
    return;
  }
  db::Client& client = *t.client;
  switch (r.request) {
    case kObjectGroups:
      take(db::ObjectGroups(client, ctx), r, r.groups);
      return;
    case kObjectList: {
      db::ObjectList list;
      take(db::Objects(client, ctx, r.kind), r, list);
      // Also runs after a failed read, when list is still as constructed; r.err tells the two
      // cases apart.
      r.objects = std::move(list.Objects);
      r.limited = list.Limited;
      return;
    }
    case kObjectColumns:
      // The index was resolved on the UI thread; no value means it was outside the table list at
      // that moment.
      if (!t.table) {
        r.err = Error(kTableListChanged);
        return;
      }
      take(db::TableColumns(client, ctx, *t.table), r, r.columns);
      return;
    default:  // a detail, and any code the layer does not name
      // Without an ID the object cannot be described, so it is answered like one that has left the
      // list.
      if (!t.object || t.object->ID.empty()) {
        r.err = Error(kObjectListChanged);
        return;
      }
      take(db::DescribeObject(client, ctx, r.kind, t.object->Schema, t.object->Name, t.object->ID),
           r, r.detail);
      return;
  }
}

// Sends the group count and status first, then each group by its index. A failed read still makes
// the first call, so the status reaches the screen.
void applyGroups(const objectReply& r, const std::string& error) {
  std::string status = error.empty() ? std::string() : kGroupsUnavailable + error;
  withString(status,
             [&](const char* s) { gui_object_groups(static_cast<int>(r.groups.size()), s); });
  for (size_t i = 0; i < r.groups.size(); ++i) {
    const db::ObjectGroup& g = r.groups[i];
    withString(db::DisplayText(g.Schema), [&](const char* schema) {
      gui_object_group(static_cast<int>(i), schema, g.Kind, clampInt(g.Count));
    });
  }
}

void applyList(conn& c, const objectReply& r, const std::string& error) {
  if (r.kind < 0 || r.kind >= kObjectKinds) return;
  // Keeps the objects in the order the screen gets them, because a later detail request names its
  // object by index into this list. The names are stored unaltered for the catalog lookup; only
  // the screen gets the DisplayText form. A failed read replaces the old list as well.
  c.objects.lists[static_cast<size_t>(r.kind)] = r.objects;
  withString(error, [&](const char* e) {
    gui_object_list(r.kind, static_cast<int>(r.objects.size()), r.limited ? 1 : 0, e);
  });
  for (size_t i = 0; i < r.objects.size(); ++i) {
    const db::SchemaObject& o = r.objects[i];
    withString(db::DisplayText(o.Schema), [&](const char* schema) {
      withString(db::DisplayText(o.Name), [&](const char* name) {
        gui_object_set(r.kind, static_cast<int>(i), schema, name);
      });
    });
  }
}

void applyDetail(const objectReply& r, const std::string& error) {
  const db::ObjectDetail& detail = r.detail;
  withString(detail.Definition, [&](const char* definition) {
    withString(detail.Note, [&](const char* note) {
      withString(error,
                 [&](const char* e) { gui_object_detail(r.kind, r.index, definition, note, e); });
    });
  });
  // gui_object_property takes no object index, so the properties must follow the gui_object_detail
  // call they belong to.
  for (const auto& [name, value] : detail.Properties) {
    withString(name, [&](const char* n) {
      withString(value, [&](const char* v) { gui_object_property(n, v); });
    });
  }
}

void applyColumns(const objectReply& r, const std::string& error) {
  // On failure no column count is sent, only the closing call below, which runs in both cases and
  // carries the error.
  if (!r.err) {
    gui_schema_columns(r.index, static_cast<int>(r.columns.size()));
    for (size_t i = 0; i < r.columns.size(); ++i)
      withString(r.columns[i],
                 [&](const char* name) { gui_schema_column(static_cast<int>(i), name); });
  }
  withString(error, [&](const char* e) { gui_schema_columns_done(r.index, e); });
}

}  // namespace

// Resolves the indexes to copies on the UI thread, then hands them to a detached thread that runs
// answer and queues the reply for applyObjectReply. An index that no longer fits leaves its task
// field unset, and answer turns that into an error.
void startObjectRequest(driver& d, const connRef& c, int code, int a, int b) {
  VANTEL_ASSERT_UI_THREAD();
  if (!c || code == kObjectNothing) return;
  objectReply reply;
  reply.c = c;
  // Records the generation the request belongs to. If it is 4 here and a reset raises it to 5
  // before the reply arrives, applyObjectReply drops the reply.
  reply.session = c->objects.session;
  reply.request = code;
  reply.kind = a;
  reply.index = b;
  objectTask task;
  task.client = c->objects.client;
  // Any other code counts as a detail, matching the default case in answer, and is the one kind of
  // request that needs the object list.
  if (code != kObjectGroups && code != kObjectList && code != kObjectColumns && a >= 0 &&
      a < kObjectKinds) {
    const auto& list = c->objects.lists[static_cast<size_t>(a)];
    if (b >= 0 && static_cast<size_t>(b) < list.size()) task.object = list[static_cast<size_t>(b)];
  }
  if (code == kObjectColumns && b >= 0 && static_cast<size_t>(b) < c->tables.size())
    task.table = c->tables[static_cast<size_t>(b)];
  // No deadline of its own: each catalog read keeps its own.
  CancelableContext ctx = WithCancel(Context::Background());
  // Lets resetObjectBrowser stop the catalog read or the wait on the reply queue.
  c->objects.cancel = ctx.cancel;
  // Counted before the thread starts, so nobody waiting on closes can miss it; Done is the
  // thread's last step.
  d.closes->Add();
  // The thread outlives this call, so it captures copies and shared handles and no reference to
  // the driver or to locals.
  startThread("object request", [q = d.q.objectReplies, shutdown = d.q.shutdown, closes = d.closes,
                                 ctx, task = std::move(task), reply = std::move(reply)]() mutable {
    answer(ctx.ctx, task, reply);
    task = objectTask{};  // the client goes before the wait on the queue
    // A reset or quit cancels the wait, so a full queue never keeps the task alive.
    (void)sendToUI(*q, *shutdown, std::move(reply), ctx.ctx);
    ctx.cancel();
    closes->Done();
  }).detach();
}

void applyObjectReply(driver& d, const objectReply& r) {
  VANTEL_ASSERT_UI_THREAD();
  const connRef& c = r.c;
  if (!c || c->slot < 0 || c->slot >= kSlotCount) return;
  // The slot may hold another tab by now, so the pointers are compared as well as the session.
  if (d.slots[static_cast<size_t>(c->slot)] != c || r.session != c->objects.session) return;
  gui_conn_use(c->slot);
  const std::string error = r.err ? db::ErrorText(*r.err) : std::string();
  switch (r.request) {
    case kObjectGroups:
      applyGroups(r, error);
      break;
    case kObjectList:
      applyList(*c, r, error);
      break;
    case kObjectColumns:
      applyColumns(r, error);
      break;
    default:
      applyDetail(r, error);
      break;
  }
  gui_conn_use(-1);
}

// Cancelling alone would not be enough, since a finished reply may already be queued; raising the
// session makes applyObjectReply drop it. The cached lists go too, so an old index cannot pick an
// object of the former catalog. The tab is still the addressed one on return.
void resetObjectBrowser(conn& c, std::shared_ptr<db::Client> client) {
  VANTEL_ASSERT_UI_THREAD();
  if (c.objects.cancel) c.objects.cancel();
  c.objects.cancel = nullptr;
  ++c.objects.session;
  for (auto& list : c.objects.lists) list.clear();
  c.objects.client = std::move(client);
  gui_conn_use(c.slot);
  gui_objects_reset();
}

void applyCatalogChange(driver& d, conn& c) {
  VANTEL_ASSERT_UI_THREAD();
  gui_conn_use(c.slot);
  catalogPush(d, c);
  // A tab without a workspace gets a null client, and its requests are then answered with
  // kNoClient.
  resetObjectBrowser(c, c.w ? c.w->client() : nullptr);
  markStale(d, c);
}

void applyPendingCatalogChange(driver& d, conn& c) {
  // While a request runs the flag stays set, so a later call can still apply the change.
  if (!c.agentCommitted || c.runsRequest()) return;
  c.agentCommitted = false;
  applyCatalogChange(d, c);
}

void takeObjectRequest(driver& d) {
  VANTEL_ASSERT_UI_THREAD();
  if (!d.shown) return;
  // A copy, so the tab stays alive through this call even if d.shown changes.
  connRef c = d.shown;
  gui_conn_use(c->slot);
  int a = 0, b = 0;
  const int code = gui_take_object_request(&a, &b);
  // The address is cleared before the request starts; startObjectRequest works from c and needs no
  // addressed tab.
  gui_conn_use(-1);
  startObjectRequest(d, c, code, a, b);
}

void installObjectBrowser(driver& d) {
  d.hooks.applyObjectReply = [](driver& dr, const objectReply& r) { applyObjectReply(dr, r); };
  // The old hook is moved into the capture before the new one is assigned, so the wrapper calls
  // its predecessor and not itself. Installing twice would nest the wrappers and take two requests
  // a frame.
  d.hooks.frameServices = [next = std::move(d.hooks.frameServices)](driver& dr) {
    if (next) next(dr);
    takeObjectRequest(dr);
  };
  // This hook receives only the tab, so it captures the driver by reference; the driver must stay
  // in place for as long as the hook can be called.
  d.grid.services.catalogChanged = [&d](conn& c) { applyCatalogChange(d, c); };
}

}  // namespace vantel::app
