// The steps of the release walk-through and the frame hooks that run them.
#include "app/desktop/release_check.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/loop/startup.h"
#include "base/process_spawn.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "dbclient/transfer/demo_database.h"
#include "gui/gui.h"
#include "gui/gui_updates.h"
#include "stores/startup_tables.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

constexpr int kCtrl = 2;
constexpr int kKeyEnter = 2;
constexpr int kKeyA = 15;
constexpr int kKey2 = 43;
// The count is joined into one text value, so a single drawn item can prove the result: 12 rows
// give "checked 12 orders".
constexpr const char* kQuery =
    "SELECT 'checked ' || COUNT(*) || ' orders' AS release_check FROM orders;";

Error PathError(std::string_view op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + detail::ErrnoText(err));
}

// The folder and every missing parent, each made with mode 0755.
Status MakeFolders(const std::string& dir) {
  // Normalising first keeps "out/a/../b" from creating "a": only "out" and "out/b" are visited.
  const fs::path want = fs::path(dir).lexically_normal();
  fs::path at;
  for (const auto& part : want) {
    at /= part;
    // A trailing slash yields an empty last part, and the root needs no making.
    if (part.empty() || part == "/") continue;
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Fail(PathError("mkdir", dir, ENOTDIR));
      continue;
    }
    // EEXIST counts as success because another process may create the folder between the stat and
    // the mkdir.
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
      return Fail(PathError("mkdir", at.string(), errno));
  }
  return Ok();
}

// An empty file with mode 0644 whatever the umask.
Status WriteEmpty(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  // The mode given to open is reduced by the umask and ignored for a file that already exists, so
  // it is set again on the descriptor.
  if (::fchmod(fd.get(), 0644) != 0) return Fail(PathError("chmod", path, errno));
  // release() gives up ownership first, so the descriptor is not closed a second time by the
  // destructor and a failing close can be reported.
  if (::close(fd.release()) != 0) return Fail(PathError("close", path, errno));
  return Ok();
}

// Lists every captured item in drawing order, clipped ones included, for the time-out message.
std::string VisibleTexts(const frameSnapshot& s) {
  std::string out = "[";
  for (const auto& item : s.Items) {
    if (out.size() > 1) out += ' ';
    out += Quote(item.Text);
  }
  return out + "]";
}

}  // namespace

// Tries at most one step a frame. The snapshot is taken before the early return, so `last` stays
// current even when no step runs. A recorded failure is answered again on each later frame, and a
// finished walk keeps answering Ok.
Status releaseCheck::frame(headlessHandle h) {
  last = h.capture();
  gui_test_tap_clear();  // the next snapshot holds the next frame's texts only
  auto result = [&]() -> Status {
    if (failed) return Fail(*failed);
    return Ok();
  };
  // A name still in `shot` means postFrame has not saved that picture yet; running another step
  // now could change the window or overwrite the name.
  if (failed || step >= steps.size() || !shot.empty()) return result();
  if (!started) started = clock->Steady();
  // A step may set `failed` itself and still return true, as "write ready" does; this frame then
  // answers Ok and the next one reports the failure.
  if (steps[step].run(h)) {
    ++step;
    started.reset();
    return Ok();
  }
  // The limit counts from the step's own first try and is tested only after a failed try, so a
  // step that succeeds late still passes.
  if (clock->Steady() - *started > kStepTimeout) {
    failed = Error("release check: timed out waiting for " + steps[step].name +
                   "; visible text: " + VisibleTexts(last));
    (void)h.saveScreenshot((fs::path(dir) / "failed.png").string());
  }
  return result();
}

void releaseCheck::postFrame(headlessHandle h) {
  if (!shot.empty()) {
    // Only the first failure is kept, so a failed save does not replace an earlier error.
    if (!h.saveScreenshot((fs::path(dir) / shot).string()) && !failed)
      failed = Error("release check: cannot save " + shot);
    // Cleared even when saving failed, since a name left here would hold up the steps and be saved
    // again after every frame.
    shot.clear();
  }
  // Asked for after every frame, so that waiting steps are retried and their time-out noticed even
  // without input.
  hob_request_wakeup(h.ui, kCheckWakeup);
}

