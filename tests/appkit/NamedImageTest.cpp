/*
 * Checks how NamedImage resolves names in a temporary bundle resource folder and what show and
 * showFitted do with pictures that exist or do not. Each picture is filled with its own colour, so
 * the pixel at 0,0 tells which file was read.
 */
#include "platform/appkit/NamedImage.h"

#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A bundle with one picture in the resource folder and one in its "pictures" folder; the
// picture's colour tells which file was read.
class NamedImageTest : public ::testing::Test {
protected:
    // The folder becomes the bundle's resource folder here, and TearDown clears it so later tests
    // do not look in it.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("pictures")));
        write(QStringLiteral("top_only"), Qt::red);
        write(QStringLiteral("pictures/folder_only"), Qt::green);
        // both_places exists in both folders, blue at the top and yellow in pictures, to show
        // which one wins.
        write(QStringLiteral("both_places"), Qt::blue);
        write(QStringLiteral("pictures/both_places"), Qt::yellow);
        Bundle::main().setResourceFolderForTesting(folder_.path());
    }
    void TearDown() override { Bundle::main().setResourceFolderForTesting(QString()); }

    void write(const QString& name, Qt::GlobalColor colour) {
        QImage image(8, 4, QImage::Format_ARGB32);
        image.fill(colour);
        // 8 by 4 pictures make the 2:1 ratio visible in fitted sizes.
        ASSERT_TRUE(image.save(folder_.filePath(name + QStringLiteral(".png"))));
    }

    static QColor colourOf(const QPixmap& picture) { return picture.toImage().pixelColor(0, 0); }

    QTemporaryDir folder_;
};

TEST_F(NamedImageTest, LooksInTheResourceFolderThenInItsPicturesFolder) {
    EXPECT_EQ(colourOf(NamedImage::pixmap(QStringLiteral("top_only"))), QColor(Qt::red));
    // A name that already ends in .png is found as well.
    EXPECT_EQ(colourOf(NamedImage::pixmap(QStringLiteral("folder_only.png"))), QColor(Qt::green));
    // Blue, not yellow: the top resource folder is searched before pictures.
    EXPECT_EQ(colourOf(NamedImage::pixmap(QStringLiteral("both_places"))), QColor(Qt::blue));
    EXPECT_TRUE(NamedImage::pixmap(QStringLiteral("nowhere")).isNull());
    // A name never reaches outside the bundle's folders.
    EXPECT_TRUE(
        NamedImage::path(QStringLiteral("../top_only")).endsWith(QStringLiteral("/top_only.png")));
}

TEST_F(NamedImageTest, ShownPicturesKeepTheirNameAndMissingOnesStayEmptyUnlessFitted) {
    QLabel label;
    NamedImage::show(&label, QStringLiteral("nowhere_label"));
    EXPECT_EQ(NamedImage::nameOf(&label), "nowhere_label");
    EXPECT_TRUE(label.pixmap().isNull());

    QLabel fitted;
    fitted.resize(20, 20);
    NamedImage::showFitted(&fitted, QStringLiteral("nowhere_fitted.png"));
    EXPECT_EQ(NamedImage::nameOf(&fitted), "nowhere_fitted.png");
    // Even with no file, the fitted label gets a pixmap of its own 20 by 20 size.
    EXPECT_EQ(fitted.pixmap().size(), QSize(20, 20));

    QPushButton button;
    button.resize(16, 16);
    NamedImage::showFitted(&button, QStringLiteral("top_only.png"));
    EXPECT_EQ(NamedImage::nameOf(&button), "top_only.png");
    // The 8 by 4 picture fitted into 16 by 16 keeps its 2:1 ratio, giving 16 by 8.
    EXPECT_EQ(button.iconSize(), QSize(16, 8));

    // A null widget must be accepted without a crash.
    NamedImage::showFitted(nullptr, QStringLiteral("top_only"));
}

} // namespace
