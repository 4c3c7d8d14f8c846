/*
 * Starts real child processes and checks what they receive, what comes back from them and that
 * none is left behind. Spec and Shell build the process descriptions with a small fixed PATH,
 * which then go to vantel::Run for a whole run in one call, to Process for streaming, or to
 * DetachedProcess for a child that outlives its object. ReadFile, WaitForPids and ProcessGone
 * observe children from outside by polling files and /proc, so the tests need Linux. Several tests
 * send signal 0 to a pid and expect ESRCH, which proves that the child was reaped, since a zombie
 * would still accept it.
 */
#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "support/test_paths.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSystemPath = "/usr/bin:/bin";

// The environment holds PATH alone, so results do not depend on the variables of whoever runs the
// tests.
ProcessSpec Spec(std::vector<std::string> argv) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = {std::string("PATH=") + kSystemPath};
  return spec;
}

// After -c and the script, sh takes the next argument as $0. The second "sh" fills that place, so
// args[0] arrives in the script as $1.
ProcessSpec Shell(const std::string& script, std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {"sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Spec(std::move(argv));
}

// A file that cannot be opened reads as an empty string, which lets the polling loops call this
// before the file exists.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// True once pid no longer runs: gone from the process table, or a zombie that only waits for
// its new parent (init, outside our control) to reap it.
bool ProcessGone(pid_t pid) {
  // A thousand rounds of 10 ms give the process about ten seconds to go.
  for (int i = 0; i < 1000; ++i) {
    // Signal 0 delivers nothing and only asks whether the pid exists.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // last one is the reliable mark. In "42 (sh) S" it is at index 6 and the state letter at index
    // 8.
    std::size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size()) {
      char state = stat[paren + 2];
      if (state == 'Z' || state == 'X') return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits for a file the child writes its pids into; empty when it never came.
std::string WaitForPids(const std::filesystem::path& file) {
  for (int i = 0; i < 1000; ++i) {
    std::string text = ReadFile(file);
    // Two line breaks mean that both pids are written in full; returning earlier could hand over a
    // cut-off number.
    if (std::count(text.begin(), text.end(), '\n') >= 2) return text;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

// A name with a slash is taken as a path and needs no search list, as the empty one shows.
TEST(LookPath, FindsExecutablesAndSkipsRelativeFolders) {
  EXPECT_EQ(LookPath("sh", "/nonexistent:/bin").value(), "/bin/sh");
  EXPECT_EQ(LookPath("/bin/sh", "").value(), "/bin/sh");

  struct Case {
    const char* name;
    const char* path;
  };
  // "bin:.:" holds a relative folder, the current folder and an empty entry, which a shell would
  // also read as the current folder; none may be searched. /etc/passwd exists but is not
  // executable, so it counts as not found too.
  for (const Case& c :
       {Case{"sh", ""}, Case{"sh", "bin:.:"}, Case{"no-such-program-here", kSystemPath},
        Case{"/etc/passwd", kSystemPath}, Case{"", kSystemPath}}) {
    auto found = LookPath(c.name, c.path);
    ASSERT_FALSE(found) << c.name << " on " << c.path;
    EXPECT_TRUE(found.error().Is(kProgramNotFound)) << found.error().message();
  }
}

TEST(Process, ArgvItemsArriveUnchanged) {
  const std::vector<std::string> args = {"two words",  "\"double\"", "'single'",    "-n",
                                         "--flag=a b", "",           "$HOME",       "a\\b",
                                         "*",          "; ls",       "line\nbreak", "ünï"};
  ProcessSpec spec = Spec({VANTEL_PROCESS_PROBE, "argv"});
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // The probe ends each argument it prints with a NUL. No argument can contain one, so the empty
  // argument and the one with a line break stay distinguishable.
  auto run = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(run) << run.error().message();
  std::string want;
  // The NUL is added as a char; as a string literal it would add nothing.
  for (const std::string& a : args) want += a + '\0';
  EXPECT_EQ(run->out, want);
  EXPECT_TRUE(run->exit.success()) << run->exit.Describe();
}

TEST(Process, ChildSeesExactlyTheGivenEnvironment) {
  // Placed in the parent's environment so that any inheritance would show up in the child's
  // output.
  ASSERT_EQ(setenv("VANTEL_PARENT_ONLY", "leak", 1), 0);
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{}, {"A=1", "B=two words", "EMPTY="}}) {
    ProcessSpec spec = Spec({"env"});
    // The environments below hold no PATH, so the program has to be found through search_path
    // instead.
    spec.search_path = kSystemPath;
    spec.env = env;
    auto run = vantel::Run(Context::Background(), spec);
    ASSERT_TRUE(run) << run.error().message();
    std::string want;
    for (const std::string& e : env) want += e + "\n";
    EXPECT_EQ(run->out, want);
  }
  unsetenv("VANTEL_PARENT_ONLY");
}

TEST(Process, ProgramIsLookedUpOnThePathOfItsEnvironment) {
  auto run = vantel::Run(Context::Background(), Spec({"echo", "hi"}));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->out, "hi\n");

  // With neither a PATH in its environment nor a search_path the program is not found: the lookup
  // does not fall back to the PATH of the test program.
  ProcessSpec no_path = Spec({"echo", "hi"});
  no_path.env = {};
  auto missing = vantel::Run(Context::Background(), no_path);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kProgramNotFound));
}

