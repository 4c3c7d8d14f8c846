// The Explorer's object tree for one tab: the requests the app UI layer offers one at a time
// (groups, a kind's list, an object's detail, a table's columns), answered by a background task
// and applied on the UI thread, and the resets that void every answer computed for an older
// catalog. Everything here runs on the UI thread except the task, which touches only what was
// copied into it and hands its reply over through the driver's object reply queue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/explorer/explorer.h"
#include "app/loop/explorer_calls.h"
#include "app/loop/tab_parts.h"
#include "base/context.h"
#include "dbclient/catalog/catalog_objects.h"

namespace vantel::db {
class Client;
}

namespace vantel::app {

struct conn;
struct driver;
struct objectReply;

// Request codes of gui_take_object_request.
enum objectRequestCode : int {
  kObjectNothing = 0,
  kObjectGroups = 1,
  kObjectList = 2,
  kObjectDetail = 3,
  kObjectColumns = 4,
};

// Starts the task for request `code` of tab `c` (a: kind, b: index); returns at once.
void startObjectRequest(driver& d, const std::shared_ptr<conn>& c, int code, int a, int b);
// Applies one reply; a reply for a closed or reused slot or an older generation is dropped.
void applyObjectReply(driver& d, const objectReply& reply);
// Pushes the tab's changed catalog and resets what depends on it.
void applyCatalogChange(driver& d, conn& c);
// After the frame: asks the app UI layer once for the shown tab's next request and starts it.
void takeObjectRequest(driver& d);

}  // namespace vantel::app
