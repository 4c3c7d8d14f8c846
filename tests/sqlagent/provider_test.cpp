// The provider contract's small parts: the usage line, the stand-in for a provider that could not
// be built, the retry class of failed HTTP exchanges, the address rule for model servers, the
// streamed line reader at its limits, and the runner's single-request stand-in.
#include "sqlagent/providers/provider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sqlagent/providers/stream_lines.h"

namespace vantel::agent {
namespace {

TEST(Usage, StringWritesCountsInThousandsFromOneThousand) {
  struct Case {
    // The order is input, cache read, cache write, output, as the expected texts show.
    Usage usage;
    const char* want;
  };
  // The hit rate is cache reads over input: 10,000 of 12,345 gives 81%. No input gives 0%, and 3
  // reads against -5 give 300%, as if divided by 1. Thousands are the largest unit, so 999,999
  // rounds to 1000.0k. The part about writes to the cache is left out when that count is zero.
  const Case cases[] = {
      {{0, 0, 0, 0}, "0 input tokens, 0% cache hit, 0 output"},
      {{12'345, 10'000, 0, 321}, "12.3k input tokens, 81% cache hit, 321 output"},
      {{2'000, 0, 1'500, 1'000},
       "2.0k input tokens, 0% cache hit, 1.5k written to cache, 1.0k output"},
      {{999, 999, 0, 999'999}, "999 input tokens, 100% cache hit, 1000.0k output"},
      {{-5, 3, 0, 0}, "-5 input tokens, 300% cache hit, 0 output"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.usage.String(), c.want);
}

TEST(Provider, AFailedSetupAnswersEveryTurnWithItsError) {
  const auto p = failedProvider(Error("enter an API key in the agent settings"));
  // Counts calls of the update callback. A provider that failed to set up must return its error
  // without reporting any progress, so this stays 0.
  int updates = 0;
  const auto got = p->Turn(Context::Background(), "", {{"user", "hi"}}, nullptr,
                           [&](const Update&) { return ++updates, Ok(); });
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "enter an API key in the agent settings");
  EXPECT_EQ(updates, 0);
  EXPECT_TRUE(noUpdate()(Update{}).has_value());
}

TEST(Provider, HttpFailuresAreRetryableByStatus) {
  struct Case {
    int status;
    // Null means that the response carries no such header.
    const char* retryAfter;
    bool retryable;
    int after;
  };
  // Status 429 and the 5xx codes may be retried, the other 4xx codes may not. The wait is taken
  // only from a plain positive number of seconds: a date, "0", "-3" and "12s" all give 0. With
  // status 400 even a valid "7" gives 0, as there is no retry to wait for.
  const Case cases[] = {
      {429, "7", true, 7},
      {529, nullptr, true, 0},
      {500, "Wed, 21 Oct 2015 07:28:00 GMT", true, 0},
      {502, "0", true, 0},
      {503, "-3", true, 0},
      {504, "12s", true, 0},
      {400, "7", false, 0},
      {401, nullptr, false, 0},
      {404, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    HttpResponseHead head;
    head.status = c.status;
    if (c.retryAfter != nullptr) head.headers.push_back({"retry-after", c.retryAfter});
    const stepFailure f = httpFailure(head, Error("Anthropic: busy"));
    EXPECT_EQ(f.err.message(), "Anthropic: busy");
    EXPECT_EQ(f.retryable, c.retryable) << c.status;
    EXPECT_EQ(f.after, std::chrono::seconds(c.after)) << c.status << " " << c.retryAfter;
  }
}

TEST(Provider, ModelAddressesNeedHttpsUnlessTheyStayOnThisComputer) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://api.example.test", true},
      {"HTTPS://api.example.test/v1/", true},
      {"http://localhost:8080/v1", true},
      {"http://LocalHost", true},
      {"http://127.0.0.1:11434", true},
      {"http://127.200.3.4/", true},
      {"http://[::1]:8000/v1", true},
      {"http://user@127.0.0.1/", true},
      {"http://api.example.test", false},
      {"http://10.0.0.5:8080", false},
      {"http://128.0.0.1", false},
      {"http://localhost.example.test", false},
      {"http://127.0.0.1.example.test/", false},
      {"http://[::2]/", false},
      {"http://evil.test/?h=127.0.0.1", false},
      {"ftp://localhost", false},
      {"localhost:8080", false},
      {"", false},
      {"https://", false},
  };
  for (const Case& c : cases) {
    const Status s = checkModelAddress(c.url);
    EXPECT_EQ(s.has_value(), c.ok) << c.url;
    if (!s) {
      // Every refusal carries this same text, including those for ftp, an empty address and a
      // missing host.
      EXPECT_EQ(s.error().message(),
                "use https:// for a model server on another machine; plain http:// is only for "
                "this computer (127.0.0.1 or localhost)");
    }
  }
}

// The lines a reader delivered and how its stream ended.
struct Lines {
  std::vector<std::string> got;
  // The callback given to the reader holds this object's address, so a Lines must stay where it
  // was built and not be copied or moved.
  streamLines reader;
  explicit Lines(size_t maxLine = kStreamLineBytes, size_t maxBody = kStreamBodyBytes)
      : reader([this](std::string_view l) { return got.emplace_back(l), Ok(); }, maxLine, maxBody) {
  }
  // Feeds the chunks in order and stops at the first error without calling finish. An empty result
  // means that the stream ended normally. finish matters for a last line with no newline, such as
  // "data: c" below.
  std::string feed(const std::vector<std::string>& chunks) {
    for (const std::string& c : chunks) {
      if (Status s = reader.feed(c); !s) return s.error().message();
    }
    const Status s = reader.finish();
    return s ? "" : s.error().message();
  }
};

TEST(StreamLines, SplitsChunksIntoLinesWithinTheirLimits) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
    std::string end;
    // Large enough that only the rows giving their own value reach the body limit.
    size_t body = 64;
  };
  const std::string cut = "stream cut at its limit";
  // The wording is fixed: it says 8 MiB even here, where the line limit is 8 bytes.
  const std::string tooLong = "a line of the stream is over 8 MiB";
  // A line break may be split between chunks: "x\r" followed by "\n" still gives "x". Line ends do
  // not count towards the line limit but do count towards the body: four lines of two letters and
  // a newline make exactly 12 bytes. One more byte cuts the stream, and the lines already
  // delivered stay.
  const Case cases[] = {
      {{"data: a\n\ndata: b\r\n", "data: c"}, {"data: a", "", "data: b", "data: c"}, ""},
      {{"da", "ta: ", "x\r", "\nnext\n"}, {"data: x", "next"}, ""},
      {{"12345678\n"}, {"12345678"}, ""},                        // a line at the limit
      {{"1234", "5678\r\n"}, {"12345678"}, ""},                  // and its CR
      {{"123456789\n"}, {}, tooLong},                            // one byte over
      {{"12345", "6789"}, {}, tooLong},                          // over before its end arrives
      {{"ab\ncd\nef\ngh\n"}, {"ab", "cd", "ef", "gh"}, "", 12},  // 12 bytes: the whole body
      {{"ab\ncd\nef\ngh\nij\n"}, {"ab", "cd", "ef", "gh"}, cut, 12},
      {{"ab\ncd\nef\ngh\n", "i"}, {"ab", "cd", "ef", "gh"}, cut, 12},
  };
  for (const Case& c : cases) {
    Lines l(8, c.body);
    EXPECT_EQ(l.feed(c.chunks), c.end) << c.chunks.front();
    EXPECT_EQ(l.got, c.lines) << c.chunks.front();
  }
}

TEST(StreamLines, ReadsALineOfEightMiBAndStopsTheBodyAtThirtyTwo) {
  const std::string full(kStreamLineBytes, 'x');
  Lines exact;
  // The newline comes in a chunk of its own, so the reader has to hold a complete line of the
  // largest size before it knows that the line has ended.
  EXPECT_EQ(exact.feed({full.substr(0, 100), full.substr(100), "\n"}), "");
  ASSERT_EQ(exact.got.size(), 1u);
  EXPECT_EQ(exact.got[0].size(), kStreamLineBytes);

  Lines over;
  EXPECT_EQ(over.feed({full, "y\n"}), "a line of the stream is over 8 MiB");

  const std::string line = std::string(1023, 'z') + "\n";
  Lines body;
  Status end = Ok();
  size_t sent = 0;
  // The bound of 40 MiB ends the loop even if the reader never cuts the stream; the assertion
  // after it then fails. The reader is fed directly because Lines::feed would also finish the
  // stream.
  while (end && sent < (size_t{40} << 20)) {
    end = body.reader.feed(line);
    sent += line.size();
  }
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Is(kStreamCut));
  // Each line is 1,024 bytes with its newline, so the quotient is the number of whole lines that
  // fit in the body limit.
  EXPECT_EQ(body.got.size(), kStreamBodyBytes / line.size());
}

// A stepper that answers every request with one reply.
struct fixedStep final : stepper {
  std::expected<stepReply, stepFailure> reply;
  // The last flag of each request, in order, which also shows how many requests were made.
  std::vector<bool> lasts;
  void results(const std::vector<toolCall>&, const std::vector<toolOutputRef>&) override {}
  std::expected<stepReply, stepFailure> step(const Context&, bool last,
                                             const UpdateFunc&) override {
    lasts.push_back(last);
    return reply;
  }
};

TEST(RunTurn, OneFinalRequestGivesItsTrimmedText) {
  fixedStep s;
  // The second member is empty, so the reply asks for nothing more and its text is the answer.
  s.reply = stepReply{"  the answer\n", {}};
  const auto got = runTurn(Context::Background(), s, nullptr, kOutputBudget, noUpdate());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "the answer");
  // Exactly one request was made, and it was already marked as the last.
  EXPECT_EQ(s.lasts, std::vector<bool>{true});

  // The failure is marked as not retryable, and its message must come out of the turn unchanged.
  s.reply = std::unexpected(stepFailure{Error("Anthropic: Bad Request"), false, {}});
  EXPECT_EQ(runTurn(Context::Background(), s, nullptr, kOutputBudget, noUpdate()).error().message(),
            "Anthropic: Bad Request");

  // The output's text is itself JSON, but it must be written as a JSON string with its quotes
  // escaped, not as a nested object.
  auto output = std::make_shared<toolOutput>();
  output->text = "{\"rows\":[]}";
  EXPECT_EQ(GoJSON(output->MarshalJSON()), R"("{\"rows\":[]}")");
}

}  // namespace
}  // namespace vantel::agent