TEST(Process, OutputPastTheLimitIsCutAndReported) {
  struct Case {
    const char* script;
    std::size_t limit;
    std::size_t want_out;
    std::size_t want_err;
    bool out_cut;
    bool err_cut;
  };
  // Output of exactly the limit is not marked as cut: 1000 bytes with a limit of 1000. The limits
  // apply to each stream separately: in the last case "done" and its line break are 5 bytes and
  // stay whole, while 300000 bytes on stderr are cut to 100.
  const Case cases[] = {
      {"head -c 1000000 /dev/zero", 1000, 1000, 0, true, false},
      {"head -c 1000 /dev/zero", 1000, 1000, 0, false, false},
      {"head -c 300000 /dev/zero >&2; echo done", 100, 5, 100, false, true},
  };
  for (const Case& c : cases) {
    ProcessSpec spec = Shell(c.script);
    spec.stdout_limit = c.limit;
    spec.stderr_limit = c.limit;
    auto run = vantel::Run(Context::Background(), spec);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->out.size(), c.want_out) << c.script;
    EXPECT_EQ(run->err.size(), c.want_err) << c.script;
    EXPECT_EQ(run->out_cut, c.out_cut) << c.script;
    EXPECT_EQ(run->err_cut, c.err_cut) << c.script;
    // The rest was drained, so the writer finished instead of dying of a closed pipe.
    EXPECT_TRUE(run->exit.success()) << c.script << ": " << run->exit.Describe();
  }
}

TEST(Process, InputAndOutputLargerThanAPipeDoNotDeadlock) {
  ProcessSpec spec = Spec({"cat"});
  // 3 MiB is more than a pipe holds. If all input were written before any output was read, cat
  // would block on its full output, stop reading, and both sides would wait forever.
  spec.stdin_data.assign(3 << 20, 'x');
  // The breaks lie 4099 bytes apart, so they move by three within each 4096-byte block, and blocks
  // that changed places would show in the comparison.
  for (std::size_t i = 0; i < spec.stdin_data.size(); i += 4099) spec.stdin_data[i] = '\n';
  spec.stdout_limit = 4 << 20;
  auto run = vantel::Run(Context::Background(), spec);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->out, spec.stdin_data);
  EXPECT_FALSE(run->out_cut);
}

