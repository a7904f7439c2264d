/*
 * Checks the secure-print validators and the digest helper as static functions, case table by case
 * table: job names, four-digit PINs and MD5 hex strings.
 */
#include "dialog_extensions/secure_print/JobNameValidator.h"
#include "dialog_extensions/secure_print/JobPasswordValidator.h"
#include "dialog_extensions/secure_print/StringHash.h"

#include <gtest/gtest.h>

// Letters, marks and numbers of any script count, including a combining accent. Blanks, dashes and
// underscores do not, and 16 is the most allowed.
TEST(JobNameValidator, TakesOneToSixteenLettersMarksOrNumbers) {
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"", false},
        {"A", true},
        {"Report2026", true},
        {"ABCDEFGHIJKLMNOP", true},   // 16
        {"ABCDEFGHIJKLMNOPQ", false}, // 17
        {"two words", false},
        {"dash-ed", false},
        {"under_score", false},
        {QString::fromUtf8("Caf\u00e9"), true},
        {QString::fromUtf8("e\u0301t\u00e9"), true}, // combining accent is a mark
        {QString::fromUtf8("\u5370\u5237\u30b8\u30e7\u30d6"), true},
        {QString::fromUtf8("\u0663\u0664"), true}, // Arabic-Indic digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobNameValidator::validate(c.text), c.valid) << c.text.toStdString();
    }
}

// Decimal digits of any script count, but a fraction character does not; the length must be
// exactly four.
TEST(JobPasswordValidator, TakesExactlyFourDecimalDigits) {
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"", false},
        {"123", false},
        {"1234", true},
        {"12345", false},
        {"12a4", false},
        {"12 4", false},
        {QString::fromUtf8("\u0661\u0662\u0663\u0664"), true}, // decimal digits of another script
        {QString::fromUtf8("12\u00bd4"), false},               // a fraction is no digit
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobPasswordValidator::validate(c.text), c.valid) << c.text.toStdString();
    }
}

TEST(StringHash, Md5IsLowerCaseHexOfTheUtf8Bytes) {
    EXPECT_EQ(StringHash::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(StringHash::md5("1234"), "81dc9bdb52d04dc20036dbd8313ed055");
    EXPECT_EQ(StringHash::md5(QString::fromUtf8("\u30d1\u30b9\u30ef\u30fc\u30c9")),
              "4bdfe7e594ac464a91fa62453879bd49");
    // For an empty string, md5 returns a value that is present but empty, not a digest.
    const auto empty = StringHash::md5("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
}