// Searches from the back because later items are drawn over earlier ones. The pointer refers into
// `last` and is valid only until frame() takes the next snapshot.
const tapItem* releaseCheck::find(const std::function<bool(std::string_view)>& match) const {
  for (auto it = last.Items.rbegin(); it != last.Items.rend(); ++it) {
    if (it->visiblePart().visible() && match(it->Text)) return &*it;
  }
  return nullptr;
}

// Matches any part of a visible text, case-sensitively, whereas click() wants the whole text to be
// equal.
bool releaseCheck::has(std::string_view text) const {
  return find([text](std::string_view t) { return t.find(text) != std::string_view::npos; }) !=
         nullptr;
}

std::function<bool(headlessHandle)> releaseCheck::wait(std::function<bool()> test) {
  return [test = std::move(test)](headlessHandle) { return test(); };
}

// Completes at once and only leaves the name; postFrame saves the picture under `dir` once the
// frame has been rendered.
std::function<bool(headlessHandle)> releaseCheck::screenshot(std::string file) {
  return [this, file = std::move(file)](headlessHandle) {
    shot = file;
    return true;
  };
}

std::function<bool(headlessHandle)> releaseCheck::click(std::string text) {
  // First the pointer moves over the target, so that the next frame sees it hovered; the
  // press and the release come on the attempt after.
  auto aimed = std::make_shared<bool>(false);
  // `aimed` is shared because std::function may copy the closure, and all copies must agree on
  // whether the pointer has been moved.
  return [this, aimed, text = std::move(text)](headlessHandle h) {
    if (*aimed) {
      h.mouseButton(0, true);
      h.mouseButton(0, false);
      *aimed = false;
      return true;
    }
    const tapItem* item = find([&](std::string_view t) { return t == text; });
    // A missing target or a busy UI is no failure: the step tries again next frame until it times
    // out.
    if (item == nullptr || last.Busy) return false;
    auto [x, y] = item->center();
    h.mouseMove(x, y);
    *aimed = true;
    return false;
  };
}

std::function<bool(headlessHandle)> releaseCheck::typeText(std::string text) {
  // The toolkit drops a frame's typed text whole past 255 bytes, so a longer text goes in
  // pieces cut on character boundaries, one a frame; the step is complete after the last.
  auto done = std::make_shared<std::size_t>(0);
  // 600 bytes of ASCII go as 255, 255 and 90 over three frames, answering false, false, true.
  // `done` is the byte offset reached, shared between copies of the closure.
  return [done, text = std::move(text)](headlessHandle h) {
    std::string_view rest = std::string_view(text).substr(*done);
    std::string_view piece = CutUTF8(rest, kTypedPiece);
    if (!piece.empty()) h.text(piece);
    *done += piece.size();
    // An empty piece also ends the step, so it cannot repeat without progress.
    if (*done < text.size() && !piece.empty()) return false;
    *done = 0;
    return true;
  };
}

std::function<bool(headlessHandle)> releaseCheck::key(int code, int modifiers) {
  return [code, modifiers](headlessHandle h) {
    h.key(code, true, modifiers);
    h.key(code, false, modifiers);
    h.key(0, false, 0);  // releases the modifiers the press left held
    return true;
  };
}

