// The filter's text helpers, checks, scrambler, job-accounting lookup and secret store.
#include "filter/FilterSandbox.h"
#include "filter/JobAccounting.h"
#include "filter/UserAuthScrambler.h"
#include "filter/UserAuthSecretStore.h"
#include "filter/Utility.h"
#include "filter/ValueChecks.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Builds a string holding all 256 byte values, so the round trip covers NUL and every byte above
// 0x7F as well as the empty, one-byte and short inputs.
TEST(UserAuthScramblerTest, RoundTripsEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    for (const std::string& text : {std::string(), std::string("a"), std::string("alice"), all}) {
        const std::string scrambled = obfuscateStrType2(text);
        // Each input byte becomes two lowercase hex digits: "alice" gives ten characters, and the
        // empty text gives an empty result.
        EXPECT_EQ(scrambled.size(), text.size() * 2);
        EXPECT_EQ(scrambled.find_first_not_of("0123456789abcdef"), std::string::npos);
        std::string back;
        EXPECT_TRUE(decryptUserAuthStrings(scrambled, back));
        EXPECT_EQ(back, text);
    }
    // The scrambled form is not the plain hex form.
    EXPECT_NE(obfuscateStrType2("abc"), "616263");
    // The length still follows the two-digits-per-byte rule, so only the digits differ from the
    // plain hex form, not the count.
    EXPECT_EQ(obfuscateStrType2("abc").size(), 6u);
}

