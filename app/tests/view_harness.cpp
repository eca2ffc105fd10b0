// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_harness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "preferences.h"
#include "sound_profile_library.h"

namespace veltrane::testing {

// Runs the real application objects over simulated audio hardware, a manual clock and scripted
// dialogs, alerts and workspace, then shows their views and reads back what is drawn. The
// constructor passes the fakes to the delegate as dependencies. show() puts one component in
// window_, while openStudio() uses the delegate's main window, and find() searches the first and
// then the second. After an action a test calls settle() to run queued work, or tick() to deliver
// device cycles and move the clock too, before it looks at items or frames. The static helpers
// work on the items and images given to them.
ViewHarness::ViewHarness() {
    Preferences prefs;
    for (const QString& key : {AudioRoute::lastSettingsKey(), AudioRoute::lastOutputKey(), AudioRoute::followOutputKey(),
                               SoundProfileLibrary::key(), SoundProfileLibrary::outputsKey(),
                               AudioPlayer::key(), QString::fromLatin1(ReleaseServices::checksEnabledKey)}) {
        // Stored preferences outlast a harness, so these go before the delegate is built and could
        // read what an earlier test left.
        prefs.remove(key);
    }
    hardware->setPacing(SimulatedHardware::Pacing::Manual);

    AppDelegate::Dependencies deps;
    deps.route.hardware = hardware;
    deps.route.clock = clock;
    deps.route.timers = timers;
    // A plain pointer to a member: `sleep` is declared before delegate_, so it is destroyed after
    // it.
    deps.route.sleepWatcher = &sleep;
    // Read through `this` at each call, so a test can change the member between two ticks.
    deps.route.processCPUSeconds = [this]() -> std::optional<double> { return processCPUSeconds; };
    deps.player = [this] {
        auto scripted = std::make_unique<ScriptedPlayerBackend>();
        // The pointer is taken before the move hands the object to the player; from then on
        // `backend` is valid just as long as the player keeps it.
        backend = scripted.get();
        return std::make_unique<AudioPlayer>(std::move(scripted), dialogs);
    };
    deps.releaseServices = [this] {
        return std::make_unique<ReleaseServices>(alerts, workspace, pasteboard);
    };
    delegate_ = std::make_unique<AppDelegate>(std::move(deps));
    delegate_->audioRoute().profiles()->setFileDialogs(dialogs);
}

// The order matters: the views go first, while the models they are bound to still exist, then the
// controller stops, and the delegate that holds the models goes last.
ViewHarness::~ViewHarness() {
    view_.clear();
    window_.reset();
    delegate_->destroyMainWindow();
    if (delegate_->audioRoute().controller()) {
        RouteController* controller = delegate_->audioRoute().controller().get();
        // stop() is queued rather than called here, so it runs after work already waiting. The
        // drain comes before the delegate is released, so the captured raw pointer is still good
        // when the job runs.
        controller->queue().async([controller] { controller->stop(); });
        controller->queue().drain();
    }
    delegate_.reset();
    // Delivers what the teardown posted while the clock, timers and scripted members still exist,
    // not in the middle of the next test.
    QCoreApplication::sendPostedEvents();
}

QByteArray savedStations() {
    QByteArray stations;
    for (int i = 0; i < 8; ++i) {
        // arg(i) fills every %1 at once: i = 3 gives "U3" and "Station 3". The record's offset of
        // 8 matches the loop's count, so change both together.
        stations += QStringLiteral("{\"stationuuid\":\"U%1\",\"name\":\"Station %1\",\"country\":\"Norway\","
                                   "\"tags\":\"jazz\",\"url_resolved\":\"https://s%1.example/live\"},")
                        .arg(i)
                        .toUtf8();
    }
    // Drops the comma after the last station, which JSON does not allow in an array.
    stations.chop(1);
    return "{\"stations\":[" + stations + "],\"filters\":{},\"countryLabel\":\"\",\"offset\":8,\"more\":true}";
}

QQuickView* ViewHarness::openStudio(WorkspacePage::Page page, QSize size) {
    delegate_->showWindow(page);
    QQuickView* window = delegate_->mainWindow();
    if (!window) return nullptr;
    window->resize(size);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    (void)window->grabWindow();  // layouts settle with a frame
    // The frame can itself post layout work; this second round runs it before the caller measures
    // anything.
    settle();
    return window;
}

// A second call replaces window_ and so deletes the item shown before; pointers from the earlier
// call must not be used afterwards.
QQuickItem* ViewHarness::show(const QString& view, const QVariantMap& properties, QSize size) {
    QQmlEngine& engine = delegate_->viewEngine();
    QQmlComponent component(&engine);
    // "RouteMenu" becomes a two-line document, the module import and "RouteMenu {}", so a view
    // needs no QML file of its own for the test.
    component.setData(QByteArrayLiteral("import Veltrane\n") + view.toUtf8() + QByteArrayLiteral(" {}\n"),
                      QUrl(QStringLiteral("harness.qml")));
    // The type loader may finish a module's imports on its own thread, after
    // setData() returns; creating a component still loading crashes Qt 6.4.
    QDeadlineTimer loading(30000);
    while (component.isLoading() && !loading.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Properties are given at creation, not after it, so required ones are met and bindings never
    // run without their models.
    QObject* made = component.createWithInitialProperties(properties);
    if (!made) {
        ADD_FAILURE() << "cannot create " << view.toStdString() << ": "
                      << component.errorString().toStdString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        ADD_FAILURE() << view.toStdString() << " is not an item";
        // The created object has no parent yet, so this early return has to delete it.
        delete made;
        return nullptr;
    }
    window_ = std::make_unique<QQuickWindow>();
    window_->setColor(Qt::white);
    item->setParentItem(window_->contentItem());
    // The visual parent set above only places the item in the scene; this QObject parent makes the
    // window delete it.
    item->setParent(window_.get());
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // At least 1 by 1, so a view with no implicit size still gets a window that can be exposed.
    const QSize chosen = size.isEmpty() ? QSize(qMax(1, int(item->implicitWidth())), qMax(1, int(item->implicitHeight())))
                                        : size;
    window_->resize(chosen);
    item->setSize(chosen);
    // A plain QQuickWindow does not resize its content, so the item is made to follow it. With
    // `item` as context the connection ends when the item does.
    QObject::connect(window_.get(), &QWindow::widthChanged, item, [item](int w) { item->setWidth(w); });
    QObject::connect(window_.get(), &QWindow::heightChanged, item, [item](int h) { item->setHeight(h); });
    // Without a size the window follows the view's height, as the panel's
    // window does when a long output name takes a second line, and its
    // width where that grows (a large font, a long language).
    if (size.isEmpty()) {
        QQuickWindow* window = window_.get();
        // The change goes round through the window: an implicit height of 120.3 resizes it to 121,
        // and the heightChanged connection above then sets the item to 121.
        QObject::connect(item, &QQuickItem::implicitHeightChanged, window, [window, item] {
            window->resize(window->width(), qMax(1, int(std::ceil(item->implicitHeight()))));
        });
        QObject::connect(item, &QQuickItem::implicitWidthChanged, window, [window, item] {
            window->resize(qMax(1, int(std::ceil(item->implicitWidth()))), window->height());
        });
    }
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    view_ = item;
    return item;
}

// Tries the item itself, then its QObject descendants, then its visual children, because an item
// can sit in the scene below one that is not its QObject parent. The first match wins, so a name
// used twice gives just one of them.
QQuickItem* ViewHarness::find(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    if (auto* found = root->findChild<QQuickItem*>(name)) return found;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* ViewHarness::find(const QString& name) const {
    if (QQuickItem* found = find(view_.data(), name)) return found;
    if (QQuickView* studio = delegate_->mainWindow()) return find(studio->contentItem(), name);
    return nullptr;
}

QVariantMap ViewHarness::panelModels() {
    return {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&route())},
            {QStringLiteral("player"), QVariant::fromValue<QObject*>(&player())},
            {QStringLiteral("services"), QVariant::fromValue<QObject*>(&services())}};
}

// Covers show()'s window alone; with just the studio open the image is null, and save() then
// reports failure.
QImage ViewHarness::grab() {
    if (!window_) return {};
    return window_->grabWindow();
}

bool ViewHarness::save(const QString& path) {
    const QImage image = grab();
    if (image.isNull() || !image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Controller work can post to the main thread, and handling that can queue more controller work,
// so both sides run in turn. The fixed six rounds keep a repeating event from holding the test for
// ever.
void ViewHarness::settle() {
    for (int round = 0; round < 6; ++round) {
        if (route().controller()) route().controller()->queue().drain();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void ViewHarness::tick(uint64_t cycles) {
    // Cycles come before the clock moves, so the poll tick already sees them; 0 moves the time
    // alone.
    if (cycles) hardware->deliver(cycles);
    timers->advance(Seconds(1.0));
    settle();
}

bool ViewHarness::reachPassthrough() {
    route().startEffects();
    settle();
    // Starting effects is not enough: forwarding is read after device cycles and one poll tick
    // have gone by.
    tick();
    return route().forwarding();
}

QString ViewHarness::toolTip(QQuickItem* item) {
    if (!item) return {};
    // ToolTip is an attached property, so its name has to be resolved in the item's own QML
    // context; a plain property() call would not find it.
    return QQmlProperty::read(item, QStringLiteral("ToolTip.text"), qmlContext(item)).toString();
}

QString ViewHarness::accessibleName(QQuickItem* item) {
    if (!item) return {};
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

QString ViewHarness::text(QQuickItem* item) {
    return item ? item->property("text").toString() : QString();
}

QStringList ViewHarness::drawnTexts(QQuickItem* item, bool mnemonicsShown) {
    QStringList texts;
    if (!item) return texts;
    if (item->inherits("QQuickText")) {
        // A mnemonic label's own "text" is what it was given; the text item
        // below it holds what is drawn.
        if (item->inherits("QQuickMnemonicLabel")) item->setProperty("mnemonicVisible", mnemonicsShown);
        // Looks "text" up in the base class's meta-object, because a lookup from the item's own
        // type would find a subclass's property of the same name first.
        const QMetaObject* type = item->metaObject();
        while (type && qstrcmp(type->className(), "QQuickText") != 0) type = type->superClass();
        if (type) texts << type->property(type->indexOfProperty("text")).read(item).toString();
    }
    for (QQuickItem* child : item->childItems()) texts << drawnTexts(child, mnemonicsShown);
    return texts;
}

double ViewHarness::contrast(QColor a, QColor b) {
    auto luminance = [](QColor c) {
        // Undoes the sRGB transfer curve, since luminance is a weighted sum of linear light. The
        // weights add up to 1, so white against black gives 1.05 / 0.05 = 21 and equal colours
        // give 1.
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double ViewHarness::drawnContrast(const QImage& image, QQuickItem* item, QPointF background) {
    const qreal ratio = image.devicePixelRatio();
    const QRect rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
    // Items use logical coordinates and the image device pixels: at ratio 2 the scene point (10,
    // 5) is pixel (20, 10). `image` must therefore be a grab of the item's whole window.
    const QPointF at = item->mapToScene(background) * ratio;
    const QColor ground = image.pixelColor(at.toPoint());
    double best = 1;
    for (int y = int(rect.top() * ratio); y < int(rect.bottom() * ratio); ++y)
        for (int x = int(rect.left() * ratio); x < int(rect.right() * ratio); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), ground));
    return best;
}

QStringList ViewHarness::cutTexts(QQuickItem* root, bool bottom) {
    QStringList cut;
    if (!root) return cut;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        // Returning here skips the children as well, so nothing below a hidden or fully
        // transparent item is reported.
        if (!item->isVisible() || item->opacity() <= 0) return;
        if (item->inherits("QQuickText") && !text(item).isEmpty()) {
            const QString name = item->objectName() + QStringLiteral(" '") + text(item) + QStringLiteral("': ");
            const QRectF rect = item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
            if (item->property("truncated").toBool()) cut << name + QStringLiteral("truncated");
            // Half a pixel is allowed for rounding: in an item 100 wide, a text of 100.4 passes
            // and one of 100.6 is listed. One text can be listed for several reasons.
            if (item->property("contentWidth").toDouble() > item->width() + 0.5)
                cut << name + QStringLiteral("%1 wide in %2").arg(item->property("contentWidth").toDouble()).arg(item->width());
            if (rect.left() < -0.5 || rect.right() > root->width() + 0.5)
                cut << name + QStringLiteral("from %1 to %2 of %3").arg(rect.left()).arg(rect.right()).arg(root->width());
            if (bottom && rect.bottom() > root->height() + 0.5)
                cut << name + QStringLiteral("ends at %1 of %2").arg(rect.bottom()).arg(root->height());
        }
        for (QQuickItem* child : item->childItems()) visit(child);
    };
    visit(root);
    return cut;
}

void ViewHarness::click(QQuickItem* item) {
    if (!item || !item->window()) return;
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    // Handles the main thread's events but does not drain the controller's queue; call settle()
    // when the click starts work there.
    QCoreApplication::processEvents();
}

void ViewHarness::expectMenuGivesTheFocusBack(QQuickItem* button, const QString& menuName) {
    ASSERT_NE(button, nullptr);
    for (const std::vector<Qt::Key>& keys : {std::vector<Qt::Key>{Qt::Key_Space, Qt::Key_Escape},
                                             std::vector<Qt::Key>{Qt::Key_Space, Qt::Key_Down, Qt::Key_Return}}) {
        // The Tab reason matters: visualFocus, checked below, is true for focus gained by
        // keyboard, not for focus gained by mouse.
        button->forceActiveFocus(Qt::TabFocusReason);
        for (Qt::Key k : keys) {
            // Keys go to show()'s window, so the button has to belong to a view opened that way.
            QTest::keyClick(window(), k);
            settle();
        }
        QObject* menu = button->findChild<QObject*>(menuName);
        ASSERT_NE(menu, nullptr) << menuName.toStdString();
        // The number printed on failure tells the two runs apart: 2 keys for Escape, 3 for
        // choosing an entry.
        EXPECT_FALSE(menu->property("visible").toBool()) << keys.size();
        EXPECT_TRUE(button->hasActiveFocus()) << keys.size();
        EXPECT_TRUE(button->property("visualFocus").toBool()) << keys.size();
    }
}

}  // namespace veltrane::testing