Result<std::unique_ptr<releaseCheck>> newReleaseCheck(std::string_view dir,
                                                      std::shared_ptr<Clock> clock) {
  auto c = std::make_unique<releaseCheck>();
  c->dir = std::string(dir);
  c->db = (fs::path(c->dir) / "sample.sqlite").string();
  c->clock = std::move(clock);
  VANTEL_TRY_STATUS(MakeFolders(c->dir));
  (void)::unlink(c->db.c_str());
  // The folder must exist by now, and any sample left by an earlier run has just been unlinked; a
  // failed unlink is ignored.
  VANTEL_TRY_STATUS(db::CreateDemo(c->db));

  // The steps keep this reference and `this`. Moving the unique_ptr leaves the object in place, so
  // they stay valid, but the releaseCheck itself must not be copied or moved once they are added.
  releaseCheck& r = *c;
  auto add = [&r](std::string name, std::function<bool(headlessHandle)> run) {
    r.steps.push_back({std::move(name), std::move(run)});
  };
  auto click = [&](const std::string& text) { add("\"" + text + "\" to click", r.click(text)); };
  auto shot = [&](const std::string& file) { add("screenshot " + file, r.screenshot(file)); };
  add("the connection dialog", r.wait([&r] {
    return r.has("Open database connection") && r.has("/path/to/database.sqlite") && !r.last.Busy;
  }));
  shot("1-connection-dialog.png");
  click("/path/to/database.sqlite");
  add("typing", releaseCheck::typeText(r.db));
  click("Needed to save");
  add("typing", releaseCheck::typeText("Release check"));
  shot("2-connection-filled.png");
  click("Open read-only");
  // An open connection alone is not enough: the following keys and text are sent only once busy
  // and loading have ended too.
  add("the connection to open", r.wait([&r] {
    return r.last.OpenCount >= 1 && !r.last.Busy && !r.last.Loading && r.has("Ready");
  }));
  // Each press is a step of its own, so the toolkit gets them in separate frames, in this order,
  // before the query is typed.
  add("a key press", releaseCheck::key(kKey2, kCtrl));
  add("a key press", releaseCheck::key(kKeyA, kCtrl));
  add("typing", releaseCheck::typeText(kQuery));
  add("a key press", releaseCheck::key(kKeyEnter, kCtrl));
  add("the query result", r.wait([&r] {
    // FullMatch accepts an item only when its whole text fits the pattern.
    return r.find([](std::string_view t) {
      return RE2::FullMatch(t, store::releaseCheckPattern());
    }) != nullptr &&
           !r.last.Busy;
  }));
  shot("3-query.png");
  // The name can stay empty because the step succeeds on its first try and so never reaches the
  // time-out message.
  add("", [](headlessHandle) {
    (void)gui_update_check_now();
    return true;
  });
  // autoUpdater shows "Checking for updates..." while a check runs, so that text must be gone
  // before the outcome is photographed.
  add("the update check",
      r.wait([&r] { return r.has("Updates") && !r.has("Checking for updates") && !r.last.Busy; }));
  shot("4-updates.png");

  const char* url = std::getenv("VANTEL_UPDATE_URL");
  if (url != nullptr && *url != '\0') {
    click("Install update");
    add("the update to install", r.wait([&r] { return r.has("Restart to update"); }));
    shot("5-update-installed.png");
    click("Restart to update");
  } else {
    // Comes last, so the file is written only after the earlier steps have succeeded and their
    // screenshots are saved.
    add("write ready", [&r](headlessHandle) {
      if (auto st = WriteEmpty((fs::path(r.dir) / "ready").string()); !st) r.failed = st.error();
      return true;
    });
  }
  return c;
}

// The hooks hold `check` by reference. The tap is installed in onReady, and a failed Status
// becomes the false that onFrame returns.
void attachReleaseCheck(runOptions& options, releaseCheck& check) {
  options.onReady = [](hob_app* app, hob_ctx* ui) { headlessHandle{app, ui}.installTap(); };
  options.onFrame = [&check](hob_app* app, hob_ctx* ui) {
    return static_cast<bool>(check.frame(headlessHandle{app, ui}));
  };
  options.onPostFrame = [&check](hob_app* app, hob_ctx* ui) {
    check.postFrame(headlessHandle{app, ui});
  };
}

Status runReleaseCheck(runOptions& options, std::string_view dir) {
  VANTEL_TRY(std::unique_ptr<releaseCheck> check, newReleaseCheck(dir));
  attachReleaseCheck(options, *check);
  Status status = runWithOptions(options);
  // The walk's own failure takes precedence over the run's status, as it names the step that went
  // wrong.
  if (check->failed) return Fail(*check->failed);
  return status;
}

}  // namespace vantel::app
