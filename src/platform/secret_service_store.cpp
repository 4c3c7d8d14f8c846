// The credential store on libsecret: writes through its password call (which replaces an item of
// the same attributes), reads and deletes through an item search that sees locked items. Values
// pass as bytes, so a secret comes back exactly as it was stored.
#include <libsecret/secret.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// The items of one service and account, after the service tried to unlock the locked ones (a
// desktop prompt may ask). libsecret's password look-up and clear treat an item that stays
// locked as absent; here it is told apart, so that a locked keyring is never taken for a
// missing entry.
class ItemSearch {
 public:
  ItemSearch(const std::string& service, const std::string& account, SecretSearchFlags flags) {
    service_ = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error_);
    if (service_ == nullptr) return;
    GHashTable* attributes = secret_attributes_build(credentialSchema(), "service", service.c_str(),
                                                     "account", account.c_str(), nullptr);
    items_ = secret_service_search_sync(
        service_, credentialSchema(), attributes,
        static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
        &error_);
    g_hash_table_unref(attributes);
  }
  ~ItemSearch() {
    g_list_free_full(items_, g_object_unref);
    if (service_ != nullptr) g_object_unref(service_);
    if (error_ != nullptr) g_error_free(error_);
  }
  ItemSearch(const ItemSearch&) = delete;
  ItemSearch& operator=(const ItemSearch&) = delete;

  // The failure of the search, or of an item still locked after it.
  std::optional<Error> failure() {
    if (error_ != nullptr) return unavailable(std::exchange(error_, nullptr));
    for (GList* at = items_; at != nullptr; at = at->next) {
      if (secret_item_get_locked(SECRET_ITEM(at->data))) {
        return Error::Of(kCredentialUnavailable,
                         std::string(kCredentialUnavailable.name) + ": the keyring stays locked");
      }
    }
    return std::nullopt;
  }
  GList* items() const { return items_; }

 private:
  SecretService* service_ = nullptr;
  GList* items_ = nullptr;
  GError* error_ = nullptr;
};

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::string> Read(std::string_view service, std::string_view account) override {
    ItemSearch search{std::string(service), std::string(account), SECRET_SEARCH_LOAD_SECRETS};
    if (auto failure = search.failure()) return Fail(std::move(*failure));
    for (GList* at = search.items(); at != nullptr; at = at->next) {
      SecretValue* value = secret_item_get_secret(SECRET_ITEM(at->data));
      if (value == nullptr) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      std::string secret(bytes, length);
      secret_value_unref(value);
      return secret;
    }
    return Fail(kCredentialNotFound);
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
    ItemSearch search{std::string(service), std::string(account), SECRET_SEARCH_NONE};
    if (auto failure = search.failure()) return Fail(std::move(*failure));
    bool removed = false;
    for (GList* at = search.items(); at != nullptr; at = at->next) {
      GError* error = nullptr;
      if (!secret_item_delete_sync(SECRET_ITEM(at->data), nullptr, &error)) {
        return Fail(unavailable(error));
      }
      removed = true;
    }
    return removed;
  }
};

}  // namespace

CredentialStore& secretServiceStore() {
  static SecretServiceStore store;
  return store;
}

}  // namespace vantel::platform
