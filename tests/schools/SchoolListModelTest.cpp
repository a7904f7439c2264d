/*
 * Tests SchoolListModel from the raw JSON school entries it is given to the rows it displays:
 * which entries are kept, what values each row carries, how rows are grouped under letter headers
 * and sorted by the user's locale, how search narrows them, how text is cleaned and which rows can
 * be selected. The static iterateSchools is checked for the rows it builds from a list, while
 * setSchools, search, data and flags are checked on a model instance. The expected name lists show
 * a header row as its letter in brackets and a school row as its description.
 */
#include "client/session/SchoolListModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSize>

#include "SchoolRowNames.h"

#include <gtest/gtest.h>

namespace {
// Builds one entry shaped like a service entry: description is the shown name, name is the code
// (the upper-cased description unless a code is given), and id is always 7. Passing
// QJsonValue::Undefined as visible leaves the key out entirely, which is not the same as passing a
// null QJsonValue.
QJsonObject school(const QString& name, const QJsonValue& visible = 1,
                   const QString& code = QString()) {
    QJsonObject result{{"description", name},
                       {"name", code.isEmpty() ? name.toUpper() : code},
                       {"id", 7},
                       {"authentication", QJsonObject{{"type", "INTERNAL"}}},
                       {"content", QJsonObject{{"usernameLabel", "ID"}}}};
    if (!visible.isUndefined()) {
        result.insert("visible", visible);
    }
    return result;
}

} // namespace

// Only the text "1" and the number 1 count as visible; "0", 0, a missing key, "yes" and null are
// all dropped. The two kept entries sort by description, so "Shown number" comes before "Shown
// text" under a single [S] header.
TEST(SchoolListModel, OnlySchoolsMarkedVisibleAreListed) {
    const QJsonArray schools{school("Shown text", "1"),
                             school("Shown number", 1),
                             school("Hidden text", "0"),
                             school("Hidden number", 0),
                             school("No mark", QJsonValue::Undefined),
                             school("Other mark", "yes"),
                             school("Null mark", QJsonValue())};
    SchoolListModel model;
    model.setSchools(schools);
    EXPECT_EQ(names(model.displayedRows()), (QStringList{"[S]", "Shown number", "Shown text"}));
}

// iterateSchools puts a header row before each school here, so two schools starting with different
// letters give four rows: headers at 0 and 2, schools at 1 and 3.
TEST(SchoolListModel, RowsCarryTheSchoolsValues) {
    QJsonObject full = school("West Academy", 1, "WEST");
    full.insert("quorpdfAllowedPaperSizes", "A4,Letter");
    full.insert("authentication", QJsonObject{{"type", "SESSION"},
                                              {"shibbolethRedirectUrl", "https://127.0.0.1/sso"},
                                              {"useWindowsUsername", true}});
    full.insert("content", QJsonObject{{"usernameLabel", "Email"},
                                       {"passwordLabel", "Secret"},
                                       {"emailTextOnKeyboard", "west.example"}});
    QJsonObject odd = school("Odd Place", 1, "ODD");
    odd.insert("authentication", QJsonObject{{"type", "FEDERATED"},
                                             {"shibbolethRedirectUrl", QJsonObject{}},
                                             {"useWindowsUsername", false}});
    const QList<SchoolRow> rows = SchoolListModel::iterateSchools({full, odd});
    ASSERT_EQ(rows.size(), 4);
    // The header row holds only the header marker, the first letter of the description, an empty
    // id and the school's code.
    EXPECT_EQ(rows[0], (SchoolRow{{"visible", "HeaderType"},
                                  {"schoolDesc", "W"},
                                  {"schoolId", ""},
                                  {"locationCode", "WEST"}}));
    // Values nested under authentication and content are flattened into the row under its own key
    // names (type becomes schoolType, the entry's name becomes locationCode), the number id
    // becomes text and true becomes "1".
    EXPECT_EQ(rows[1], (SchoolRow{{"visible", "1"},
                                  {"schoolDesc", "West Academy"},
                                  {"schoolId", "7"},
                                  {"schoolType", "SESSION"},
                                  {"shibURL", "https://127.0.0.1/sso"},
                                  {"locationCode", "WEST"},
                                  {"usernameLabel", "Email"},
                                  {"passwordLabel", "Secret"},
                                  {"emailTextOnKeyboard", "west.example"},
                                  {"useWindowsUsername", "1"},
                                  {"quorpdfAllowedPaperSizes", "A4,Letter"}}));
    // A web sign-on address that is no text is left out; absent values stay absent.
    EXPECT_FALSE(rows[3].contains("shibURL"));
    EXPECT_FALSE(rows[3].contains("passwordLabel"));
    // A false flag still gives the key, as "0", rather than leaving it out.
    EXPECT_EQ(rows[3].value("useWindowsUsername"), "0");
}

