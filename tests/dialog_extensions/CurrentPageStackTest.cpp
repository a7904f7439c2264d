#include "dialog_extensions/common/CurrentPageStack.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// A short page leaves no band for a tall one, and a page of wrapped text gets the height its
// width gives it.
TEST(CurrentPageStack, IsAsTallAsThePageItShows) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new CurrentPageStack(&window);
    layout->addWidget(stack);
    auto* note = new QWidget();
    auto* noteLayout = new QVBoxLayout(note);
    auto* text = new QLabel(QStringLiteral("A description long enough to wrap over several lines "
                                           "when the page is narrow, and fewer when it is wide."),
                            note);
    text->setWordWrap(true);
    noteLayout->addWidget(text);
    auto* tall = new QWidget();
    tall->setFixedSize(150, 300);
    stack->addWidget(note);
    stack->addWidget(tall);
    window.resize(400, 100);
    window.show();
    settle();

    const int wide = stack->sizeHint().height();
    EXPECT_EQ(wide, note->heightForWidth(stack->width()));
    EXPECT_EQ(stack->minimumSizeHint().height(), wide);
    EXPECT_LT(wide, 300);
    EXPECT_FALSE(stack->hasHeightForWidth());

    stack->setCurrentWidget(tall);
    settle();
    EXPECT_EQ(stack->sizeHint().height(), 300);
    EXPECT_GE(stack->height(), 300);

    // Narrower, the text needs more lines and the stack asks for them.
    stack->setCurrentWidget(note);
    window.resize(200, window.height());
    settle();
    EXPECT_GT(stack->sizeHint().height(), wide);
    EXPECT_EQ(stack->sizeHint().height(), note->heightForWidth(stack->width()));
}

} // namespace