TEST(Process, ReportsExitStatusSignalAndWorkingFolder) {
  // A non-zero exit is still a successful Run; the result describes how the child ended.
  auto exit3 = vantel::Run(Context::Background(), Shell("exit 3"));
  ASSERT_TRUE(exit3);
  EXPECT_EQ(exit3->exit.code, 3);
  EXPECT_EQ(exit3->exit.Describe(), "exit status 3");

  // $$ is the shell's own pid, so it kills itself. The code is then -1 and the signal field tells
  // the cause.
  auto killed = vantel::Run(Context::Background(), Shell("kill -9 $$"));
  ASSERT_TRUE(killed);
  EXPECT_EQ(killed->exit.code, -1);
  EXPECT_EQ(killed->exit.signal, SIGKILL);

  testing::TempDir dir;
  ProcessSpec pwd = Spec({"pwd"});
  pwd.dir = dir.path().string();
  auto where = vantel::Run(Context::Background(), pwd);
  ASSERT_TRUE(where);
  // pwd prints the path with symbolic links resolved, so the expected folder is resolved as well.
  EXPECT_EQ(where->out, std::filesystem::canonical(dir.path()).string() + "\n");

  pwd.dir = (dir / "missing").string();
  EXPECT_FALSE(vantel::Run(Context::Background(), pwd));

  // A NUL byte cannot reach a child; the item is refused rather than cut short.
  ProcessSpec nul = Spec({"echo", std::string("a\0b", 3)});
  auto refused = vantel::Run(Context::Background(), nul);
  ASSERT_FALSE(refused);
  // Counting starts at the program name, which is argument 0.
  EXPECT_EQ(refused.error().message(), "cannot start \"echo\": argument 1 holds a NUL byte");
}

TEST(Process, OnlyTheStandardStreamsReachTheChild) {
  int leaky = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 0);
  // The probe prints one open descriptor a line, so an inherited one would add a fourth line.
  auto run = vantel::Run(Context::Background(), Spec({VANTEL_PROCESS_PROBE, "fds"}));
  close(leaky);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->out, "0\n1\n2\n");
}

// The child ignores SIGTERM and starts a grandchild that ignores it too and keeps the output
// pipe open; both write their pids. A cancel must kill the whole group, with or without the
// SIGTERM grace.
TEST(Process, CancelKillsTheWholeGroup) {
  // An ignored signal stays ignored across fork and exec, so the one trap covers the sleep as
  // well. $$ is the shell, $! the sleep in the background, and wait keeps the shell alive.
  const char* script = "trap '' TERM; sleep 1000 & echo $$ >> \"$1\"; echo $! >> \"$1\"; wait";
  for (auto grace : {0ms, 100ms}) {
    testing::TempDir dir;
    std::filesystem::path pids_file = dir / "pids";
    ProcessSpec spec = Shell(script, {pids_file.string()});
    spec.term_grace = grace;
    auto [ctx, cancel] = WithCancel(Context::Background());
    std::optional<Result<ProcessOutput>> result;
    // Run blocks until the child has ended, so it needs its own thread while this one waits for
    // the pids and cancels.
    std::thread runner([&, ctx = ctx] { result = vantel::Run(ctx, spec); });
    std::string pids = WaitForPids(pids_file);
    cancel();
    // Cancel and join come before the first ASSERT. A failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    runner.join();
    ASSERT_FALSE(pids.empty()) << "the child never wrote its pids";
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().Is(kCanceled)) << result->error().message();

    std::istringstream in(pids);
    pid_t child = 0;
    pid_t grandchild = 0;
    in >> child >> grandchild;
    errno = 0;
    // The child belongs to this process, so it must be reaped by the time Run returns; a zombie
    // would make this call succeed.
    EXPECT_EQ(kill(child, 0), -1) << "the child was not reaped";
    EXPECT_EQ(errno, ESRCH);
    // The grandchild is not ours to reap, hence the check that also accepts a zombie.
    EXPECT_TRUE(ProcessGone(grandchild)) << "grandchild " << grandchild << " survived";
    if (!ProcessGone(grandchild)) kill(grandchild, SIGKILL);
  }
}

