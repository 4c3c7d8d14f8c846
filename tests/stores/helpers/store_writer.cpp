// A second (and third) window for the shared-store tests: saves into a configuration folder
// as fast as it can, or holds a store's lock until its standard input ends.
//
//   store_writer profiles FOLDER TAG COUNT   COUNT profiles "TAG n", each with a password in
//                                            the encrypted secrets file
//   store_writer snippets FOLDER TAG COUNT   COUNT personal snippets "TAG n"
//   store_writer hold FILE                   takes FILE's store lock, prints "locked", waits
//                                            for the end of standard input
//
// Prints nothing else on success; a failure's message goes to standard error (exit status 1).
#include <cstdio>
#include <iostream>
#include <string>

#include "stores/private_file.h"
#include "stores/profile_store.h"
#include "stores/secrets_file.h"
#include "stores/snippets.h"

namespace {

using namespace vantel;
namespace fs = std::filesystem;

constexpr const char* kPassphrase = "two windows, one file";

int Failed(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

int SaveProfiles(const fs::path& dir, const std::string& tag, int count) {
  store::SecretFile file([p = dir / "secrets.enc"] { return Result<fs::path>(p); });
  if (auto opened = file.Open(kPassphrase, kPassphrase); !opened) {
    return Failed(opened.error().message());
  }
  auto profiles = store::profileStore::open({dir / "profiles.json", {nullptr, &file}, {}});
  if (!profiles) return Failed(profiles.error().message());
  for (int i = 0; i < count; ++i) {
    db::Profile p;
    p.Name = tag + " " + std::to_string(i);
    p.Environment = "development";
    p.Engine = "postgres";
    p.Host = "127.0.0.1";
    p.Database = "app";
    p.Username = "reader";
    p.Keychain = true;
    p.SecretFile = true;
    auto saved = profiles->save("pw-" + p.Name, "", p);
    if (!saved) return Failed(p.Name + ": " + saved.error().message());
  }
  return 0;
}

int SaveSnippets(const fs::path& dir, const std::string& tag, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = tag + " " + std::to_string(i);
    auto saved = store::snippets::Put(dir, {"", name, "", "select '" + name + "'", false});
    if (!saved) return Failed(name + ": " + saved.error().message());
  }
  return 0;
}

int Hold(const fs::path& file) {
  auto held = store::storeLock::acquire(file);
  if (!held) return Failed(held.error().message());
  std::printf("locked\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return Hold(argv[2]);
  if (argc == 5 && (mode == "profiles" || mode == "snippets")) {
    const int count = std::stoi(argv[4]);
    return mode == "profiles" ? SaveProfiles(argv[2], argv[3], count)
                              : SaveSnippets(argv[2], argv[3], count);
  }
  return Failed("usage: store_writer profiles|snippets FOLDER TAG COUNT | hold FILE");
}
