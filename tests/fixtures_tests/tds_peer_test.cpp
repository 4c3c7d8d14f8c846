#include "fixtures/tds_peer.h"
#include <gtest/gtest.h>
#include <thread>
#include <cstdio>
using namespace vantel::fixtures;
TEST(TdsPeer, Manual) {
  TdsPeer p; 
  p.AddReply("select 1", TdsReply::Rows({{"a", TdsType::kInt}, {"b", TdsType::kNVarChar}, {"c", TdsType::kDecimal, 10, 2}, {"d", TdsType::kDateTime2}, {"e", TdsType::kUniqueIdentifier}, {"f", TdsType::kBit}, {"g", TdsType::kVarBinary}, {"h", TdsType::kBigInt}},
     {{"1", "O'Brien ☃", "-123.45", "2024-02-29 13:14:15.1234567", "6F9619FF-8B86-D011-B42D-00C04FC964FF", "1", std::string("\x00\xff", 2), "9007199254740993"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
  p.Start();
  std::printf("PORT %d\n", p.port()); std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  for (auto& e : p.Log()) std::printf("log %d %s %s %s | %s\n", (int)e.kind, e.detail.c_str(), e.user.c_str(), e.password.c_str(), e.request.sql.c_str());
}
