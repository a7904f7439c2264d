// The panel's interface: its window, background and controls, each named after its outlet.

#include "client/shell/panel/BackgroundView.h"
#include "client/shell/panel/DeskNSTableView.h"
#include "client/shell/panel/ElidingLabel.h"
#include "client/shell/panel/Panel.h"
#include "client/shell/panel/PanelController.h"
#include "client/shell/panel/PanelJobListModel.h"
#include "platform/appkit/NamedImage.h"
#include "platform/appkit/RowWidgetsAccessible.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

namespace {

// Areas of the panel, top-left coordinates inside the window (the arrow takes the top 8).
constexpr int kBodyTop = 9;
// The header ends at 56: its separator line sits at y 55 and the job list starts at 57. The footer
// line is drawn at 286, which leaves the list 286 - 56 - 1 = 229 pixels of height.
constexpr int kHeaderBottom = 56;
constexpr int kFooterTop = 286;
constexpr int kInnerLeft = 16;
// Content runs from x 16 to 16 + 253 = 269. The header's icon buttons go a little further, since
// the last one sits at 247 and is 24 wide, so it ends at 271.
constexpr int kInnerWidth = 253;

// Every control is made with a parent, so Qt deletes it along with that parent. Its object name is
// the outlet name, which the style sheets can select on, as with QFrame#scrollView in the job
// list.
template <typename W> W* make(QWidget* parent, const char* name) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Icon-only button with no border. Hover and press tint it darker, and a 2px focus ring lets
// keyboard users see which button Tab has reached.
QPushButton* iconButton(QWidget* parent, const char* name, const QString& picture,
                        const QString& toolTip) {
    auto* button = make<QPushButton>(parent, name);
    NamedImage::show(button, picture);
    button->setToolTip(toolTip);
    // A picture says nothing to a screen reader: the button is named as its tip reads.
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 4px; }"
                       "QPushButton:hover { background: rgba(0, 0, 0, 20); }"
                       "QPushButton:pressed { background: rgba(0, 0, 0, 36); }"
                       "QPushButton:focus { border: 2px solid #1f7ad6; }"));
    return button;
}

// Flat text button styled like a link. Callers add to its style sheet by appending rules; a later
// rule for the same selector overrides the earlier one, which is how the colour and alignment get
// changed.
QPushButton* linkButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = make<QPushButton>(parent, name);
    button->setText(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: #1f7ad6;"
                       " font-size: 11px; padding: 0; text-align: left; }"
                       "QPushButton:hover { text-decoration: underline; }"
                       "QPushButton:focus { text-decoration: underline; color: #155a9f; }"));
    return button;
}

// Solid accent button, used for the panel's main actions. Its disabled state is a paler fill, so a
// button that is switched off still keeps its shape.
QPushButton* filledButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = make<QPushButton>(parent, name);
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    // White titles on the accent colour.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: #1f7ad6; border: none; border-radius: 5px;"
        " font-weight: 600; font-size: 12px; padding: 0 6px; }"
        "QPushButton:hover { background: #1a6cbf; }"
        "QPushButton:pressed { background: #155a9f; }"
        "QPushButton:focus { border: 2px solid #0d3f70; }"
        "QPushButton:disabled { background: #9dbfe3; }"));
    return button;
}

// One-pixel rule, either horizontal or vertical depending on the rectangle passed in. The caller
// keeps the returned frame only when it needs to show or hide the line later.
QFrame* line(QWidget* parent, const char* name, const QRect& geometry) {
    auto* frame = make<QFrame>(parent, name);
    frame->setGeometry(geometry);
    frame->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 30); border: none;"));
    return frame;
}

QLineEdit* field(QWidget* parent, const char* name, const QString& placeholder) {
    auto* edit = make<QLineEdit>(parent, name);
    edit->setPlaceholderText(placeholder);
    // A left margin of 24 keeps the text clear of the 16px icon that buildForm places at x + 6,
    // which ends at 22.
    edit->setTextMargins(24, 0, 4, 0);
    // Placeholders in black, as the form is drawn on a light background.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 110));
    palette.setColor(QPalette::Text, Qt::black);
    edit->setPalette(palette);
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; border: 1px solid #c6ccd3; border-radius: 5px;"
        " font-size: 12px; color: black; }"
        "QLineEdit:focus { border: 1px solid #1f7ad6; }"));
    return edit;
}

} // namespace