TEST(Process, DeadlineEndsARun) {
  // An idle child, and one that writes to both streams without pause.
  for (const char* script : {"sleep 1000", "yes & yes >&2"}) {
    auto [ctx, cancel] = WithTimeout(Context::Background(), 50ms);
    auto run = vantel::Run(ctx, Shell(script));
    ASSERT_FALSE(run) << script;
    EXPECT_TRUE(run.error().Is(kDeadlineExceeded)) << script << ": " << run.error().message();
  }
}

TEST(Process, StreamsLinesBothWays) {
  auto started = Process::Start(Shell("echo starting >&2; cat"));
  ASSERT_TRUE(started) << started.error().message();
  Process& p = *started;
  Context ctx = Context::Background();
  // cat sends both parts back, but "partial" has no line break yet. ReadLine returns the first
  // line and holds the rest until " line" and its break arrive.
  ASSERT_TRUE(p.Write(ctx, "{\"id\":1}\npartial"));
  auto line = p.ReadLine(ctx);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->value_or("<end>"), "{\"id\":1}");
  ASSERT_TRUE(p.Write(ctx, " line\nlast"));
  EXPECT_EQ(p.ReadLine(ctx)->value_or("<end>"), "partial line");
  // End of input makes cat finish. "last" has no line break and still counts as a line; after it
  // ReadLine gives an empty optional and Read an empty string, neither of them an error.
  p.CloseStdin();
  EXPECT_EQ(p.ReadLine(ctx)->value_or("<end>"), "last");
  EXPECT_FALSE(p.ReadLine(ctx)->has_value());
  EXPECT_EQ(p.Read(ctx).value(), "");
  EXPECT_FALSE(p.Write(ctx, "more"));

  auto exit = p.Wait(ctx);
  ASSERT_TRUE(exit);
  EXPECT_TRUE(exit->success());
  // The tests never read stderr themselves; it is collected by the object and complete once Wait
  // has returned.
  EXPECT_EQ(p.err(), "starting\n");
}

TEST(Process, ReadReturnsOnCancelAndKillEndsTheChild) {
  auto started = Process::Start(Spec({"cat"}));
  ASSERT_TRUE(started);
  Process& p = *started;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(20ms);
    cancel();
  });
  // cat has no input and stays silent, so only the cancel can end this read.
  auto chunk = p.Read(ctx);
  canceller.join();
  ASSERT_FALSE(chunk);
  EXPECT_TRUE(chunk.error().Is(kCanceled));

  // The context is already canceled, so this fails without waiting for output.
  auto line = p.ReadLine(ctx);
  ASSERT_FALSE(line);
  EXPECT_TRUE(line.error().Is(kCanceled));

  p.Kill();
  auto exit = p.Wait(Context::Background());
  ASSERT_TRUE(exit);
  // The canceled reads left the child running: it ended by the Kill, not before.
  EXPECT_EQ(exit->signal, SIGKILL);
}

TEST(Process, WaitOnCancelKillsAndReaps) {
  auto started = Process::Start(Shell("trap '' TERM; sleep 1000 & wait"));
  ASSERT_TRUE(started);
  Process& p = *started;
  p.CloseStdin();
  pid_t pid = p.pid();
  auto [ctx, cancel] = WithTimeout(Context::Background(), 30ms);
  // When the context ends first, Wait returns its error, but not before the child is killed and
  // reaped.
  auto exit = p.Wait(ctx);
  ASSERT_FALSE(exit);
  EXPECT_TRUE(exit.error().Is(kDeadlineExceeded));
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  // The exit stays known after the reap.
  EXPECT_EQ(p.Wait(Context::Background())->signal, SIGKILL);
}

