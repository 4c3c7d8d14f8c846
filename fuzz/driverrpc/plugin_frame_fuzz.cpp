// Bytes from a plug-in's output, cut into frames and decoded the way the host's reader and
// requests decode them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driverrpc/frame.h"
#include "driverrpc/protocol.h"
#include "driverrpc/reply_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantel;
  rpc::FrameDecoder decoder(1 << 20);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Fed in two pieces so that frames split across reads are exercised too.
  decoder.Feed(bytes.substr(0, size / 2));
  for (int round = 0; round < 2; ++round) {
    for (;;) {
      auto frame = decoder.Next();
      if (!frame || !*frame) break;
      auto reply = rpc::ParseReply(**frame);
      if (!reply) continue;
      if (auto c = reply->meta.find("columns"); c != reply->meta.end()) {
        (void)rpc::DecodeColumns(*c);
      }
    }
    decoder.Feed(bytes.substr(size / 2));
  }
  return 0;
}