// Creates the window, fills it with the background view, and builds the controls in three passes.
// Siblings created later are drawn above earlier ones, so the order of the passes decides which
// widgets cover which where they overlap.
void PanelController::loadWindow() {
    window_ = std::make_unique<Panel>();
    window_->resize(static_cast<int>(kPanelWidth), static_cast<int>(kPanelHeight));

    // Must exist before the build passes run, because every control they create is parented to it.
    backgroundView_ = new BackgroundView(window_.get());
    backgroundView_->setGeometry(window_->rect());

    buildHeaderAndFooter();
    buildJobList();
    buildForm();

    // Each window signal is passed on to the controller's matching handler; the lambdas tie the
    // connections to this controller's lifetime.
    connect(window_.get(), &Panel::windowWillClose, this, [this] { windowWillClose(); });
    connect(window_.get(), &Panel::windowDidResignKey, this, [this] { windowDidResignKey(); });
    connect(window_.get(), &Panel::windowDidResize, this, [this] {
        // Only the background is resized to the new window rectangle. All other controls keep the
        // fixed geometry set when they were built, and windowDidResize runs once the background
        // fits.
        backgroundView_->setGeometry(window_->rect());
        windowDidResize();
    });
    // Runs last, so every outlet already exists when it is called.
    awakeFromNib();
}

