// The binary framing of streamed Bedrock answers, over frames built here: the length bounds,
// both checksums, the header types and the ways a body can end.
#include "sqlagent/providers/bedrock_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/bedrock_frames.h"

namespace vantel::agent {
namespace {

// Runs hand-built event-stream bodies through readEventStream and checks the frames it hands over
// and the status it ends with. Bodies come from the frame fixtures, and readAll feeds them in
// reads of a chosen size, gathering the status, frames and payloads into one outcome. The tests go
// from well-formed sequences through the header types to damaged or cut frames, and finish with
// the largest frame and with errors from the handler and the reader.
struct readOutcome {
  Status status;
  std::vector<bedrockFrame> frames;
  std::vector<std::string> payloads;
};

readOutcome readAll(std::string_view body, std::size_t step = kBedrockReadBuffer) {
  readOutcome out;
  out.status = readEventStream(bedrockBytesReader(body, step), [&](const bedrockFrame& f) {
    out.frames.push_back(f);
    // The payload text goes into a string of its own while the handler runs, and the tests read it
    // from there and not from the stored frame.
    out.payloads.emplace_back(f.payload);
    return Ok();
  });
  return out;
}

TEST(BedrockStream, DecodesFramesInOrderWhateverTheReadSizes) {
  std::string body = eventFrame("contentBlockDelta", R"({"delta":{"text":"Hi"}})") +
                     frameOf(stringHeader(":message-type", "exception") +
                                 stringHeader(":exception-type", "throttlingException"),
                             "{}") +
                     eventFrame("messageStop", R"({"stopReason":"end_turn"})");
  // Reads of 1 and 7 bytes split the 12-byte prelude (total length, header length, checksum) and
  // the checksums across calls, so the decoder has to join partial reads.
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, kBedrockReadBuffer}) {
    auto out = readAll(body, step);
    ASSERT_TRUE(out.status) << out.status.error().message();
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(out.frames[0].eventType, "contentBlockDelta");
    EXPECT_EQ(out.frames[0].messageType, "event");
    EXPECT_EQ(out.payloads[0], R"({"delta":{"text":"Hi"}})");
    EXPECT_EQ(out.frames[1].messageType, "exception");
    EXPECT_EQ(out.frames[1].exceptionType, "throttlingException");
    // The event type of the frame before must not carry over into a frame that names only an
    // exception type.
    EXPECT_EQ(out.frames[1].eventType, "");
    EXPECT_EQ(out.frames[2].eventType, "messageStop");
  }
}

// Ending between two frames is no error at this level, even with no frame read. It is the
// provider's step that reports an answer without a stop event as incomplete.
TEST(BedrockStream, EmptyBodyEndsCleanly) {
  auto out = readAll("");
  EXPECT_TRUE(out.status);
  EXPECT_TRUE(out.frames.empty());
}

// Headers of every type: only strings are kept; an unknown type carries no value bytes; a later
// header of one name replaces an earlier one.
TEST(BedrockStream, HeaderTypes) {
  std::string headers;
  // Writes one header as name length, name, type byte and value. No value length is added, so a
  // type of variable size has to bring its own. A wrong width in the decoder would shift the
  // headers after it, and the event type at the end would not be found.
  auto typed = [&](std::string_view name, char type, std::string_view value) {
    headers.push_back(static_cast<char>(name.size()));
    headers += name;
    headers.push_back(type);
    headers += value;
  };
  typed("t", 0, "");
  typed("f", 1, "");
  typed("b", 2, std::string(1, 'x'));
  typed("s", 3, std::string(2, 'x'));
  typed("i", 4, std::string(4, 'x'));
  typed("l", 5, std::string(8, 'x'));
  // The value is a two-byte length of 3 and then three bytes. The size 5 is given because the text
  // starts with a zero byte, and the literal is split because the letters a, b and c would
  // otherwise be read as hex digits.
  typed("bytes", 6,
        std::string("\x00\x03"
                    "abc",
                    5));
  typed("ts", 8, std::string(8, 'x'));
  typed("u", 9, std::string(16, 'x'));
  typed("odd", 12, "");
  headers += stringHeader(":event-type", "first");
  headers += stringHeader(":event-type", "metadata");
  auto out = readAll(frameOf(headers, "{}"));
  ASSERT_TRUE(out.status) << out.status.error().message();
  ASSERT_EQ(out.frames.size(), 1u);
  EXPECT_EQ(out.frames[0].eventType, "metadata");
  EXPECT_EQ(out.payloads[0], "{}");
}