TEST(Process, WritingToAChildThatStoppedReadingFailsWithoutSigpipe) {
  auto started = Process::Start(Spec({"true"}));
  ASSERT_TRUE(started);
  // Waiting first makes sure that the reading end of the pipe is gone, so the write cannot slip
  // into its buffer and succeed.
  ASSERT_TRUE(started->Wait(Context::Background()));
  // Without the SIGPIPE guard this write would end the test program.
  Status st = started->Write(Context::Background(), std::string(1 << 20, 'x'));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "cannot write to the program: it closed its input");
}

TEST(Process, LongLinesAreRefusedAndDestructionKills) {
  pid_t pid = 0;
  {
    auto started = Process::Start(Shell("head -c 5000 /dev/zero; sleep 1000"));
    ASSERT_TRUE(started);
    pid = started->pid();
    // The 5000 bytes hold no line break and the child then sleeps. ReadLine has to fail once 1024
    // bytes are passed, as a break would never come.
    auto line = started->ReadLine(Context::Background(), 1024);
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().message(), "a line of the program's output is longer than 1 KiB");
  }
  errno = 0;
  // Leaving the block destroyed the Process, which has to kill and also reap the sleeping child.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// A detached child: its streams are /dev/null, it leads its own session, and it outlives the
// object that started it; Wait and Kill work on it while the object lives.
TEST(DetachedProcess, StreamsOnDevNullOwnSessionAndOutlivesTheObject) {
  testing::TempDir dir;
  const std::filesystem::path out = dir / "out";
  // The substitution gathers the targets of the three streams and the number of open descriptors.
  // Field 6 of the stat line is the session id, equal to the pid in a session leader. exec at the
  // end turns the shell into sleep under the same pid, so the pid in the file stays the right one.
  const char* script =
      "s=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done; ls /proc/$$/fd | wc -l); "
      "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" -eq $$ ] && s=\"$s\nleader\"; "
      "printf '%s\\n%s\\n' \"$s\" $$ > \"$1\"; exec sleep 1000";
  int leaky = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaky, 0);
  auto started = DetachedProcess::Start(Shell(script, {out.string()}));
  close(leaky);
  ASSERT_TRUE(started) << started.error().message();
  const pid_t pid = started->pid();
  std::string text;
  // The full report has six lines: three targets, the count, "leader" and the pid.
  for (int i = 0; i < 1000 && std::count(text.begin(), text.end(), '\n') < 6; ++i) {
    std::this_thread::sleep_for(10ms);
    text = ReadFile(out);
  }
  // Four descriptors: the three streams and the pipe of the shell's command substitution.
  EXPECT_EQ(text, "/dev/null\n/dev/null\n/dev/null\n4\nleader\n" + std::to_string(pid) + "\n");

  { DetachedProcess moved = std::move(*started); }
  EXPECT_EQ(kill(pid, 0), 0) << "destroying the object must leave the child running";
  // A session leader also leads its process group, so the negative pid reaches the whole group.
  kill(-pid, SIGKILL);
  int status = 0;
  // The object is gone, so the test reaps the child itself. Getting the pid back shows that it was
  // still a direct child and that nobody had reaped it.
  EXPECT_EQ(waitpid(pid, &status, 0), pid);

  auto short_lived = DetachedProcess::Start(Shell("exit 3"));
  ASSERT_TRUE(short_lived) << short_lived.error().message();
  auto exit = short_lived->Wait(Context::Background());
  ASSERT_TRUE(exit) << exit.error().message();
  EXPECT_EQ(exit->code, 3);

  auto killed = DetachedProcess::Start(Spec({"sleep", "1000"}));
  ASSERT_TRUE(killed) << killed.error().message();
  killed->Kill();
  auto end = killed->Wait(Context::Background());
  ASSERT_TRUE(end) << end.error().message();
  EXPECT_EQ(end->signal, SIGKILL);
}

}  // namespace
}  // namespace vantel