// Upper-case groups come first (A, B, X) and the lower-case group after them, so "apple Uni" sits
// under its own [a] header at the very end. The empty name gets an empty header and, like "X",
// sorts just before that header.
TEST(SchoolListModel, UpperAndLowerCaseLettersGetTheirOwnGroupsUpperFirst) {
    SchoolListModel model;
    model.setSchools(
        {school("apple Uni"), school("Birch"), school("Apple College"), school("X"), school("")});
    EXPECT_EQ(names(model.displayedRows()), (QStringList{"", "[]", "[A]", "Apple College", "[B]",
                                                         "Birch", "X", "[X]", "[a]", "apple Uni"}));
    // A school named by its letter alone sorts above the letter's header: it is the one row the
    // header's description does not come first for.
    EXPECT_TRUE(model.data(model.index(2), SchoolListModel::IsGroupRole).toBool());
    // Header rows are sized 17 high and school rows 26 high.
    EXPECT_EQ(model.data(model.index(2), Qt::SizeHintRole).toSize().height(), 17);
    EXPECT_EQ(model.data(model.index(3), Qt::SizeHintRole).toSize().height(), 26);
}

// Letters sort as the user's language sorts them: a German or English reader finds "Ü" beside
// "U" and "Ö" beside "O", a Swedish one finds "Ö" after "Z" (and "Ü" with "Y"). Each letter
// keeps its own group.
TEST(SchoolListModel, LettersSortAsTheUsersLanguageDoes) {
    // QLocale::setDefault changes the whole process, so the locale in force before the loop is
    // kept and restored at the end; without that, later tests would sort with the last case's
    // Swedish rules.
    const QLocale before;
    const struct {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"de_DE", "[Ö] Östra [U] Ulm [Ü] Überlingen [V] Vaduz [W] Wien [Z] Zug"},
        {"en_US", "[Ö] Östra [U] Ulm [Ü] Überlingen [V] Vaduz [W] Wien [Z] Zug"},
        {"sv_SE", "[U] Ulm [V] Vaduz [W] Wien [Ü] Überlingen [Z] Zug [Ö] Östra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The default is set before each model is built, so every case sorts with its own locale.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        SchoolListModel model;
        model.setSchools({school("Wien"), school("Zug"), school("Überlingen"), school("Östra"),
                          school("Vaduz"), school("Ulm")});
        EXPECT_EQ(names(model.displayedRows()).join(' ').toStdString(), c.expected);
    }
    QLocale::setDefault(before);
}

