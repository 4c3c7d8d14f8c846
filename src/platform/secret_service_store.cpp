// The credential store on libsecret's password API, with the value passed as bytes so that a
// secret comes back exactly as it was stored.
#include <libsecret/secret.h>

#include <string>
#include <string_view>

#include "platform/credential_store.h"

namespace vantel::platform {
namespace {

// Items carry our schema's name, but look-ups do not require it, so that an entry made by
// another client with the same two attributes (secret-tool, a keyring manager) is found too.
const SecretSchema* credentialSchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "vantel.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0].name = "service";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    s.attributes[1].name = "account";
    s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Takes ownership of `error` (which may be null: libsecret reports some refusals, such as a
// dismissed unlock prompt, only by its return value).
Error unavailable(GError* error) {
  if (error == nullptr) return Error::Of(kCredentialUnavailable);
  std::string text = kCredentialUnavailable.name;
  text += ": ";
  text += error->message;
  g_error_free(error);
  return Error::Of(kCredentialUnavailable, std::move(text));
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::string> Read(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        credentialSchema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error != nullptr) return Fail(unavailable(error));
    if (value == nullptr) return Fail(kCredentialNotFound);
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    return secret;
  }

  Status Write(std::string_view service, std::string_view account,
               std::string_view secret) override {
    const std::string s(service), a(account), label = s + ":" + a;
    SecretValue* value =
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean stored = secret_password_store_binary_sync(
        credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error,
        "service", s.c_str(), "account", a.c_str(), nullptr);
    secret_value_unref(value);
    if (!stored || error != nullptr) return Fail(unavailable(error));
    return Ok();
  }

  Result<bool> Delete(std::string_view service, std::string_view account) override {
    const std::string s(service), a(account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(
        credentialSchema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr);
    if (error != nullptr) return Fail(unavailable(error));
    return removed != FALSE;
  }
};

}  // namespace

CredentialStore& secretServiceStore() {
  static SecretServiceStore store;
  return store;
}

}  // namespace vantel::platform
