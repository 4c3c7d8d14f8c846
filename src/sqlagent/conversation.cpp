/*
 * Runs one question of a chat from prompt to recorded answer and keeps the history that the next
 * question is sent with. Run copies the pending notes and builds the messages under the lock, lets
 * the provider work without it, and takes it again to record the exchange. A turn clock cancels
 * the turn's context when its working time is used up and is paused during approvals. Two lists
 * share the exchanges: turns_ is trimmed to the size limits and sent to the model, while
 * transcript_ keeps the full chat.
 */
#include "sqlagent/conversation.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "sqlagent/notes.h"
#include "sqlagent/text.h"
#include "sqlagent/toolbox.h"

namespace vantel::agent {
namespace {

constexpr std::string_view kClippedAnswer = "\n[Answer clipped at 32 KiB]";

// Entries that are not strings are skipped; a value that is not an array gives an empty list.
std::vector<std::string> textList(const Json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const Json& item : value) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

std::string textMember(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a value that is not an object gives nothing. An object without the four lists gives an
// empty Provenance, which still counts as present.
std::optional<Provenance> provenanceOf(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Provenance out;
  const auto list = [&](const char* key) {
    const auto it = value.find(key);
    return it == value.end() ? std::vector<std::string>{} : textList(*it);
  };
  out.Tables = list("tables_inspected");
  out.Reads = list("sql_run");
  out.Drafts = list("sql_drafted");
  out.Writes = list("writes");
  return out;
}

// The part of the turn clock the timer and the wrapped Approve share: the timer counts the
// turn's working time only, so it is stopped while an approval waits and started again with
// the time that was left.
class turnClock : public std::enable_shared_from_this<turnClock> {
 public:
  turnClock(std::shared_ptr<Clock> clock, CancelCauseFunc cancel)
      : clock_(std::move(clock)), cancel_(std::move(cancel)) {}

  // The deadline is stored before the timer exists, so pause can work out the remaining time as
  // soon as there is a timer to stop.
  void start(Duration d) {
    const SteadyTime when = clock_->Steady() + d;
    {
      std::lock_guard lock(mu_);
      deadline_ = when;
    }
    // The callback holds a weak pointer, so a pending timer does not keep this object alive.
    std::weak_ptr<turnClock> weak = weak_from_this();
    // A fake clock whose time has passed `when` fires inside StartTimer: no lock held here.
    const Clock::TimerId id = clock_->StartTimer(when, [weak] {
      if (auto self = weak.lock()) self->fire();
    });
    std::lock_guard lock(mu_);
    // When fire has already run inside StartTimer, the id belongs to a finished timer. Storing it
    // would make pause try to stop that timer.
    if (!fired_) timer_ = id;
  }

  // Stops the timer; the working time left, or nothing when the timer fired first.
  std::optional<Duration> pause() {
    Clock::TimerId id = 0;
    {
      std::lock_guard lock(mu_);
      // Taking the id out under the lock means that of two calls only one stops the timer; the
      // other finds 0 and returns nothing. An approval asked 120 s into a 300 s turn gets 180 s
      // back here, which start is later given.
      id = std::exchange(timer_, 0);
    }
    if (id == 0 || !clock_->StopTimer(id)) return std::nullopt;
    std::lock_guard lock(mu_);
    // The deadline may pass between the stop and this reading, so the remainder is held at zero.
    return std::max(Duration::zero(), deadline_ - clock_->Steady());
  }

  void stop() { (void)pause(); }

 private:
  void fire() {
    {
      std::lock_guard lock(mu_);
      fired_ = true;
      timer_ = 0;
    }
    // Called after the lock is released, so whatever the cancel sets off can call pause or stop
    // without a deadlock.
    cancel_(Error::Of(kDeadlineExceeded));
  }

  const std::shared_ptr<Clock> clock_;
  const CancelCauseFunc cancel_;
  std::mutex mu_;
  SteadyTime deadline_;
  Clock::TimerId timer_ = 0;
  bool fired_ = false;
};

// Stops the turn clock and ends the turn context on every way out of Run.
struct turnEnd {
  std::shared_ptr<turnClock> clock;
  CancelCauseFunc cancel;
  ~turnEnd() {
    clock->stop();
    cancel(Error::Of(kCanceled));
  }
};

}  // namespace

// Shrinks a copy, one step per pass, until its JSON fits kProvenanceBytes. Tables go down to eight
// first, then reads, drafts and writes to one each; if that is not enough, the remaining tables
// go, then the last read, draft and write. Entries leave from the front of each list, so the later
// ones survive. A record left with nothing becomes nullopt.
std::optional<Provenance> Provenance::bounded() const {
  Provenance p = *this;
  const auto dropFirst = [](std::vector<std::string>& list) { list.erase(list.begin()); };
  while (GoJSON(p.ToJSON()).size() > kProvenanceBytes) {
    if (p.Tables.size() > 8) {
      dropFirst(p.Tables);
    } else if (p.Reads.size() > 1) {
      dropFirst(p.Reads);
    } else if (p.Drafts.size() > 1) {
      dropFirst(p.Drafts);
    } else if (p.Writes.size() > 1) {
      dropFirst(p.Writes);
    } else if (!p.Tables.empty()) {
      dropFirst(p.Tables);
    } else if (!p.Reads.empty()) {
      p.Reads.clear();
    } else if (!p.Drafts.empty()) {
      p.Drafts.clear();
    } else {
      p.Writes.clear();
    }
  }
  if (p.empty()) return std::nullopt;
  return p;
}

// trim measures this form, so a member added here also uses up part of kExchangeBytes.
Json Exchange::ToJSON() const {
  Json out = Json::object();
  out["question"] = Question;
  out["workspace_context"] = Context.ToJSON();
  if (!Notes.empty()) out["notes"] = Notes;
  out["answer"] = Answer;
  out["sent"] = Sent;
  if (Basis) out["provenance"] = Basis->ToJSON();
  return out;
}

// A saved element without "sent" leaves Sent empty, and messages then rebuilds the question from
// the other members.
Exchange Exchange::FromJSON(const Json& value) {
  Exchange out;
  if (!value.is_object()) return out;
  out.Question = textMember(value, "question");
  if (const auto it = value.find("workspace_context"); it != value.end()) {
    out.Context = WorkspaceContext::FromJSON(*it);
  }
  if (const auto it = value.find("notes"); it != value.end()) out.Notes = textList(*it);
  out.Answer = textMember(value, "answer");
  out.Sent = textMember(value, "sent");
  if (const auto it = value.find("provenance"); it != value.end()) out.Basis = provenanceOf(*it);
  return out;
}

// No lock is taken because nobody else holds the new object yet.
std::shared_ptr<Conversation> Conversation::Resume(const std::vector<Exchange>& turns) {
  auto out = std::make_shared<Conversation>();
  out->turns_ = turns;
  out->transcript_ = turns;
  out->trim();
  return out;
}

void Conversation::Note(std::string text) {
  std::lock_guard lock(mu_);
  if (notes_.size() < kPendingNotes) notes_.push_back(std::move(text));
}

std::vector<Exchange> Conversation::Exchanges() const {
  std::lock_guard lock(mu_);
  return turns_;
}

std::vector<Exchange> Conversation::Transcript() const {
  std::lock_guard lock(mu_);
  return transcript_;
}

Access Conversation::Reviewed() const {
  std::lock_guard lock(mu_);
  return reviewed_;
}

bool Conversation::NeedsReview(const Provider& provider, Access access) const {
  const std::string name = provider.providerName();
  std::lock_guard lock(mu_);
  // A resumed chat has turns but an empty reviewedBy_, so the name comparison asks for a review.
  // An empty history asks too, even after a completed turn whose exchange was too large for trim
  // to keep.
  return turns_.empty() || access != reviewed_ || name != reviewedBy_;
}

std::string Conversation::current(std::string_view question, Access access,
                                  const std::vector<std::string>& notes,
                                  const WorkspaceContext& context) const {
  Json out = Json::object();
  out["question"] = std::string(question);
  out["database_access"] = std::string(access.Describe());
  if (!context.empty()) out["workspace_context"] = context.ToJSON();
  if (!notes.empty()) out["since_last_answer"] = notes;
  if (!turns_.empty() && turns_.back().Basis) {
    out["last_answer_basis"] = turns_.back().Basis->ToJSON();
  }
  return GoJSONIndent(out);
}

Conversation::built Conversation::messages(std::string_view question, Access access,
                                           const std::vector<std::string>& notes,
                                           const WorkspaceContext& context,
                                           const Memory& memory) const {
  built out;
  for (const Exchange& e : turns_) {
    // Past questions are replayed exactly as they were sent. The object below is the fallback for
    // exchanges saved without that text.
    std::string asked = e.Sent;
    if (asked.empty()) {
      Json old = Json::object();
      old["question"] = e.Question;
      if (!e.Context.empty()) old["workspace_context"] = e.Context.ToJSON();
      if (!e.Notes.empty()) old["since_last_answer"] = e.Notes;
      asked = GoJSON(old);
    }
    out.messages.push_back(Message{"user", std::move(asked)});
    out.messages.push_back(Message{"assistant", e.Answer});
  }
  // Stored before the prefix is added, so the shared context and saved notes do not pile up in the
  // history; they are put in front afresh for each turn.
  out.sent = current(question, access, notes, context);
  out.messages.push_back(Message{"user", out.sent});
  // At level none the model sees no saved notes; the shared context stays.
  const std::string prefix =
      SharedText(memory.Shared) + (access == kAccessNone ? "" : NotesText(memory.Notes));
  if (const std::string_view fence = trimSpace(prefix); !fence.empty()) {
    // The first message is the oldest question kept, or the new question when there is no history.
    Message& first = out.messages.front();
    first.Text = std::string(fence) + "\n\n" + first.Text;
  }
  return out;
}

// Reads the pending notes without consuming them, so looking at a preview does not change what Run
// sends.
std::string Conversation::Preview(std::string_view question, Access access,
                                  const WorkspaceContext& context, const Memory& memory) const {
  built b;
  {
    std::lock_guard lock(mu_);
    b = messages(question, access, notes_, context, memory);
  }
  std::string out;
  for (const Message& m : b.messages) out += "[" + m.Role + "]\n" + m.Text + "\n\n";
  return std::string(trimSpace(out));
}

void Conversation::remember(Exchange exchange, size_t notesSent) {
  transcript_.push_back(exchange);
  turns_.push_back(std::move(exchange));
  // The sent notes are the first ones in the list; anything Note added during the turn stays for
  // the next question. With two sent and three now pending, the third remains. This branch keeps
  // the erase from running past the end.
  if (notes_.size() < notesSent) {
    notes_.clear();
  } else {
    notes_.erase(notes_.begin(), notes_.begin() + static_cast<long>(notesSent));
  }
  trim();
}

// Can empty the history: a single exchange above kExchangeBytes is dropped as well.
void Conversation::trim() {
  while (!turns_.empty()) {
    Json all = Json::array();
    for (const Exchange& e : turns_) all.push_back(e.ToJSON());
    if (turns_.size() <= kExchangesKept && GoJSON(all).size() <= kExchangeBytes) break;
    turns_.erase(turns_.begin());
  }
}

Status Conversation::Run(const vantel::Context& ctx, Provider& provider, db::Workspace* w,
                         std::string_view question, Access access, const Privacy& privacy,
                         const Oversight& oversight, int limit, const WorkspaceContext& context,
                         Memory memory, const UpdateFunc& update) {
  if (trimSpace(question).empty() || question.size() > kQuestionBytes) {
    return Fail(fmt::format("ask a database question of at most {} bytes", kQuestionBytes));
  }
  if (access == kAccessNone) memory.Notes.clear();
  std::vector<std::string> notesSent;
  built b;
  {
    std::lock_guard lock(mu_);
    notesSent = notes_;
    b = messages(question, access, notesSent, context, memory);
  }
  // The shared context and saved notes are counted too, since they are already part of the first
  // message.
  size_t bytes = 0;
  for (const Message& m : b.messages) bytes += m.Text.size();
  if (bytes > kMessageBytes) {
    return Fail("shared context exceeds 256 KiB; start a new chat or select less SQL");
  }

  auto [turnCtx, cancelTurn] = WithCancelCause(ctx);
  auto clock = std::make_shared<turnClock>(ctx.clock(), cancelTurn);
  clock->start(kTurnTime);
  const turnEnd end{clock, cancelTurn};

  Oversight watched = oversight;
  // Wrapped only when set, so an absent Approve stays absent in the copy.
  if (oversight.Approve) {
    watched.Approve = [clock, ask = oversight.Approve](
                          const vantel::Context& c, const Approval& approval) -> Result<Decision> {
      const std::optional<Duration> left = clock->pause();
      if (!left) {
        c.Wait();  // the timer's cancel is on its way, if it has not landed yet
        return Fail(c.Err().error());
      }
      Result<Decision> decision = ask(c, approval);
      // Restarted whatever the decision was, an error included.
      clock->start(*left);
      return decision;
    };
  }

  Usage used;
  std::mutex usedMu;
  // Usage reports are added up and held back, so the caller sees one total at the end. Everything
  // else passes straight through, and a missing update function counts as success.
  const UpdateFunc forward = [&](const Update& u) -> Status {
    if (u.Usage) {
      std::lock_guard lock(usedMu);
      used.Input += u.Usage->Input;
      used.CacheRead += u.Usage->CacheRead;
      used.CacheWrite += u.Usage->CacheWrite;
      used.Output += u.Usage->Output;
      return Ok();
    }
    return update ? update(u) : Ok();
  };

  Toolbox box;
  box.w = w;
  box.access = access;
  box.plan = !context.ExplainPlan.empty();
  box.limit = limit;
  box.emit = forward;
  box.memory = std::move(memory);
  box.privacy = access == kAccessNone ? Privacy{} : privacy;
  box.oversight = std::move(watched);

  const std::string system = systemPrompt(
      box.supervised(),
      static_cast<bool>(oversight.ReadDiagnostics) || static_cast<bool>(oversight.DraftFeedback),
      box.privacy);
  Result<std::string> answer = provider.Turn(turnCtx, system, b.messages, &box, forward);
  // An answer that arrives after the turn was cancelled or timed out is discarded, not recorded.
  if (answer && turnCtx.IsDone()) answer = Fail(turnCtx.Err().error());
  if (!answer) {
    // The message spells out 5m0s, so it has to change along with kTurnTime.
    if (Status why = turnCtx.Err(); !why && why.error().Is(kDeadlineExceeded)) {
      return Fail(Error::WithCause(
          fmt::format("the agent's turn ran out of time (5m0s, not counting time waiting for "
                      "your approval): {}",
                      why.error().message()),
          why.error()));
    }
    return Fail(std::move(answer).error());
  }
  if (trimSpace(*answer).empty()) return Fail("the agent finished without an answer");
  if (answer->size() > kAnswerBytes)
    *answer = cutBytes(*answer, kAnswerBytes) + std::string(kClippedAnswer);

  Update done;
  done.Answer = *answer;
  done.PlanSteps = box.planSteps;
  // Delivered before anything is recorded: if the update fails, the chat and its pending notes
  // stay as they were.
  VANTEL_TRY_STATUS(forward(done));
  if (used.Input > 0 && update) {
    Update usage;
    usage.Usage = used;
    // Goes to update directly, because forward would add the total to used again and not pass it
    // on.
    VANTEL_TRY_STATUS(update(usage));
  }

  const std::string name = provider.providerName();
  // One locked section covers the exchange and the review state, so NeedsReview cannot see one
  // without the other.
  std::lock_guard lock(mu_);
  remember(Exchange{std::string(question), context, notesSent, std::move(*answer),
                    std::move(b.sent), box.provenance.bounded()},
           notesSent.size());
  reviewed_ = access;
  reviewedBy_ = name;
  return Ok();
}

}  // namespace vantel::agent