TEST(SchoolListModel, SearchIgnoresCaseAndShowsTheLettersHeader) {
    SchoolListModel model;
    model.setSchools({school("North College"), school("northern art school"),
                      school("South University"), school("X"), school(""), school("N")});
    struct Case {
        QString text;
        QStringList expected;
    };
    // "N" finds every name holding an n in either case except the one-letter school "N" itself,
    // and "o" likewise leaves out "X" and the empty name. An empty search brings back the whole
    // list, with "" and "X" again just before their headers.
    const std::vector<Case> cases{
        {"COLL", {"[N]", "North College"}},
        {"north", {"[N]", "North College", "[n]", "northern art school"}},
        {"o", {"[N]", "North College", "[S]", "South University", "[n]", "northern art school"}},
        {"X", {}}, // a one-character name is never found
        {"N", {"[N]", "North College", "[S]", "South University", "[n]", "northern art school"}},
        {"nothing like it", {}},
        {"",
         {"", "[]", "N", "[N]", "North College", "[S]", "South University", "X", "[X]", "[n]",
          "northern art school"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        model.search(c.text);
        EXPECT_EQ(names(model.displayedRows()), c.expected);
    }
    // Headers built for a search carry the marker and a present but empty locationCode, unlike the
    // iterateSchools header that carries its school's code, and no label fields at all.
    model.search("coll");
    const SchoolRow header = model.rowAt(0);
    EXPECT_EQ(header.value("visible"), "HeaderType");
    EXPECT_TRUE(header.contains("locationCode"));
    EXPECT_TRUE(header.value("locationCode").isEmpty());
    EXPECT_FALSE(header.contains("usernameLabel"));
}

// A student types the name as the keyboard gives it: accents and case do not stand in the way.
TEST(SchoolListModel, SearchIgnoresAccents) {
    // Matching works both ways: plain text finds accented names and an accented query finds the
    // plain spelling, so both Zurich schools show together under one [Z] header.
    SchoolListModel model;
    model.setSchools({school(QStringLiteral("\u00c9cole Saint-Andr\u00e9")),
                      school(QStringLiteral("Z\u00fcrich Gymnasium")),
                      school("Zurich Day School")});
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {"ecole", {"[\u00c9]", "\u00c9cole Saint-Andr\u00e9"}},
        {"ANDRE", {"[\u00c9]", "\u00c9cole Saint-Andr\u00e9"}},
        {"zurich", {"[Z]", "Zurich Day School", "Z\u00fcrich Gymnasium"}},
        {"z\u00fcrich", {"[Z]", "Zurich Day School", "Z\u00fcrich Gymnasium"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        model.search(c.text);
        EXPECT_EQ(names(model.displayedRows()), c.expected);
    }
}

// Each id is written into the entry as a double and must come back as the text listed; 12345678901
// is past 32 bits yet still shows as plain digits, and 1.5 keeps its fraction.
TEST(SchoolListModel, NumbersReadAsTheServiceWroteThem) {
    const struct {
        double id;
        const char* text;
    } cases[] = {{7, "7"},
                 {12345678901.0, "12345678901"},
                 {-3, "-3"},
                 {1.5, "1.5"},
                 // Past 64 bits a whole number has no integer form and keeps its own.
                 {1e19, "1e+19"},
                 {-1e19, "-1e+19"}};
    for (const auto& c : cases) {
        QJsonObject entry = school("Number School");
        entry.insert("id", c.id);
        const QList<SchoolRow> rows = SchoolListModel::iterateSchools({entry});
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].value("schoolId"), c.text) << c.id;
    }
}

// Line breaks and tabs are removed, not turned into spaces, so "North\nCollege\t" becomes
// "NorthCollege"; direction overrides, isolates and marks go as well, while the accented and
// non-Latin letters of the last case stay.
TEST(SchoolListModel, ControlAndDirectionCharactersOfNamesAndCaptionsAreDropped) {
    const struct {
        const char* name;
        QString given;
        QString shown;
    } cases[] = {
        {"plain", "North College", "North College"},
        {"line break and tab", "North\nCollege\t", "NorthCollege"},
        {"escape and bell", QStringLiteral("North\x1b[31m College\a"), "North[31m College"},
        {"C1 control", QString::fromUtf16(u"North\u0085 College"), "North College"},
        {"right-to-left override", QString::fromUtf16(u"Fake \u202Egelloc\u202C University"),
         "Fake gelloc University"},
        {"isolates and marks", QString::fromUtf16(u"\u2067Ali\u2069 \u200FSchool\u200E\u061C"),
         "Ali School"},
        {"letters of other scripts stay", QString::fromUtf16(u"École Ōsaka 学校"),
         QString::fromUtf16(u"École Ōsaka 学校")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SchoolRow> rows = SchoolListModel::iterateSchools({school(c.given)});
        ASSERT_EQ(rows.size(), 2);
        EXPECT_EQ(rows[1].value("schoolDesc"), c.shown);
    }
    // The header letter is taken from the cleaned description: the override in front of "Z" is
    // dropped, so the header reads "Z" and the school row "ZSchool". The labels under content are
    // cleaned the same way.
    QJsonObject odd = school(QString::fromUtf16(u"\u202EZ\nSchool"), 1, "CODE\n1");
    odd.insert("content", QJsonObject{{"usernameLabel", "User\rname"},
                                      {"passwordLabel", QString::fromUtf16(u"Pass\u202Eword")}});
    const QList<SchoolRow> rows = SchoolListModel::iterateSchools({odd});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("schoolDesc"), "Z");
    EXPECT_EQ(rows[1].value("schoolDesc"), "ZSchool");
    EXPECT_EQ(rows[1].value("usernameLabel"), "Username");
    EXPECT_EQ(rows[1].value("passwordLabel"), "Password");
    // The code goes to the service as the service gave it.
    EXPECT_EQ(rows[1].value("locationCode"), "CODE\n1");
}

// Each row's flags must match its kind: header rows are neither selectable nor enabled, school
// rows are both.
TEST(SchoolListModel, HeaderRowsCannotBeSelected) {
    SchoolListModel model;
    model.setSchools({school("North College"), school("South University")});
    ASSERT_EQ(names(model.displayedRows()),
              (QStringList{"[N]", "North College", "[S]", "South University"}));
    for (int row = 0; row < model.rowCount(); ++row) {
        const Qt::ItemFlags flags = model.flags(model.index(row));
        const bool header = SchoolListModel::isHeader(model.rowAt(row));
        EXPECT_EQ(flags.testFlag(Qt::ItemIsSelectable), !header) << row;
        EXPECT_EQ(flags.testFlag(Qt::ItemIsEnabled), !header) << row;
    }
}