TEST(BedrockStream, FrameBounds) {
  const std::string bad(kBedrockBadEvent);
  const std::string cut(kBedrockCutEvent);
  std::string goodFrame = eventFrame("messageStop", "{}");
  std::string badPrelude = goodFrame;
  // Bytes 8 to 11 hold the prelude checksum, so this breaks the checksum and leaves both lengths
  // as they were.
  badPrelude[9] ^= 1;
  std::string badMessage = goodFrame;
  // Byte 14 lies in the header section, past the 12-byte prelude, so the prelude still checks out
  // and only the message checksum can catch the change.
  badMessage[14] ^= 1;
  std::string header = stringHeader(":event-type", "x");
  // A name length running past the section, then a string length running past it.
  std::string longName = frameOf(std::string("\x09:e", 3), "");
  // A one-letter name, type 7 for a string, and a stated length of 9 with no bytes left in the
  // section.
  std::string longValue = frameOf(std::string("\x01x\x07\x00\x09", 5), "");
  // The string length takes two bytes and only one is left.
  std::string noLength = frameOf(std::string("\x01x\x07\x00", 4), "");
  // The stated total: one byte short of header length + 16, and a header length near 2^32 whose
  // sum would wrap in 32 bits.
  std::string shortTotal = frameOf(header, "", -1);
  // 0xFFFFFFF8 + 16 is 8 when kept to 32 bits, which would pass as fitting inside the frame.
  std::string wrapping = frameOf("", "", 0, 0xFFFFFFF8u);
  // Only a prelude, with a valid checksum and no bytes after it. The expected error is the one for
  // a bad event and not for a cut one, so the limit has to be checked before the rest is read.
  std::string overLimit;
  putBig(overLimit, kBedrockFrameLimit + 1, 4);
  putBig(overLimit, 0, 4);
  putBig(overLimit, crcOf(overLimit), 4);

  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"total equals headers + 16", frameOf(header, ""), ""},
      {"one byte less", shortTotal, bad},
      {"bad prelude checksum", badPrelude, bad},
      {"bad message checksum", badMessage, bad},
      {"name past the section", longName, bad},
      {"value past the section", longValue, bad},
      {"string length past the section", noLength, bad},
      {"header length wraps", wrapping, bad},
      {"total over the limit", overLimit, bad},
      {"ends inside the prelude", goodFrame.substr(0, 5), cut},
      {"ends inside the frame", goodFrame + goodFrame.substr(0, goodFrame.size() - 1), cut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = readAll(c.body);
    if (c.error.empty()) {
      EXPECT_TRUE(out.status) << out.status.error().message();
      EXPECT_EQ(out.frames.size(), 1u);
    } else {
      ASSERT_FALSE(out.status);
      EXPECT_EQ(out.status.error().message(), c.error);
    }
  }
}

TEST(BedrockStream, LargestFrameIsAccepted) {
  // The prelude's 12 bytes and the message checksum's 4 bring the total to exactly the limit.
  // Together with the over-limit case above this pins the bound from both sides.
  std::string payload(kBedrockFrameLimit - 16, 'p');
  auto out = readAll(frameOf("", payload));
  ASSERT_TRUE(out.status) << out.status.error().message();
  ASSERT_EQ(out.payloads.size(), 1u);
  EXPECT_EQ(out.payloads[0].size(), payload.size());
}

TEST(BedrockStream, HandlerAndReaderErrorsEndTheReading) {
  std::string body = eventFrame("a", "1") + eventFrame("b", "2");
  int calls = 0;
  // The handler's own error comes back unchanged, and the second frame in the body is not
  // delivered.
  auto st = readEventStream(bedrockBytesReader(body), [&](const bedrockFrame&) -> Status {
    ++calls;
    return Fail("stop here");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "stop here");
  EXPECT_EQ(calls, 1);

  // A failed read is reported as a cut stream; the reader's own message does not reach the caller.
  auto failing = [](std::span<char>) -> Result<std::size_t> { return Fail("connection reset"); };
  st = readEventStream(failing, [](const bedrockFrame&) { return Ok(); });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), kBedrockCutEvent);
}

}  // namespace
}  // namespace vantel::agent