// The output is cleared even when decoding fails, so a caller never keeps the old value. "abc" has
// an odd number of digits and "zz" has characters outside 0-9a-f; both are refused, while the
// empty text decodes to an empty result.
TEST(UserAuthScramblerTest, RejectsTextsThatAreNotItsForm) {
    std::string out = "old";
    EXPECT_FALSE(decryptUserAuthStrings("abc", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(decryptUserAuthStrings("zz", out));
    EXPECT_TRUE(decryptUserAuthStrings("", out));
    EXPECT_EQ(out, "");
}

TEST(JobAccountingTest, LooksTheUserUp) {
    FilterSandbox sandbox;
    // Each line is user, id and name split at commas, ended by CRLF, LF or a lone CR. The lone CR
    // after "ann,,Ann" still ends the line, since "ben" is found. Two "alice" lines test that the
    // first match wins, giving 42 and not 9.
    const fs::path table = sandbox.writeFile("ZEJA.prefs", "alice2,7,Bob\r\n"
                                                           "alice,42,Alice Smith\r\n"
                                                           "alice,9,Second\n"
                                                           "ann,,Ann\r"
                                                           "ben,42\n"
                                                           "cara\n" +
                                                               std::string(400, 'z') +
                                                               ",1,Long\n"
                                                               "dan,5,Dan, Jr.\n");
    // One row per looked-up user. The rows show that an empty or missing id becomes "0" and a
    // missing name falls back to the user name. Only the first two commas split, so "Dan, Jr."
    // stays whole. Matching is exact and case-sensitive: "Alice", "ali" and the empty user find
    // nothing, and "alice2" does not match "alice".
    struct Case {
        std::string user;
        bool found;
        std::string id;
        std::string name;
    } cases[] = {
        {"alice", true, "42", "Alice Smith"},
        {"alice2", true, "7", "Bob"},
        {"ann", true, "0", "Ann"},
        {"ben", true, "42", "ben"},
        {"cara", true, "0", "cara"},
        {std::string(400, 'z'), true, "1", "Long"},
        {"dan", true, "5", "Dan, Jr."},
        {"Alice", false, "", ""},
        {"ali", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Both outputs start non-empty so the test sees that a miss clears them rather than
        // leaving them as they were.
        std::string id = "x";
        std::string name = "y";
        EXPECT_EQ(getJAinformation(id, name, c.user, table), c.found);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
    }
    std::string id;
    std::string name;
    // A table file that does not exist is a miss, not an error.
    EXPECT_FALSE(getJAinformation(id, name, "alice", sandbox.root() / "missing.prefs"));
}

// resize cuts to a byte limit without splitting a character. The flag selects UTF-8 when true and
// Shift-JIS when false. Two euros are six bytes: limit 5 keeps one (three bytes), limit 6 keeps
// both. "a" plus two kanji is five bytes, so limit 4 keeps three.
TEST(UtilityTest, ResizeDropsWholeCharacters) {
    const std::string euro = "\xe2\x82\xac";  // three bytes in UTF-8
    const std::string sjisKanji = "\x93\xfa"; // two bytes in Shift-JIS
    EXPECT_EQ(Utility::resize(std::string("abcdef"), 4, true), "abcd");
    EXPECT_EQ(Utility::resize(euro + euro, 5, true), euro);
    EXPECT_EQ(Utility::resize(euro + euro, 6, true), euro + euro);
    EXPECT_EQ(Utility::resize("a" + sjisKanji + sjisKanji, 4, false), "a" + sjisKanji);
    // Text that is not valid in the chosen encoding yields nullopt even when it is under the
    // limit, and nullopt passes through.
    EXPECT_EQ(Utility::resize(std::string("\xff"), 10, true), std::nullopt);
    EXPECT_EQ(Utility::resize(std::string("\x93"), 10, false), std::nullopt);
    EXPECT_EQ(Utility::resize(std::nullopt, 10, true), std::nullopt);
}

TEST(UtilityTest, QuotedValuesFitTheirLimitOnceEscaped) {
    // The limit counts bytes after each backslash is doubled. "ab\" escapes to four bytes, so
    // limit 3 drops the backslash and limit 4 keeps it doubled. Only whole escaped pairs are kept:
    // three backslashes need six bytes, so limit 5 keeps two, which is four bytes.
    EXPECT_EQ(Utility::fitQuoted(std::string("ab\\"), 3, true), "ab");
    EXPECT_EQ(Utility::fitQuoted(std::string("ab\\"), 4, true), "ab\\\\");
    EXPECT_EQ(Utility::fitQuoted(std::string("\\\\\\"), 5, true), "\\\\\\\\");
    // A Shift-JIS character whose second byte is 0x5C is two bytes and stays as it is; a
    // backslash of its own (or a yen sign) is doubled.
    EXPECT_EQ(Utility::fitQuoted(std::string("a\x83\\"), 2, false), "a");
    EXPECT_EQ(Utility::fitQuoted(std::string("a\x83\\"), 3, false), "a\x83\\");
    // The kanji pair is one character, followed by a lone backslash that needs two bytes once
    // doubled. Limit 3 leaves no room for it, and limit 4 fits 2 + 2.
    EXPECT_EQ(Utility::fitQuoted(std::string("\x83\\\\"), 3, false), "\x83\\");
    EXPECT_EQ(Utility::fitQuoted(std::string("\x83\\\\"), 4, false), "\x83\\\\\\");
    EXPECT_EQ(Utility::escapeBackslashes("\x95\\\\", false), "\x95\\\\\\");
    // With the UTF-8 flag, 0x95 leads no two-byte character, so both backslashes count as their
    // own and are doubled.
    EXPECT_EQ(Utility::escapeBackslashes("\x95\\\\", true), "\x95\\\\\\\\");
    // A byte that would lead a UTF-8 character hides no backslash behind it.
    EXPECT_EQ(Utility::escapeBackslashes("\xe8\\a", true), "\xe8\\\\a");
    EXPECT_EQ(Utility::fitQuoted(std::string("\xff"), 10, true), std::nullopt);
    // Each control byte, DEL and ESC included, becomes '?', while the two-byte UTF-8 sequence is
    // kept whole.
    EXPECT_EQ(Utility::printable("a\nb\r\x7f\x1b\xc3\xa9"), "a?b???\xc3\xa9");
}

TEST(UtilityTest, Utf8ToShiftJisIsLossy) {
    // Backslash and tilde pass through as the same bytes.
    EXPECT_EQ(Utility::utf8ToSjis(std::string("abc\\~")), "abc\\~");
    // A character with a Shift-JIS form becomes its two bytes. Each character with none, here the
    // three-byte and four-byte sequences, becomes one '?'. A truncated sequence gives nullopt.
    EXPECT_EQ(Utility::utf8ToSjis(std::string("\xe6\x97\xa5 \xe2\x82\xac \xf0\x9f\x98\x80")),
              "\x93\xfa ? ?");
    EXPECT_EQ(Utility::utf8ToSjis(std::string("\xc3")), std::nullopt);
    EXPECT_EQ(Utility::utf8ToSjis(std::nullopt), std::nullopt);
}

TEST(UtilityTest, TitleCleaning) {
    // Backslashes stay single here: they are escaped when the value is written.
    EXPECT_EQ(Utility::replaceControlCharacter(std::string("a\"b\tc\\d")), "a b c\\d");
    EXPECT_EQ(Utility::replaceControlCharacter(std::string("line one\nline two")), "line one");
    EXPECT_EQ(Utility::replaceControlCharacter(std::string("esc\x1b%-12345X")), "esc");
    // U+200B, a format character, ends the title as well.
    EXPECT_EQ(Utility::replaceControlCharacter(std::string("zero\xe2\x80\x8bwidth")), "zero");
    EXPECT_EQ(Utility::replaceControlCharacter(std::nullopt), std::nullopt);
}

TEST(UtilityTest, FileNameIsTheLocalTime) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With TZ set to UTC, local time equals UTC, so the expected name is fixed. The time part uses
    // dots instead of colons.
    EXPECT_EQ(Utility::getFileName(1797150000), "2026-12-13 08.20.00");
}

TEST(UtilityTest, CachesFolderIsMadeWithItsParents) {
    FilterSandbox sandbox;
    ::setenv("QUOR_ROOT", sandbox.root().c_str(), 1);
    EXPECT_TRUE(Utility::createDirectoryToCaches("ZEPWORK"));
    struct stat info {};
    ASSERT_EQ(::stat((sandbox.root() / "var/cache/ZEPWORK").c_str(), &info), 0);
    // The folder and its missing parents are made. The folder itself gets mode 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    sandbox.writeFile("var/cache/plain", "x");
    // A name that already exists as a regular file is a failure, not a success.
    EXPECT_FALSE(Utility::createDirectoryToCaches("plain"));
    ::unsetenv("QUOR_ROOT");
}

TEST(ValueChecksTest, Numbers) {
    // A sign and a bare leading or trailing dot are accepted, as long as there is at least one
    // digit.
    for (const char* good : {"0", "100.50", "-0.25", "+2", ".5", "7."}) {
        EXPECT_TRUE(ValueChecks::isNumber(good)) << good;
    }
    // Exponents, hex, commas, inner spaces, "nan" and text after a number such as "2 quit" are all
    // refused, as are a lone sign or dot.
    for (const char* bad : {"", "-", ".", "1e5", "1 0", "0x10", "1,5", "2 quit", "nan"}) {
        EXPECT_FALSE(ValueChecks::isNumber(bad)) << bad;
    }
}

TEST(ValueChecksTest, PjlTextAndKeywords) {
    // A quote becomes a space, and the text ends at the first line break, so "@PJL" on the next
    // line is dropped.
    EXPECT_EQ(ValueChecks::pjlText("a\"b"), "a b");
    EXPECT_EQ(ValueChecks::pjlText("ok\r\n@PJL"), "ok");
    // The two-byte sequence at the start ends the text, leaving it empty, while the one in the
    // next case is kept.
    EXPECT_EQ(ValueChecks::pjlText("\xc2\x85next"), "");
    EXPECT_EQ(ValueChecks::pjlText("caf\xc3\xa9"), "caf\xc3\xa9");
    // Six letters plus 34 is forty characters, accepted; forty-one is refused, as are a slash and
    // a non-ASCII byte.
    EXPECT_TRUE(ValueChecks::isPpdKeyword("PosAdj" + std::string(34, 'u')));
    EXPECT_FALSE(ValueChecks::isPpdKeyword("PosAdj" + std::string(35, 'u')));
    EXPECT_FALSE(ValueChecks::isPpdKeyword("PosAdjb/b"));
    EXPECT_FALSE(ValueChecks::isPpdKeyword("PosAdjb\xc3\xa9"));
    EXPECT_TRUE(ValueChecks::isPjlToken("1234"));
    EXPECT_FALSE(ValueChecks::isPjlToken("12 34"));
    EXPECT_FALSE(ValueChecks::isPjlToken("12\"34"));
}

// Only the password varies. The fields are read back in the order userName, scrambledAccountId,
// useFlag, authType, password.
StoredAccount account(const std::string& password) {
    return StoredAccount{"6a6b", "6c", "1", std::string("Card"), password};
}

TEST(UserAuthSecretStoreTest, KeepsTheAccountPrivate) {
    FilterSandbox sandbox;
    const UserAuthSecretStore store(sandbox.root() / "private");
    std::string error;
    ASSERT_TRUE(store.store("orvq", "gina", account("pw1"), error)) << error;
    // Storing again for the same queue and user replaces the account, so pw2 is loaded.
    ASSERT_TRUE(store.store("orvq", "gina", account("pw2"), error)) << error;
    const std::optional<StoredAccount> loaded = store.load("orvq", "gina");
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->userName, "6a6b");
    EXPECT_EQ(loaded->scrambledAccountId, "6c");
    EXPECT_EQ(loaded->useFlag, "1");
    EXPECT_EQ(loaded->authType, "Card");
    EXPECT_EQ(loaded->password, "pw2");
    EXPECT_EQ(store.load("orvq", "nobody"), std::nullopt);
    for (const auto& [queue, user] : std::vector<std::pair<std::string, std::string>>{
             {"orvq", "../gina"}, {"../orvq", "gina"}, {"or@vq", "gina"}, {"", "gina"}}) {
        // Names holding "..", "@" or an empty queue are refused by both store and load.
        EXPECT_FALSE(store.store(queue, user, account("pw"), error)) << queue << " " << user;
        EXPECT_EQ(store.load(queue, user), std::nullopt);
    }
    // A line break in a field would shift the fields read back.
    StoredAccount broken = account("pw");
    broken.authType = "Card\nX";
    EXPECT_FALSE(store.store("orvq", "gina", broken, error));

    // An account file that others could read or that is a link is not trusted.
    const fs::path file = sandbox.root() / "private/UAAccount-gina@orvq";
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(store.load("orvq", "gina"), std::nullopt);
    fs::remove(file);
    // The target is private and well formed, so only the link itself makes load refuse it.
    const fs::path elsewhere = sandbox.writeFile("elsewhere", "a\nb\n1\n\nplanted");
    ::chmod(elsewhere.c_str(), 0600);
    fs::create_symlink(elsewhere, file);
    EXPECT_EQ(store.load("orvq", "gina"), std::nullopt);
    // Storing replaces the link, never writes through it.
    ASSERT_TRUE(store.store("orvq", "gina", account("pw3"), error)) << error;
    // The target keeps its bytes, while the account file is a new file in place of the link.
    EXPECT_EQ(sandbox.readFile(elsewhere), "a\nb\n1\n\nplanted");
    EXPECT_EQ(store.load("orvq", "gina")->password, "pw3");

    // A folder that others can enter is made private again.
    ::chmod((sandbox.root() / "private").c_str(), 0755);
    EXPECT_EQ(store.load("orvq", "gina")->password, "pw3");
    struct stat info {};
    ASSERT_EQ(::stat((sandbox.root() / "private").c_str(), &info), 0);
    // Loading turns the folder back to 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UserAuthSecretStoreTest, EachQueueKeepsItsOwnAccountAndTheOldPasswordFileIsRead) {
    FilterSandbox sandbox;
    const UserAuthSecretStore store(sandbox.root() / "private");
    std::string error;
    // The file name puts the user before '@' and the queue after it, as with UAAccount-gina@orvq.
    // So "a-b"/"c", "a"/"b-c" and "b"/"c" get three different files, and "a"/"c" has none.
    ASSERT_TRUE(store.store("a-b", "c", account("first"), error)) << error;
    ASSERT_TRUE(store.store("a", "b-c", account("second"), error)) << error;
    ASSERT_TRUE(store.store("b", "c", account("third"), error)) << error;
    EXPECT_EQ(store.load("a-b", "c")->password, "first");
    EXPECT_EQ(store.load("a", "b-c")->password, "second");
    EXPECT_EQ(store.load("b", "c")->password, "third");
    EXPECT_EQ(store.load("a", "c"), std::nullopt);

    // The one password per user that an earlier version kept.
    EXPECT_EQ(store.loadLegacyPassword("c"), std::nullopt);
    const fs::path legacy = sandbox.writeFile("private/UAPassword-c", "old");
    ::chmod(legacy.c_str(), 0600);
    // The old password file is read only while its mode is 0600; group-readable 0640 is refused.
    EXPECT_EQ(store.loadLegacyPassword("c"), "old");
    ::chmod(legacy.c_str(), 0640);
    EXPECT_EQ(store.loadLegacyPassword("c"), std::nullopt);
}

TEST(UserAuthSecretStoreTest, StoresOnlyWhatItCanReadBack) {
    FilterSandbox sandbox;
    const UserAuthSecretStore store(sandbox.root() / "private");
    std::string error;
    const std::string longest(4096, 'p');
    // 4096 bytes is the longest password that stores and loads back.
    ASSERT_TRUE(store.store("orvq", "gina", account(longest), error)) << error;
    EXPECT_EQ(store.load("orvq", "gina")->password, longest);
    // One byte more would be stored but never read again: refused, the last one stays.
    EXPECT_FALSE(store.store("orvq", "gina", account(longest + "p"), error));
    // The error text names the reason, and the account stored before is left in place.
    EXPECT_NE(error.find("longer"), std::string::npos) << error;
    EXPECT_EQ(store.load("orvq", "gina")->password, longest);
}

TEST(UserAuthSecretStoreTest, RefusesAFolderOfAnotherUser) {
    // Handing the folder to another user needs chown, which needs root, so other runs skip.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the folder to another user";
    }
    FilterSandbox sandbox;
    const fs::path folder = sandbox.root() / "private";
    fs::create_directories(folder);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const UserAuthSecretStore store(folder);
    std::string error;
    // A folder owned by "nobody" makes store fail with a message.
    EXPECT_FALSE(store.store("orvq", "gina", account("pw"), error));
    EXPECT_FALSE(error.empty());
}

} // namespace