void PanelController::buildHeaderAndFooter() {
    QWidget* content = backgroundView_;

    // Logo at y 19, which is kBodyTop + 10. It is 28 pixels square, and the name and account text
    // start 36 pixels to its right.
    quorIcon_ = make<QLabel>(content, "quorIcon");
    NamedImage::show(quorIcon_, QStringLiteral("quor_logo"));
    quorIcon_->setGeometry(kInnerLeft, kBodyTop + 10, 28, 28);

    quorWeb_ = make<QPushButton>(content, "quorWeb");
    quorWeb_->setText(QStringLiteral("Quor"));
    quorWeb_->setFlat(true);
    quorWeb_->setCursor(Qt::PointingHandCursor);
    quorWeb_->setToolTip(QStringLiteral("Open Quor on the web"));
    quorWeb_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: #1c2024;"
                       " font-size: 15px; font-weight: 700; text-align: left; padding: 0; }"
                       "QPushButton:focus { color: #1f7ad6; text-decoration: underline; }"));
    quorWeb_->setGeometry(kInnerLeft + 36, kBodyTop + 8, 60, 18);
    connect(quorWeb_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("gotoQUOR")); });

    displayNameLabel_ = make<ElidingLabel>(content, "displayNameLabel");
    displayNameLabel_->setStyleSheet(QStringLiteral("color: #5f6b76; font-size: 11px;"));
    // The width of 190 - 16 - 36 = 138 stops the label at x 190, just before the first icon button
    // at 195. Names longer than that are elided rather than running under the button.
    displayNameLabel_->setGeometry(kInnerLeft + 36, kBodyTop + 26, 190 - kInnerLeft - 36, 14);

    // Same action as the Quor title next to the logo. Both open the web page through
    // runAction("gotoQUOR").
    buttonname1_ = iconButton(content, "buttonname1", QStringLiteral("web"),
                              QStringLiteral("Open Quor on the web"));
    buttonname1_->setGeometry(195, kBodyTop + 13, 24, 24);
    connect(buttonname1_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("gotoQUOR")); });

    buttonname_ = iconButton(content, "buttonname", QStringLiteral("preferences"),
                             QStringLiteral("Preferences"));
    buttonname_->setGeometry(221, kBodyTop + 13, 24, 24);
    // This button passes itself to validate instead of naming an action string as the other
    // buttons do.
    connect(buttonname_, &QPushButton::clicked, this, [this] { validate(buttonname_); });

    buttonname2_ =
        iconButton(content, "buttonname2", QStringLiteral("power"), QStringLiteral("Quit Quor"));
    buttonname2_->setGeometry(247, kBodyTop + 13, 24, 24);
    connect(buttonname2_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("quitAction")); });

    closeButton_ = filledButton(content, "closeButton", QStringLiteral("Close"));
    // Sits at y 120, inside the list area. scrollView is created later, so where the two overlap
    // the list draws above this button.
    closeButton_->setGeometry(static_cast<int>(kPanelWidth) - 16 - 64, 120, 64, 24);
    connect(closeButton_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("closeDemoPanel")); });

    line(content, "headerSeperateLine", QRect(1, kHeaderBottom - 1, 283, 1));

    processBar_ = make<QProgressBar>(content, "processBar");
    processBar_->setTextVisible(false);
    // Three pixels tall starting at y 55, so it covers the one-pixel header line made just before
    // it and shows the progress along that edge.
    processBar_->setGeometry(1, kHeaderBottom - 1, 283, 3);
    processBar_->setStyleSheet(
        QStringLiteral("QProgressBar { background: transparent; border: none; }"
                       "QProgressBar::chunk { background: #1f7ad6; }"));

    // Footer: version | account | update notice ... sign-out.
    versionLabelSeperateLine_ =
        line(content, "versionLabelSeperateLine", QRect(1, kFooterTop, 283, 1));
    // Footer text line at 293: the separator at 286 plus 7. The labels are 16 tall, so the row
    // ends at 309.
    const int footerY = kFooterTop + 7;
    const QString small = QStringLiteral("color: #8a939d; font-size: 10px;");
    displayVersionNo_ = make<QLabel>(content, "displayVersionNo");
    displayVersionNo_->setStyleSheet(small);
    displayVersionNo_->setGeometry(kInnerLeft, footerY, 44, 16);
    accountLabel_ = make<QLabel>(content, "accountLabel");
    accountLabel_->setStyleSheet(
        QStringLiteral("color: #1e7d45; font-size: 11px; font-weight: 600;"));
    accountLabel_->setToolTip(QStringLiteral("Account balance"));
    accLabelSeperateLine_ =
        line(content, "accLabelSeperateLine", QRect(kInnerLeft + 46, footerY + 2, 1, 12));
    // Footer row from left to right: version at 16–60, separator at 62, account at 70–126, and the
    // update link from 130 onward.
    accountLabel_->setGeometry(kInnerLeft + 54, footerY, 56, 16);
    // The account line shows once a balance is known; until then the version stands alone,
    // with no separator pointing at nothing.
    accountLabel_->hide();
    accLabelSeperateLine_->hide();
    updatesAvailbleBut_ = linkButton(content, "updatesAvailbleBut", QStringLiteral("Update"));
    updatesAvailbleBut_->setToolTip(QStringLiteral("A newer Quor is available"));
    updatesAvailbleBut_->setStyleSheet(
        updatesAvailbleBut_->styleSheet() +
        QStringLiteral("QPushButton { color: #d0661e; font-weight: 600; }"));
    updatesAvailbleBut_->setGeometry(kInnerLeft + 114, footerY, 60, 16);
    updatesAvailbleBut_->hide();
    connect(updatesAvailbleBut_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("gotoQUORDownload")); });

    // Labelled Sign Out, yet a click calls showSigninPanel. Its right edge stops 16 pixels short
    // of the panel's edge.
    signIn_ = filledButton(content, "signIn", QStringLiteral("Sign Out"));
    signIn_->setGeometry(static_cast<int>(kPanelWidth) - 16 - 70, footerY - 3, 70, 22);
    connect(signIn_, &QPushButton::clicked, this, [this] { showSigninPanel(); });

    newAccountBut_ = linkButton(content, "newAccountBut", QStringLiteral("Create an account"));
    newAccountBut_->setStyleSheet(newAccountBut_->styleSheet() +
                                  QStringLiteral("QPushButton { text-align: right; }"));
    // Shares the same 16-pixel right margin as signIn_, and its 110-pixel width covers the
    // sign-out button's area.
    newAccountBut_->setGeometry(static_cast<int>(kPanelWidth) - 16 - 110, footerY, 110, 16);
    connect(newAccountBut_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("gotoQuorRegister")); });

    // Buttons of other flows that this panel keeps but does not show.
    cancel_ = filledButton(content, "cancel", QStringLiteral("Cancel"));
    cancel_->hide();
    backButton_ = filledButton(content, "backButton", QStringLiteral("Change School"));
    backButton_->hide();
    connect(backButton_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("changeSchool")); });
    searchField_ = make<QLineEdit>(content, "searchField");
    searchField_->hide();
    // textChanged also fires when code sets the text, so runSearch can run while the field is
    // hidden.
    connect(searchField_, &QLineEdit::textChanged, this, [this] { runSearch(); });
    textField_ = make<QLabel>(content, "textField");
    textField_->hide();

    shibboLabel_ = make<QLabel>(content, "shibboLabel");
    shibboLabel_->setWordWrap(true);
    shibboLabel_->setAlignment(Qt::AlignCenter);
    shibboLabel_->setTextFormat(Qt::RichText);
    shibboLabel_->setText(QStringLiteral(
        "<p style='color:#1c2024; font-size:13px; font-weight:600;'>Your school signs you in "
        "on the web</p><p style='color:#5f6b76; font-size:11px;'>Print as usual: Quor opens your "
        "school's sign-in page when a job is waiting.</p>"
        "<p><a href='signin' style='color:#1f7ad6;'>Sign in on the web</a></p>"));
    // The sign-in note fills the area below the header. The list and the form are created later,
    // so it stays underneath them where they overlap.
    shibboLabel_->setGeometry(kInnerLeft, kHeaderBottom + 40, kInnerWidth, 150);
    connect(shibboLabel_, &QLabel::linkActivated, this,
            [this] { runAction(QStringLiteral("openShibPopup")); });

    // During guest printing the panel lists nothing: it says where the guest's print goes on.
    guestNoteLabel_ = make<QLabel>(content, "guestNoteLabel");
    guestNoteLabel_->setWordWrap(true);
    guestNoteLabel_->setAlignment(Qt::AlignCenter);
    guestNoteLabel_->setTextFormat(Qt::RichText);
    guestNoteLabel_->setText(QStringLiteral(
        "<p style='color:#1c2024; font-size:13px; font-weight:600;'>Guest printing</p>"
        "<p style='color:#5f6b76; font-size:11px;'>Print your document, choosing the Quor "
        "printer. The Quor window then shows the code that releases it at any Quor "
        "printer.</p>"));
    // Takes the same area as the sign-in note and starts hidden, so the two notes do not draw over
    // each other.
    guestNoteLabel_->setGeometry(kInnerLeft, kHeaderBottom + 40, kInnerWidth, 150);
    guestNoteLabel_->hide();
}

