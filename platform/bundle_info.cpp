// SPDX-License-Identifier: GPL-3.0-or-later
#include "bundle_info.h"

#include "preferences.h"

#include <QSysInfo>
#include <QUrl>
#include <QtDebug>

namespace veltrane {

namespace {

// Turns an empty text into "not set", so that callers such as versionText() need to handle only
// one kind of missing value.
std::optional<QString> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

}  // namespace

BundleInfo BundleInfo::builtIn() {
    BundleInfo bundle;
    bundle.identifier = QStringLiteral(VELTRANE_IDENTIFIER);
    bundle.shortVersion = nonEmpty(QStringLiteral(VELTRANE_VERSION));
    bundle.buildNumber = nonEmpty(QStringLiteral(VELTRANE_BUILD_NUMBER));
    bundle.feedbackAddress = nonEmpty(QStringLiteral(VELTRANE_FEEDBACK_ADDRESS));
    bundle.makerHost = QStringLiteral(VELTRANE_MAKER_HOST);
    return bundle;
}

BundleInfo BundleInfo::current() {
    BundleInfo bundle = builtIn();
    const Preferences preferences;
    // An empty setting removes the compiled-in feedback address. An empty maker host, by contrast,
    // fails isValidMakerHost() and leaves the compiled-in one in place.
    if (const auto address = preferences.text(QLatin1String(feedbackAddressKey)))
        bundle.feedbackAddress = nonEmpty(*address);
    if (const auto host = preferences.text(QLatin1String(makerHostKey))) {
        if (isValidMakerHost(*host))
            bundle.makerHost = *host;
        else
            qWarning("Ignoring the setting %s: \"%s\" is not a host name with an optional port.",
                     makerHostKey, qUtf8Printable(*host));
    }
    return bundle;
}

qint64 BundleInfo::build() const {
    if (!buildNumber) return 0;
    const QString& text = *buildNumber;
    qsizetype digits = 0;
    // Skips one sign, so "+42" gives 42, while a sign alone or an empty text gives 0 at the next
    // test.
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) digits = 1;
    if (digits == text.size()) return 0;
    // The scan is needed because toLongLong() ignores surrounding white space, which would let "
    // 42" through.
    for (qsizetype i = digits; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits beyond the 64-bit range, such as 9223372036854775808, fail the conversion and give 0.
    return ok ? value : 0;
}

QString BundleInfo::versionText() const {
    const QString unknown = QStringLiteral("Unknown");
    return shortVersion.value_or(unknown) + QStringLiteral(" (") + buildNumber.value_or(unknown) +
           QLatin1Char(')');
}

bool isValidMakerHost(const QString& text) {
    if (text.isEmpty()) return false;
    // The text is parsed as the part after the scheme, and whatever is more than host and port
    // then shows up as another URL part: "host:8443" passes, "host/" has a path and is refused.
    // Strict mode rejects malformed text rather than repairing it.
    const QUrl url(QStringLiteral("https://") + text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.path().isEmpty() && !url.hasQuery() &&
           !url.hasFragment() && !url.authority().contains(QLatin1Char('@'));
}

QString operatingSystemVersion() {
    QString kernel = QSysInfo::kernelType();
    // Only this kernel name is capitalised; others appear as Qt reports them.
    if (kernel == QLatin1String("linux")) kernel = QStringLiteral("Linux");
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + kernel + QLatin1Char(' ') +
           QSysInfo::kernelVersion();
}

}  // namespace veltrane
