// SPDX-License-Identifier: GPL-3.0-or-later
#include "pasteboard.h"
#include "workspace.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <gtest/gtest.h>

using veltrane::SystemPasteboard;
using veltrane::SystemWorkspace;

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

}  // namespace

TEST(SystemWorkspaceTest, HandsTheAddressToTheDesktopsHandler) {
    // A handler of our own stands in for the browser.
    Receiver receiver;
    QDesktopServices::setUrlHandler("https", &receiver, "open");
    SystemWorkspace workspace;
    EXPECT_TRUE(workspace.openUrl(QUrl("https://feedback.example/veltrane?from=app")));
    EXPECT_FALSE(workspace.openUrl(QUrl("https://exa mple/", QUrl::StrictMode)));
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(receiver.urls, QList<QUrl>({QUrl("https://feedback.example/veltrane?from=app")}));
}

TEST(SystemPasteboardTest, ReplacesTheClipboardWithPlainText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* rich = new QMimeData;
    rich->setHtml("<b>old</b>");
    rich->setText("old");
    clipboard->setMimeData(rich);

    SystemPasteboard pasteboard;
    pasteboard.setText("Veltrane 1.0 (42)\n");
    EXPECT_EQ(pasteboard.text(), "Veltrane 1.0 (42)\n");
    EXPECT_EQ(clipboard->text(), "Veltrane 1.0 (42)\n");
    EXPECT_FALSE(clipboard->mimeData()->hasHtml());
}

#include "workspace_test.moc"
