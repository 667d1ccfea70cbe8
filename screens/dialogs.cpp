/*
 * Gives modal dialogs one common look and one way to run, and supplies the title and answer row
 * that question boxes are built from. runDialog strips the system frame, rounds the corners and
 * lays a dimming sheet over the host window, then either executes the dialog or asks the answer
 * set in advance by a test. The sheet lasts exactly as long as that call. A question box calls
 * startQuestionBox first and hands the column it gets to addAnswerButtons last.
 */
#include "dialogs.h"

#include "theme.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <utility>

namespace tallivant::screens {

namespace {

constexpr int kRadius = 16;

// Used once, so that a forgotten answer cannot answer a later, unrelated dialog.
std::function<int(QDialog&)>& nextDialogAnswer() {
    static std::function<int(QDialog&)> next;
    return next;
}

// Dims the window behind a dialog, and takes the clicks meant for it, while the dialog is open.
class Scrim : public QWidget {
public:
    explicit Scrim(QWidget* window)
        : QWidget(window) {
        setObjectName(QStringLiteral("scrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setGeometry(window->rect());
        // The filter lets the sheet follow the window's size; it returns false, so the window
        // still gets its own events.
        window->installEventFilter(this);
        raise();
        // A child added to a window that is already visible stays hidden until it is shown.
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, theme().mode() == ThemeMode::dark ? 140 : 82));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return false;
    }
};

// Keeps a frameless dialog's corners round as it changes size.
class RoundCorners : public QObject {
public:
    using QObject::QObject;
    static void apply(QWidget* w) {
        QPainterPath path;
        path.addRoundedRect(QRectF(w->rect()), kRadius, kRadius);
        w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast relies on this filter being installed on widgets only.
        if (event->type() == QEvent::Resize) apply(static_cast<QWidget*>(watched));
        return false;
    }
};

void dress(QDialog& dialog) {
    // The property marks a dialog already dressed, so running it a second time does not add a
    // second corner filter.
    if (dialog.property("look").toString() == QLatin1String("card")) return;
    dialog.setProperty("look", QStringLiteral("card"));
    // The system's title bar would repeat the question the box opens with; the card has its own.
    dialog.setWindowFlag(Qt::FramelessWindowHint, true);
    dialog.installEventFilter(new RoundCorners(&dialog));
    dialog.adjustSize();
    // Applied once by hand, after adjustSize has settled the size; later sizes come through the
    // filter.
    RoundCorners::apply(&dialog);
    repolish(&dialog);
}

} // namespace

int runDialog(QDialog& dialog) {
    dress(dialog);
    // Without a parent the active window is dimmed; with neither, or when the dialog is itself
    // that window, there is no sheet.
    QWidget* host = dialog.parentWidget() ? dialog.parentWidget()->window() : QApplication::activeWindow();
    QPointer<Scrim> scrim = host && host != &dialog ? new Scrim(host) : nullptr;
    int result = 0;
    // The stored answer is cleared before it runs, so a dialog opened from inside the answer does
    // not get the same one.
    if (auto answer = std::exchange(nextDialogAnswer(), nullptr))
        result = answer(dialog);
    else
        result = dialog.exec();
    // The host may have been destroyed, and the sheet with it; the pointer is then null and delete
    // does nothing.
    delete scrim.data();
    return result;
}

// The dialog must not have a layout yet. questionLabel may be null when the caller does not need
// the label.
QVBoxLayout* startQuestionBox(QDialog& dialog, const QString& question, QLabel** questionLabel) {
    dialog.setWindowTitle(question);
    dialog.setMinimumWidth(400);
    dialog.setMaximumWidth(560);
    auto* column = new QVBoxLayout(&dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto* label = new QLabel(question);
    label->setObjectName("question");
    label->setTextFormat(Qt::PlainText);
    label->setProperty("role", "title");
    label->setWordWrap(true);
    column->addWidget(label);
    if (questionLabel) *questionLabel = label;
    return column;
}

std::pair<QPushButton*, QPushButton*> addAnswerButtons(QVBoxLayout* column, const QString& no, const char* noName,
                                                       const QString& yes, const char* yesName) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* noButton = new QPushButton(no);
    noButton->setObjectName(QString::fromLatin1(noName));
    noButton->setProperty("kind", "text");
    auto* yesButton = new QPushButton(yes);
    yesButton->setObjectName(QString::fromLatin1(yesName));
    yesButton->setProperty("kind", "filled");
    buttons->addWidget(noButton);
    buttons->addWidget(yesButton);
    column->addSpacing(8);
    column->addLayout(buttons);
    // The declining button comes first in the pair, as it does on screen.
    return {noButton, yesButton};
}

namespace testing {

// Replaces an answer still waiting; answers do not queue up.
void setNextDialogAnswer(std::function<int(QDialog&)> answer) {
    nextDialogAnswer() = std::move(answer);
}

} // namespace testing

} // namespace tallivant::screens
