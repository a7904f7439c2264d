/*
 * Checks per-user values and writes them back into the queue's PPD as "PPD:" lines on standard
 * error, and keeps printer accounts in the secret store. storeUserValue and storeUserAuth each run
 * their own checks before writing through writeToDynamicPPD. readStoredUserAuth reads the store
 * first and falls back to the comma-separated PPD record. The compose functions only assemble
 * option text.
 */
#include "filter/DynamicPPD.h"

#include "filter/QueueIdentity.h"
#include "filter/SettingsProlog.h"
#include "filter/ValueChecks.h"

#include <cstdio>
#include <vector>

namespace {

// One word; an empty value would leave the PPD a keyword without one.
bool isStorableValue(std::string_view value) {
    if (value.empty()) {
        return false;
    }
    // Rejects blanks and control bytes (0x20 and below), DEL, every non-ASCII byte, quotes,
    // backslash and braces; "1,-2" passes, "a b" does not.
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '\'' || c == '\\' || c == '{' ||
            c == '}') {
            return false;
        }
    }
    return true;
}

std::vector<std::string> splitFields(std::string_view value) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The "<=" gives a trailing comma or an empty value one last pass that adds nothing; "" gives
    // no fields, and "bob,pw,ab12,1" gives four.
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            comma = value.size();
        }
        // Runs of commas count as one separator.
        if (comma > start) {
            fields.emplace_back(value.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return fields;
}

} // namespace

bool writeToDynamicPPD(const OptionalText& key, const OptionalText& value) {
    // A missing key or value, or one the print system could not store, writes nothing.
    if (!key || !value || !ValueChecks::isPpdKeyword(*key) || !isStorableValue(*value)) {
        return false;
    }
    // Stored as "*<key>: <value>".
    if (1 + key->size() + 2 + value->size() > ValueChecks::kPpdMaxLine) {
        return false;
    }
    const std::string line = "PPD:" + *key + "=" + *value + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    return true;
}

bool storeUserValue(ppd_file_t* ppd, const std::string& key, const std::string& value,
                    std::string& why) {
    why.clear();
    if (!ValueChecks::isPpdKeyword(key)) {
        why = "the user name cannot be part of a PPD keyword (at most " +
              std::to_string(ValueChecks::kPpdMaxKeyword) +
              " printable characters in all, without blanks, '/', ':', '=', quotes, '\\' or ',')";
        return false;
    }
    // Checked before writing, since the print system would replace the other user's attribute
    // along with this one.
    if (const OptionalText twin = getPpdAttributeCaseTwin(ppd, key)) {
        why = "the queue's PPD holds \"" + Utility::printable(*twin) +
              "\" of a user whose name differs only in case, which the print system would "
              "remove with it";
        return false;
    }
    if (!writeToDynamicPPD(key, value)) {
        why = "the value does not fit a PPD line";
        return false;
    }
    return true;
}

OptionalText queueAccountName(const std::string& queue, std::string& why) {
    const OptionalText identity = QueueIdentity::of(queue, why);
    if (!identity) {
        return std::nullopt;
    }
    return queue + "#" + *identity;
}