void PanelController::buildJobList() {
    scrollView_ = make<QFrame>(backgroundView_, "scrollView");
    // Spans from the header line to the footer line: 229 pixels at y 57, using the 283-pixel inner
    // width of the window.
    scrollView_->setGeometry(1, kHeaderBottom + 1, 283, kFooterTop - kHeaderBottom - 1);
    scrollView_->setStyleSheet(
        QStringLiteral("QFrame#scrollView { background: white; border: none; }"));

    tableView_ = make<QTableView>(scrollView_, "tableView");
    tableView_->setGeometry(scrollView_->rect());
    tableView_->setAccessibleName(QStringLiteral("Print jobs"));
    // The rows' buttons are what a screen-reader user acts on; the cells under them say nothing.
    RowWidgetsAccessible::describe(tableView_);

    // Shown over the table while it has no rows.
    emptyListLabel_ = make<QLabel>(scrollView_, "emptyListLabel");
    // Made after the table, so it draws above it, and inset 20 pixels on each side so the wrapped
    // text stays off the edges.
    emptyListLabel_->setGeometry(scrollView_->rect().adjusted(20, 0, -20, 0));
    emptyListLabel_->setAlignment(Qt::AlignCenter);
    emptyListLabel_->setWordWrap(true);
    emptyListLabel_->setTextFormat(Qt::RichText);
    // Starts with emptyListText(false); the text can be changed later by calling emptyListText
    // with other values.
    emptyListLabel_->setText(emptyListText(false));
    // Clicks go through the label to the table underneath, even while the label covers it.
    emptyListLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Parented to the table view, so Qt deletes the model along with the table.
    model_ = new PanelJobListModel(tableView_);
    tableView_->setModel(model_);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setFocusPolicy(Qt::NoFocus);
    // Tab leaves a row's button for the next control, as anywhere else: an item view would
    // take it to move its own current row, which this table (no focus, no selection) never
    // shows, and the focus would stay on the first row's button.
    tableView_->setTabKeyNavigation(false);
    // A row's button the keyboard reaches is scrolled into view.
    connect(qApp, &QApplication::focusChanged, tableView_, [this](QWidget*, QWidget* now) {
        if (now == nullptr || !tableView_->viewport()->isAncestorOf(now)) {
            return;
        }
        // Linear search through the rows' column-0 widgets. A match is either the focused widget
        // itself or an ancestor of it, since the focused button sits inside the row's widget.
        for (int r = 0; r < model_->rowCount(); ++r) {
            const QModelIndex index = model_->index(r, 0);
            QWidget* cell = tableView_->indexWidget(index);
            if (cell != nullptr && (cell == now || cell->isAncestorOf(now))) {
                tableView_->scrollTo(index, QAbstractItemView::EnsureVisible);
                return;
            }
        }
    });
    tableView_->setShowGrid(false);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->horizontalHeader()->hide();
    tableView_->verticalHeader()->hide();
    // A minimum of 1 lets rows be set shorter than the style's default minimum height. Fixed mode
    // stops the user or content from resizing them.
    tableView_->verticalHeader()->setMinimumSectionSize(1);
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The single column stretches to the viewport's width, so no horizontal scrolling is ever
    // needed; the scroll bar is turned off accordingly.
    tableView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scrolls by pixels rather than by whole rows, because the rows can have different heights.
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Most rows are job rows: a new row needs no height of its own.
    tableView_->verticalHeader()->setDefaultSectionSize(static_cast<int>(kJobRowHeight));
    // Each scroll step calls showRowViews, so widgets for rows that come into view get made.
    // chainTabOrder then picks them up.
    connect(tableView_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { showRowViews(); });
    tableView_->setStyleSheet(QStringLiteral(
        "QTableView { background: white; border: none; }"
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 60); border-radius: 2px;"
        " min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
}

void PanelController::buildForm() {
    QWidget* content = backgroundView_;
    // The form starts at 62, which is kHeaderBottom + 6, inside the list area. It is created after
    // the list, so it draws above it.
    int y = kHeaderBottom + 6;

    loginTitleText_ = make<QLabel>(content, "loginTitleText");
    loginTitleText_->setText(QStringLiteral("Sign in to Quor"));
    loginTitleText_->setStyleSheet(
        QStringLiteral("color: #1c2024; font-size: 14px; font-weight: 700;"));
    loginTitleText_->setGeometry(kInnerLeft, y, kInnerWidth, 20);
    // Each step moves y by the control's height plus a gap. From 62: the title ends at 83, the
    // accent bar ends at 88, and the intro text ends at 120.
    y += 21;
    loginTitle_ = make<QLabel>(content, "loginTitle");
    loginTitle_->setStyleSheet(QStringLiteral("background: #1f7ad6; border-radius: 1px;"));
    loginTitle_->setGeometry(kInnerLeft, y, 28, 2);
    y += 5;
    loginText_ = make<QLabel>(content, "loginText");
    loginText_->setWordWrap(true);
    loginText_->setText(QStringLiteral("Use your school account. Your print jobs wait here "
                                       "until you sign in."));
    loginText_->setStyleSheet(QStringLiteral("color: #5f6b76; font-size: 11px;"));
    loginText_->setGeometry(kInnerLeft, y, kInnerWidth, 28);
    y += 32;

    const QString caption = QStringLiteral("color: #3a3f44; font-size: 11px; font-weight: 600;");
    usernameLabel_ = make<QLabel>(content, "usernameLabel");
    usernameLabel_->setText(QStringLiteral("Username"));
    usernameLabel_->setStyleSheet(caption);
    usernameLabel_->setGeometry(kInnerLeft, y, kInnerWidth, 14);
    y += 15;
    usernameField_ = field(content, "usernameField", QStringLiteral("Username/Email"));
    usernameField_->setGeometry(kInnerLeft, y, kInnerWidth, 26);
    // The icon sits on the field at y + 5, centred in the 26-pixel height. It is made after the
    // field, so it draws on top of it.
    userIcon_ = make<QLabel>(content, "userIcon");
    NamedImage::show(userIcon_, QStringLiteral("user_icon"));
    userIcon_->setGeometry(kInnerLeft + 6, y + 5, 16, 16);
    // Username label at 120, field at 135, then y becomes 166. The password pair then takes 166
    // and 181, leaving y at 212.
    y += 31;

    passwordfieldLabel_ = make<QLabel>(content, "passwordfieldLabel");
    passwordfieldLabel_->setText(QStringLiteral("Password"));
    passwordfieldLabel_->setStyleSheet(caption);
    passwordfieldLabel_->setGeometry(kInnerLeft, y, kInnerWidth, 14);
    y += 15;
    passwordField_ = field(content, "passwordField", QStringLiteral("Password"));
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setGeometry(kInnerLeft, y, kInnerWidth, 26);
    pwdIcon_ = make<QLabel>(content, "pwdIcon");
    NamedImage::show(pwdIcon_, QStringLiteral("pwd_icon"));
    pwdIcon_->setGeometry(kInnerLeft + 6, y + 5, 16, 16);
    y += 31;

    rememberMeMenu_ = make<QCheckBox>(content, "rememberMeMenu");
    rememberMeMenu_->setText(QStringLiteral("Remember me"));
    rememberMeMenu_->setStyleSheet(QStringLiteral("color: #3a3f44; font-size: 11px;"));
    rememberMeMenu_->setGeometry(kInnerLeft, y, 120, 18);
    forgotPswd_ = linkButton(content, "forgotPswd", QStringLiteral("Forgot password?"));
    forgotPswd_->setStyleSheet(forgotPswd_->styleSheet() +
                               QStringLiteral("QPushButton { text-align: right; }"));
    // Right-aligned so its text ends at 269, in line with the right edge of the fields. It starts
    // at 159, clear of the 120-pixel checkbox that starts at 16.
    forgotPswd_->setGeometry(kInnerLeft + kInnerWidth - 110, y, 110, 18);
    connect(forgotPswd_, &QPushButton::clicked, this,
            [this] { runAction(QStringLiteral("gotoQuorForgotPassword")); });
    y += 23;

    signInButton_ = filledButton(content, "signInButton", QStringLiteral("Sign In"));
    signInButton_->setDefault(true);
    signInButton_->setGeometry(kInnerLeft, y, kInnerWidth, 28);
    connect(signInButton_, &QPushButton::clicked, this, [this] { loginQUOR(); });
    // Return in the password field signs in the same way as the button. Return in the username
    // field has no handler here.
    connect(passwordField_, &QLineEdit::returnPressed, this, [this] { loginQUOR(); });
    y += 30;

    errDisplayField_ = make<QLabel>(content, "errDisplayField");
    errDisplayField_->setStyleSheet(QStringLiteral("color: #c62828; font-size: 11px;"));
    // Sign-in button at 235–263, then the error line at 265–281. This ends five pixels above the
    // footer line at 286.
    errDisplayField_->setGeometry(kInnerLeft, y, kInnerWidth, 16);
}

// Rebuilds the Tab chain across header, rows, form and footer. It returns early before loadWindow
// has built anything.
void PanelController::chainTabOrder() {
    if (!window_) {
        return;
    }
    // Hidden widgets stay in the chain. Tab skips widgets that cannot take focus, so the same
    // order works in every state of the panel.
    QList<QWidget*> order{quorWeb_, buttonname1_, buttonname_, buttonname2_, closeButton_};
    // Rows are made as they come into view and in any order; Tab goes by where they stand.
    for (int r = 0; r < model_->rowCount(); ++r) {
        // Rows that have no widget yet, or whose widget is not a DeskNSTableView, add nothing to
        // the chain.
        if (auto* row =
                qobject_cast<DeskNSTableView*>(tableView_->indexWidget(model_->index(r, 0)))) {
            order << row->deleteDoc << row->releaseCode << row->theCopyPrintboard
                  << row->cancelPrint;
        }
    }
    order << usernameField_ << passwordField_ << rememberMeMenu_ << forgotPswd_ << signInButton_
          << updatesAvailbleBut_ << newAccountBut_ << signIn_;
    // If nothing has changed since the last call, setTabOrder is not called again. The list is
    // stored only after a full rebuild.
    if (order == tabOrder_) {
        return;
    }
    // Links each widget to the next in the list. n widgets need n - 1 calls: 17 fixed widgets with
    // no rows need 16.
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
    }
    tabOrder_ = order;
}
