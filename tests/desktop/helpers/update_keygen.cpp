// Makes the test update signing key pair in the build folder: a header that defines the public
// key for the test builds' settings, and the secret key that the tests sign manifests with.
// Never run for the shipped program, whose keys come from the build's own settings.
#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "desktop/update/signed_envelope.h"

int main(int argc, char** argv) {
  if (argc != 3 || sodium_init() < 0) {
    std::fprintf(stderr, "usage: update_keygen HEADER SECRET\n");
    return 2;
  }
  unsigned char pub[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pub, secret);
  const std::string key =
      vantel::desktop::EncodeBase64(std::string_view(reinterpret_cast<char*>(pub), sizeof pub));
  std::ofstream header(argv[1], std::ios::trunc);
  header << "#define VANTEL_UPDATE_KEYS \"" << key << "\"\n";
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(secret), sizeof secret);
  return header && out ? 0 : 1;
}