bool storeUserAuth(ppd_file_t* ppd, const std::string& accountQueue, const std::string& user,
                   const user_auth_data_t& data, const UserAuthSecretStore& store,
                   std::string& error) {
    // Cleared so that a record the field checks refuse returns false with error empty, unlike a
    // store failure.
    error.clear();
    if (!data.userName || !ValueChecks::isHexText(*data.userName) || !data.scrambledAccountId ||
        !ValueChecks::isHexText(*data.scrambledAccountId) || !data.useFlag ||
        !(ValueChecks::isDigits(*data.useFlag) || ValueChecks::isBoolean(*data.useFlag)) ||
        !data.password) {
        return false;
    }
    StoredAccount account;
    account.userName = *data.userName;
    account.scrambledAccountId = *data.scrambledAccountId;
    account.useFlag = *data.useFlag;
    // A type that could not be read back as one line is left out, as an empty one is.
    if (data.authType && !data.authType->empty() &&
        ValueChecks::controlCharacterOffset(*data.authType) == std::string::npos) {
        account.authType = data.authType;
    }
    account.password = *data.password;
    if (!store.store(accountQueue, user, account, error)) {
        return false;
    }
    const std::string placeholder(UserAuthSecretStore::kPlaceholder);
    // A legacy key is overwritten only when it is present and not yet the placeholder, so a repeat
    // job writes nothing; writeToDynamicPPD's answer is not checked.
    for (const std::string& key : {"UAData" + user, "ZEAuthType-" + user}) {
        const OptionalText earlier = getPpdAttributeValue(ppd, key);
        // Not where the print system would take a user's record whose name differs only in
        // case with it.
        if (earlier && *earlier != placeholder && !getPpdAttributeCaseTwin(ppd, key)) {
            writeToDynamicPPD(key, placeholder);
        }
    }
    return true;
}

OptionalText composePosAdjValue(const JobOptions& options) {
    const OptionalText mode = options.value("ZEAdjMode");
    const OptionalText reset = options.value("ZEAPResetAdj");
    // ZENoPrtAdj need only be present; its value is not used.
    if (!mode || !reset || !options.has("ZENoPrtAdj") || !ValueChecks::isBoolean(*mode) ||
        !ValueChecks::isBoolean(*reset)) {
        return std::nullopt;
    }
    // The mode comes first, then one field per kAdjustmentEntries entry in order, then the reset
    // flag, e.g. "True,0,-3,…,False". One bad entry drops the whole value.
    std::string value = *mode;
    for (const AdjustmentEntry& entry : kAdjustmentEntries) {
        const OptionalText field = options.value(entry.optionKey);
        if (!field || !ValueChecks::isNumber(*field)) {
            return std::nullopt;
        }
        value.append(",").append(*field);
    }
    value.append(",").append(*reset);
    return value;
}

OptionalText composeWhiteAdjValue(const JobOptions& options) {
    const OptionalText x = options.value("ZEWhiteAdjX");
    const OptionalText y = options.value("ZEWhiteAdjY");
    if (!x || !y || !ValueChecks::isNumber(*x) || !ValueChecks::isNumber(*y)) {
        return std::nullopt;
    }
    return *x + "," + *y;
}

bool readStoredUserAuth(ppd_file_t* ppd, const std::string& accountQueue, const std::string& user,
                        const UserAuthSecretStore& store, user_auth_data_t& data) {
    // The store wins; the PPD is read only when the store holds no account for this queue and
    // user.
    if (const std::optional<StoredAccount> account = store.load(accountQueue, user)) {
        data.userName = account->userName;
        data.password = account->password;
        data.scrambledAccountId = account->scrambledAccountId;
        data.useFlag = account->useFlag;
        data.authType = account->authType;
        return true;
    }
    const OptionalText stored = getPpdAttributeValue(ppd, "UAData" + user);
    // A placeholder means the record went to the store; with nothing there, that counts as no
    // account.
    if (!stored || *stored == UserAuthSecretStore::kPlaceholder) {
        return false;
    }
    const std::vector<std::string> fields = splitFields(*stored);
    const auto field = [&](std::size_t i) -> OptionalText {
        return i < fields.size() ? OptionalText(fields[i]) : std::nullopt;
    };
    data.userName = field(0);
    data.password = field(1);
    // A placeholder password is read from the legacy password file.
    if (data.password && *data.password == UserAuthSecretStore::kPlaceholder) {
        data.password = store.loadLegacyPassword(user);
    }
    // Only the account id keeps its earlier value when its field is missing; the other fields
    // become nothing.
    if (const OptionalText account = field(2)) {
        data.scrambledAccountId = account;
    }
    data.useFlag = field(3);
    data.authType = getPpdAttributeValue(ppd, "ZEAuthType-" + user);
    return true;
}
