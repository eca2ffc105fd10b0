// SPDX-License-Identifier: GPL-3.0-or-later
#include "alerts.h"
#include "scripted_alerts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using veltrane::Alert;
using veltrane::ScriptedAlerts;
using veltrane::SystemAlerts;

namespace {

// Acts on the alert once it is on screen, from inside its modal loop.
void whenShown(std::function<void(QMessageBox*)> act) {
    // run() blocks until the alert is answered, so the action must be armed beforehand. The timer
    // has no parent and deletes itself once it has fired on a visible box.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before acting, because the action may run an event loop of its own, as qWaitFor
        // does, and another tick would act twice.
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start(10);
}

QStringList buttonsLeftToRight(QMessageBox* box) {
    QList<QAbstractButton*> buttons = box->buttons();
    // Sorted by screen position, since the order of buttons() need not be the order in which the
    // style lays them out.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList titles;
    for (QAbstractButton* b : buttons) titles.append(b->text());
    return titles;
}

QAbstractButton* buttonTitled(QMessageBox* box, const QString& title) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == title) return b;
    return nullptr;
}

}  // namespace

// The texts contain markup on purpose: it must come back unchanged, and no label with text may use
// a format other than plain. The expected answer 1 is the index of "More Info".
TEST(SystemAlertsTest, ShowsPlainTextsInFrontAndReturnsTheChosenButton) {
    QString message, informative;
    QStringList order;
    bool active = false;
    bool plain = true;
    whenShown([&](QMessageBox* box) {
        message = box->text();
        informative = box->informativeText();
        order = buttonsLeftToRight(box);
        // The window system activates a window some time after it is shown, so this waits up to
        // two seconds.
        active = QTest::qWaitFor([box] { return box->isActiveWindow(); }, 2000);
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText) plain = false;
        buttonTitled(box, "More Info")->click();
    });
    SystemAlerts alerts;
    const int answer = alerts.run(Alert{"Veltrane <b>2.0</b> is available", "<a href=\"x\">notes</a>",
                                        {"Update", "More Info", "Later"}});
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(message, "Veltrane <b>2.0</b> is available");
    EXPECT_EQ(informative, "<a href=\"x\">notes</a>");
    EXPECT_EQ(order, QStringList({"Update", "More Info", "Later"}));
    EXPECT_TRUE(active);
    EXPECT_TRUE(plain);
}

TEST(SystemAlertsTest, EscapeAnswersWithTheLastButtonAndReturnTheFirst) {
    SystemAlerts alerts;
    // whenShown acts on one alert only, so it is armed again before each run.
    whenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(alerts.run(Alert{"Copy a feedback template", "", {"Copy Template", "Cancel"}}), 1);
    whenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(alerts.run(Alert{"Copy a feedback template", "", {"Copy Template", "Cancel"}}), 0);
}

TEST(SystemAlertsTest, ClosingTheWindowAnswersWithTheLastButton) {
    SystemAlerts alerts;
    whenShown([](QMessageBox* box) { box->close(); });
    // Closing the window counts as the last of three buttons, index 2.
    EXPECT_EQ(alerts.run(Alert{"Veltrane 2.0 is available", "Notes", {"Update", "More Info", "Later"}}), 2);
}

TEST(SystemAlertsTest, NoButtonsMeansOneOkButton) {
    SystemAlerts alerts;
    QStringList titles;
    whenShown([&](QMessageBox* box) {
        titles = buttonsLeftToRight(box);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(alerts.run(Alert{"You’re up to date", "You have the latest published Veltrane build.", {}}), 0);
    ASSERT_EQ(titles.size(), 1);
    // The style may put a mnemonic mark in the title, as in "&OK", so it is removed before
    // comparing.
    EXPECT_EQ(titles[0].remove('&'), "OK");
}

TEST(ScriptedAlertsTest, RecordsEachAlertAndAnswersByTitle) {
    ScriptedAlerts alerts;
    alerts.answerWith("Later");
    alerts.answerWith("No such button");
    const Alert update{"Veltrane 2.0 is available", "Notes", {"Update", "More Info", "Later"}};
    // "Later" is at index 2. The title that matches no button answers 0, and so does the third
    // run, when no answers are queued.
    EXPECT_EQ(alerts.run(update), 2);
    EXPECT_EQ(alerts.run(update), 0);
    EXPECT_EQ(alerts.run(update), 0);
    ASSERT_EQ(alerts.shown().size(), 3);
    EXPECT_EQ(alerts.shown()[0].informativeText, "Notes");
}

TEST(SystemAlertsTest, AnsweringTheOnlyWindowLeavesTheApplicationRunning) {
    // A tray application often has no other window open when an alert shows.
    SystemAlerts alerts;
    int lastWindowClosed = 0;
    const auto connection = QObject::connect(qApp, &QGuiApplication::lastWindowClosed,
                                             [&] { ++lastWindowClosed; });
    // Deferred until exec() is running, because closing the last window could end only a loop that
    // has started.
    QTimer::singleShot(0, [&] {
        whenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        alerts.run(Alert{"You’re up to date", "You have the latest published Veltrane build.", {}});
        // Quitting on its own would return 0, so a 7 shows that the loop ran until this line.
        QCoreApplication::exit(7);
    });
    const int status = QApplication::exec();
    QObject::disconnect(connection);
    // A quit event still in the queue could end the event loop of a later test.
    QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
    EXPECT_EQ(lastWindowClosed, 0);
    EXPECT_EQ(status, 7);
}
