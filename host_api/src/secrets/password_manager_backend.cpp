#include "secrets/password_manager_backend.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace vellmoor::host_api {

namespace {

class PasswordManagerBackend final : public SecretBackend {
public:
    explicit PasswordManagerBackend(std::shared_ptr<PasswordManagerCli> cli)
        : m_cli(std::move(cli))
    {
    }

    BackendState state() override
    {
        // ready needs the tool present and a successful whoami; account and vault come from the
        // config whatever the state.
        BackendState s;
        s.installed = m_cli->installed();
        s.ready = s.installed && m_cli->signed_in().has_value();
        s.account = m_cli->config().account;
        s.vault = m_cli->config().vault;
        return s;
    }

    SecretResult<std::vector<std::string>> names(const SecretScope& scope) override
    {
        auto items = list(scope);
        if (!items)
            return std::unexpected(items.error());
        std::vector<std::string> out;
        for (auto& item : *items)
            out.push_back(item.title);
        std::sort(out.begin(), out.end());
        // Several items can share a title, for instance after a store whose delete failed, so
        // duplicates are dropped after sorting.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    SecretResult<void> store(const SecretScope& scope, std::string_view name, const Secret& secret, std::string_view notes) override
    {
        std::lock_guard lock(m_mutex);
        // The ids are gathered before creating, so the item about to be made is never among those
        // deleted afterwards.
        auto existing = ids_of(scope, name);
        if (!existing)
            return std::unexpected(existing.error());
        nlohmann::json item {
            { "title", name },
            { "category", "PASSWORD" },
            { "fields",
                {
                    { { "id", "password" }, { "type", "CONCEALED" }, { "purpose", "PASSWORD" }, { "label", "password" }, { "value", secret.reveal() } },
                    { { "id", "notesPlain" }, { "type", "STRING" }, { "purpose", "NOTES" }, { "label", "notesPlain" }, { "value", notes } },
                } },
        };
        std::string input = item.dump();
        // The template's copy of the value is wiped once serialised; input carries it onward, and
        // run wipes its own copy after the call.
        wipe(item["fields"][0]["value"].get_ref<std::string&>());
        // The item template arrives on standard input ("-").
        auto outcome = m_cli->run({ "item", "create", "--vault", m_cli->config().vault, "--tags", scope.label, "--format", "json", "-" }, std::move(input));
        // The output is not used, and it is wiped in case it echoes the created item's fields.
        wipe(outcome.out);
        // The error text is scrubbed of the value before it reaches the caller.
        if (!outcome.succeeded())
            return std::unexpected(scrub(PasswordManagerCli::failure(outcome), secret));
        // The new item is in place before the old ones go, so a failure in
        // between leaves two copies rather than none.
        for (auto& id : *existing)
            if (auto gone = m_cli->run({ "item", "delete", id, "--vault", m_cli->config().vault }); !gone.succeeded())
                return std::unexpected("stored, but the previous copy stayed: " + PasswordManagerCli::failure(gone));
        return {};
    }

    SecretResult<std::optional<Secret>> read(const SecretScope& scope, std::string_view name) override
    {
        auto ids = ids_of(scope, name);
        if (!ids)
            return std::unexpected(ids.error());
        if (ids->empty())
            return std::optional<Secret> {};
        // Only the first matching id is read; with duplicates, which one that is follows the order
        // in which op listed them.
        auto value = m_cli->read("op://" + m_cli->config().vault + "/" + ids->front() + "/password");
        if (!value)
            return std::unexpected(value.error());
        return std::optional<Secret>(std::move(*value));
    }

    SecretResult<bool> remove(const SecretScope& scope, std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        auto ids = ids_of(scope, name);
        if (!ids)
            return std::unexpected(ids.error());
        for (auto& id : *ids)
            if (auto gone = m_cli->run({ "item", "delete", id, "--vault", m_cli->config().vault }); !gone.succeeded())
                return std::unexpected(PasswordManagerCli::failure(gone));
        // True only when at least one item carried the name; a failed delete stops the loop and
        // returns that failure.
        return !ids->empty();
    }

private:
    struct Item {
        std::string id;
        std::string title;
    };

    SecretResult<std::vector<Item>> list(const SecretScope& scope)
    {
        auto outcome = m_cli->run({ "item", "list", "--vault", m_cli->config().vault, "--tags", scope.label, "--format", "json" });
        if (!outcome.succeeded())
            return std::unexpected(PasswordManagerCli::failure(outcome));
        // Parsing does not throw here: malformed output becomes a discarded value, which is not an
        // array and so is reported as an error.
        auto parsed = nlohmann::json::parse(outcome.out, nullptr, false);
        if (!parsed.is_array())
            return std::unexpected(std::string("1Password answered an item list that is not a JSON list"));
        std::vector<Item> items;
        for (auto& entry : parsed) {
            if (!entry.is_object())
                continue;
            auto id = entry.value("id", nlohmann::json()).is_string() ? entry["id"].get<std::string>() : std::string();
            auto title = entry.value("title", nlohmann::json()).is_string() ? entry["title"].get<std::string>() : std::string();
            // Only items this store could have made: an id the tool takes as
            // one argument, and a title that is a valid name.
            bool plain_id = !id.empty() && std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
            if (plain_id && !title.empty())
                items.push_back({ id, title });
        }
        return items;
    }

    SecretResult<std::vector<std::string>> ids_of(const SecretScope& scope, std::string_view name)
    {
        auto items = list(scope);
        if (!items)
            return std::unexpected(items.error());
        std::vector<std::string> ids;
        for (auto& item : *items)
            if (item.title == name)
                ids.push_back(item.id);
        // An empty list means no item has this title, which read and remove treat as not found.
        return ids;
    }

    std::shared_ptr<PasswordManagerCli> m_cli;
    std::mutex m_mutex; // one change at a time, so a replacement never races another
};

}

std::unique_ptr<SecretBackend> make_password_manager_backend(std::shared_ptr<PasswordManagerCli> cli)
{
    return std::make_unique<PasswordManagerBackend>(std::move(cli));
}

}
