// SPDX-License-Identifier: GPL-3.0-or-later
// The profiles panel's import of a headphone correction: the sheet shows the
// fit, Cancel keeps nothing, Save as Profile adds an ordinary profile, and a
// refused file names itself in the panel's message.
#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include "sound_profile_library.h"
#include "view_harness.h"

namespace veltrane::testing {
namespace {

// Drives the sound profile panel through a ViewHarness, with correction files written to a
// temporary directory. SetUp shows the panel bound to the harness's route, at a size the layout
// checks later rely on. Each test writes a file and passes its path to importFile, which leaves
// either a visible sheet or a message in the panel. The tests then press the sheet's buttons and
// compare what the panel says with what the route's SoundProfileLibrary holds.
class CorrectionSheet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(h.show("SoundProfilePanel", {{QStringLiteral("route"), QVariant::fromValue<QObject*>(&h.route())}},
                           QSize(760, 540)));
    }
    // The QFile closes as it goes out of scope, so the text is on disk before the returned path is
    // used.
    QString write(const QString& name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }
    // The click comes before the answer because the button is what asks for a file; settling then
    // lets the panel react before a test looks at it.
    void importFile(const QString& path) {
        (void)h.grab();
        h.click(h.find("importButton"));
        h.dialogs->answer(path);
        h.settle();
        (void)h.grab();
    }
    // A title that can't be found counts as no sheet, the same as one that exists but is hidden.
    bool sheetShown() {
        QQuickItem* title = h.find("correctionTitle");
        return title && title->isVisible();
    }

    // Declared before the harness and so destroyed after it: the files outlive the panel that
    // imported them.
    QTemporaryDir dir;
    ViewHarness h;
};

const QByteArray kCorrection =
    "Preamp: -6.4 dB\r\nFilter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\r\n"
    "Filter 2: ON PK Fc 3000 Hz Gain -3.0 dB Q 2.00\r\nFilter 3: ON HSC Fc 10000 Hz Gain 2.0 dB Q 0.70\r\n";

TEST_F(CorrectionSheet, ShowsTheFitAndCancelKeepsNothing) {
    SoundProfileLibrary& library = *h.route().profiles();
    importFile(write("HD 600 ParametricEQ.txt", kCorrection));
    ASSERT_TRUE(sheetShown());
    EXPECT_EQ(ViewHarness::text(h.find("correctionTitle")), "HD 600 ParametricEQ");
    const QString errors = ViewHarness::text(h.find("correctionErrors"));
    EXPECT_TRUE(errors.startsWith("Largest error ")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(" · mean error ")) << errors.toStdString();
    EXPECT_TRUE(h.find("saveCorrectionButton"));
    EXPECT_EQ(ViewHarness::text(h.find("saveCorrectionButton")), "Save as Profile");
    EXPECT_EQ(ViewHarness::text(h.find("correctionCancelButton")), "Cancel");
    // Nothing of it is cut off in the smallest window.
    for (const char* name : {"correctionTitle", "correctionPlot", "correctionGains", "correctionErrors",
                             "correctionCancelButton", "saveCorrectionButton"}) {
        SCOPED_TRACE(name);
        QQuickItem* item = h.find(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        // Item coordinates are local to the item; mapped to the scene they can be held against the
        // 760 by 540 view from SetUp.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_GE(r.left(), 0);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.right(), 760);
        EXPECT_LE(r.bottom(), 540);
        // Only text items have a truncated property, so the plot and other items are checked for
        // position alone.
        if (item->inherits("QQuickText")) {
            EXPECT_FALSE(item->property("truncated").toBool());
        }
    }
    h.click(h.find("correctionCancelButton"));
    h.settle();
    (void)h.grab();
    EXPECT_FALSE(sheetShown());
    // A hidden sheet is not enough: the library must also have dropped the pending correction.
    EXPECT_TRUE(library.correction().isEmpty());
    EXPECT_TRUE(library.profiles().isEmpty());
}

TEST_F(CorrectionSheet, SaveAsProfileAddsAnOrdinaryProfileNamedAfterTheFile) {
    SoundProfileLibrary& library = *h.route().profiles();
    importFile(write("HD 600 ParametricEQ.txt", kCorrection));
    ASSERT_TRUE(sheetShown());
    // Taken before the click, so the comparison doesn't depend on what the library keeps of the
    // correction after saving.
    const QVariantList gains = library.correction()["gains"].toList();
    h.click(h.find("saveCorrectionButton"));
    h.settle();
    (void)h.grab();
    EXPECT_FALSE(sheetShown());
    ASSERT_EQ(library.profiles().size(), 1);
    EXPECT_EQ(library.profiles()[0].name(), "HD 600 ParametricEQ");
    for (int k = 0; k < 10; ++k) EXPECT_EQ(library.profiles()[0].eq()[k], gains[k].toDouble());
    // The expected amplification is the route's own, not the file's preamp of -6.4 dB.
    EXPECT_EQ(library.profiles()[0].amplification(), h.route().amplification());
    EXPECT_EQ(ViewHarness::text(h.find("profileName0")), "HD 600 ParametricEQ");
    EXPECT_EQ(ViewHarness::text(h.find("libraryMessage")), "Saved HD 600 ParametricEQ.");
    // Applied, it sets the faders as any profile does.
    h.route().apply(library.profiles()[0]);
    for (int k = 0; k < 10; ++k) EXPECT_EQ(h.route().eq()[k], gains[k].toDouble());
}

TEST_F(CorrectionSheet, ARefusedFileNamesItselfAndShowsNoSheet) {
    importFile(write("broken.txt", "Filter 1: ON PK Fc 1000 Hz Gain inf dB Q 1\n"));
    EXPECT_FALSE(sheetShown());
    // The message quotes the whole file name, extension included, while the sheet's title drops
    // the extension.
    EXPECT_EQ(ViewHarness::text(h.find("libraryMessage")),
              "Couldn’t import “broken.txt”: line 1 has a gain that is not a finite number.");
    EXPECT_TRUE(h.route().profiles()->profiles().isEmpty());
}

}  // namespace
}  // namespace veltrane::testing
